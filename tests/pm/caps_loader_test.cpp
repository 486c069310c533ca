// PM_DRC_Caps_Loader on small description files in a temporary drive: what
// lands in each component, the two policies, components it has to create,
// and every kind of malformed section (false, definition untouched).
#include "loader_fixture.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// The file exercises every section. It has two ResColorMem entries, Colour with an explicit name
// and Mono without one. Media has two sources, a default, two full descriptions, an empty Plain
// and Again, a link to \Shared\Sheet. It has two IO ports and two custom ranges. The Configuration
// picks Mono's second resolution, source P3, size Plain, port COM2: and four custom items. The
// broken cases patch this text.
const char* const description =
    "DPIA_directory { T { descriptor = \"A|B\" } }\n"
    "Capabilities {\n"
    "    ResColorMem {\n"
    "        Colour {\n"
    "            name = \"Colour 256\"\n"
    "            color_system = 0\n"
    "            colors = 256\n"
    "            resolutions = 300x300 600x600\n"
    "        }\n"
    "        Mono {\n"
    "            color_system = 2\n"
    "            colors = 2\n"
    "            resolutions = 300x300 360x720\n"
    "        }\n"
    "    }\n"
    "    Media {\n"
    "        sources = P0 P3\n"
    "        default = Sheet_A\n"
    "        Sheet_A {\n"
    "            sheet = 210 297\n"
    "            area = 1.5 208.5 2 295\n"
    "        }\n"
    "        Sheet_B {\n"
    "            units = 2\n"
    "            sheet = 100 50\n"
    "            area = 0 100 -0.25 50\n"
    "        }\n"
    "        Plain { }\n"
    "        Again -> \\Shared\\Sheet\n"
    "    }\n"
    "    IO {\n"
    "        ports = LPT1: COM2:\n"
    "    }\n"
    "    Custom {\n"
    "        Mode = 0 3\n"
    "        Free = any\n"
    "    }\n"
    "}\n"
    "Shared { Sheet {\n"
    "    sheet = 10 20\n"
    "    area = 1 9 1 19\n"
    "} }\n"
    "Configuration {\n"
    "    ResColorMem {\n"
    "        entry = \"Mono\"\n"
    "        resolution = 360x720\n"
    "    }\n"
    "    Media {\n"
    "        source = P3\n"
    "        size = Plain\n"
    "    }\n"
    "    IO {\n"
    "        port = COM2:\n"
    "    }\n"
    "    Custom {\n"
    "        Flag = true\n"
    "        Mode = 2\n"
    "        Back = 0xFF00FF\n"
    "        Neg = -7\n"
    "    }\n"
    "}\n";

const wchar_t* const driver = L"Q:\\drv\\TEST_en19_32_15.hdi";
const char* const drc = "drv/en-US/TEST_en19_32_15.DRC";

// Language and injected failures are reset after each test, so a test that sets de-DE or a failing
// creator does not affect the next.
class Caps_Loader_Test : public ::testing::Test {
protected:
    void SetUp() override { hcreg::set_language(L"en-US"); }
    void TearDown() override
    {
        hcreg::set_language(L"en-US");
        plotcfg::clear_failures();
    }

    // Each load uses a new loader with a fresh error handler, so nothing carries over between the
    // loads of one test.
    bool load(const HT_Smart_Pointer<HT_Plotter_Definition>& d, HT_Caps_Loader::Load_Policy policy)
    {
        PM_DRC_Caps_Loader loader(HT_Smart_Pointer<HT_Error_Handler>(new HT_Error_Handler));
        return loader.Load(d, policy);
    }

    // Files written through drive land under the temporary folder seen as Q:.
    Temp_Drive drive{L'Q'};
};

// When get_size_name fails, the helper returns "(none)", so a missing index shows in the failure
// text instead of an empty name.
std::wstring size_name(const Parts& p, int index)
{
    HT_String name;
    return p.media->get_size_name(index, name) ? name.str() : L"(none)";
}

void expect_area(const HT_Media_Description& d, float x0, float x1, float y0, float y1)
{
    float a[4];
    d.get_printable_area(a[0], a[1], a[2], a[3]);
    EXPECT_FLOAT_EQ(a[0], x0);
    EXPECT_FLOAT_EQ(a[1], x1);
    EXPECT_FLOAT_EQ(a[2], y0);
    EXPECT_FLOAT_EQ(a[3], y1);
}

// Mono is entry 1 and 360x720 its resolution 1, so both selected indexes are 1. The selected
// colours, 2, come from Mono's colors value.
TEST_F(Caps_Loader_Test, FillsEveryComponentFromTheFile)
{
    drive.write(drc, description);
    auto d = make_definition(driver);
    ASSERT_TRUE(load(d, HT_Caps_Loader::Load_Replace));
    Parts p(d);

    ASSERT_EQ(p.rcm->get_entry_count(), 2);
    EXPECT_EQ(p.rcm->get_entry(0)->get_name(), HT_String(L"Colour 256"));
    EXPECT_EQ(p.rcm->get_entry(0)->get_color_system(), 0);
    EXPECT_EQ(p.rcm->get_entry(0)->get_colors(), 256);
    auto mono = p.rcm->get_entry(1);
    EXPECT_EQ(mono->get_name(), HT_String(L"Mono"));
    EXPECT_EQ(mono->get_color_system(), 2);
    EXPECT_EQ(mono->get_colors(), 2);
    ASSERT_EQ(mono->get_resolution_count(), 2);
    float x = 0, y = 0;
    ASSERT_TRUE(mono->get_resolution(1, x, y));
    EXPECT_EQ(x, 360.0f);
    EXPECT_EQ(y, 720.0f);
    EXPECT_EQ(p.rcm_cfg->get_selected_entry(), 1);
    EXPECT_EQ(p.rcm_cfg->get_selected_resolution(), 1);
    EXPECT_EQ(p.rcm_cfg->get_colors(), 2);

    ASSERT_EQ(p.media->get_source_count(), 2);
    EXPECT_EQ(p.media->get_source(1), HT_String(L"P3"));
    // Four sizes include Plain and Again, but only three descriptions exist, because Plain has
    // none of its own. Again takes units 1 when none is given, and its area from the linked Shared
    // Sheet.
    ASSERT_EQ(p.media->get_size_count(), 4);
    EXPECT_EQ(size_name(p, 0), L"Sheet_A");
    EXPECT_EQ(size_name(p, 2), L"Plain");
    EXPECT_EQ(size_name(p, 3), L"Again");
    ASSERT_EQ(p.media->get_description_count(), 3);
    auto b = p.media->get_description(1);
    EXPECT_EQ(b->get_name(), HT_String(L"Sheet_B"));
    EXPECT_EQ(b->get_units(), 2);
    EXPECT_EQ(b->get_width(), 100.0f);
    EXPECT_EQ(b->get_height(), 50.0f);
    expect_area(*b, 0, 100, -0.25f, 50);
    auto again = p.media->get_description(2);
    EXPECT_EQ(again->get_name(), HT_String(L"Again"));
    EXPECT_EQ(again->get_units(), 1);
    expect_area(*again, 1, 9, 1, 19);
    ASSERT_TRUE(p.media->get_default_description());
    EXPECT_EQ(p.media->get_default_description()->get_name(), HT_String(L"Sheet_A"));

    // "Plain" has no description of its own: the default one's area.
    EXPECT_EQ(p.media_cfg->get_source_name(), HT_String(L"P3"));
    // Index 2 is Plain, third in the file's size order.
    EXPECT_EQ(p.media_cfg->get_selected_size(), 2);
    EXPECT_EQ(p.media_cfg->get_size_name(), HT_String(L"Plain"));
    float a[4];
    p.media_cfg->get_printable_area(a[0], a[1], a[2], a[3]);
    EXPECT_FLOAT_EQ(a[0], 1.5f);
    EXPECT_FLOAT_EQ(a[1], 208.5f);
    EXPECT_FLOAT_EQ(a[2], 2.0f);
    EXPECT_FLOAT_EQ(a[3], 295.0f);

    ASSERT_EQ(p.io->get_port_count(), 2);
    EXPECT_EQ(p.io->get_port(0), HT_String(L"LPT1:"));
    EXPECT_EQ(p.io_cfg->get_port_name(), HT_String(L"COM2:"));

    // "Mode = 0 3" gives low 0 and high 3. "Free = any" gives the whole 32-bit signed range.
    ASSERT_EQ(p.custom->get_capability_count(), 2);
    EXPECT_EQ(p.custom->find_capability(L"Mode")->get_low(), 0);
    EXPECT_EQ(p.custom->find_capability(L"Mode")->get_high(), 3);
    EXPECT_EQ(p.custom->find_capability(L"Free")->get_low(), INT32_MIN);
    EXPECT_EQ(p.custom->find_capability(L"Free")->get_high(), INT32_MAX);
    // All four items are read. Flag's true reads as 1 and is marked Boolean; 0xFF00FF is taken as
    // hex; Neg keeps its minus sign.
    EXPECT_EQ(p.custom_cfg->get_item_count(), 4);
    bool is_boolean = false;
    EXPECT_EQ(custom_value(p, L"Flag", is_boolean), 1);
    EXPECT_TRUE(is_boolean);
    EXPECT_EQ(custom_value(p, L"Mode", is_boolean), 2);
    EXPECT_FALSE(is_boolean);
    EXPECT_EQ(custom_value(p, L"Back", is_boolean), 0xFF00FF);
    EXPECT_EQ(custom_value(p, L"Neg", is_boolean), -7);
}

// Components holding earlier content, with names the file shares.
void prefill(const Parts& p)
{
    // The earlier content includes an "Old" entry and a "Mono" entry the file also defines, plus
    // source P9 and size Old_Size. It adds a Sheet_A with other units and size, port COM9,
    // capabilities Mode and Keep, a Mode item of 9, and COM9 selected.
    HT_ResColorMem old;
    old.set_name(L"Old");
    p.rcm->add_entry(&old);
    HT_ResColorMem mono;
    mono.set_name(L"Mono");
    mono.set_color_system(1);
    mono.add_resolution(300, 300);
    p.rcm->add_entry(&mono);
    p.media->add_source(L"P9");
    p.media->add_size(L"Old_Size");
    HT_Media_Description sheet;
    sheet.set_name(L"Sheet_A");
    sheet.set_units(2);
    sheet.set_size(1, 1);
    p.media->add_description(&sheet);
    p.io->add_port(L"COM9");
    HT_Custom_Capability mode, keep;
    mode.set_name(L"Mode");
    mode.set_range(5, 6);
    keep.set_name(L"Keep");
    p.custom->add_capability(&mode);
    p.custom->add_capability(&keep);
    HT_Custom_Config_Item item;
    HT_Std_Long_Custom_Data nine(9);
    item.set_name(L"Mode");
    item.set_data(&nine);
    p.custom_cfg->add_item(&item);
    p.io_cfg->set_port_name(L"COM9");
}

// After Merge, Old stays first, and Mono keeps index 1 but takes the file's values: colour system
// 2, two resolutions. Colour 256 is appended. Sources become P9, P0 and P3, and sizes start with
// Old_Size, so Plain moves to index 3. Sheet_A takes the file's units and width. Mode's range and
// item take the file's values, and Keep stays, making three capabilities.
TEST_F(Caps_Loader_Test, MergeKeepsEarlierEntriesAndOverridesTheFilesNames)
{
    drive.write(drc, description);
    auto d = make_definition(driver);
    Parts before(d);
    prefill(before);
    ASSERT_TRUE(load(d, HT_Caps_Loader::Load_Merge));
    Parts p(d);
    // The same component objects survive the load, so Merge fills them in place.
    EXPECT_EQ(p.media.get(), before.media.get());  // filled in place
    EXPECT_EQ(p.custom_cfg.get(), before.custom_cfg.get());

    ASSERT_EQ(p.rcm->get_entry_count(), 3);
    EXPECT_EQ(p.rcm->get_entry(0)->get_name(), HT_String(L"Old"));
    EXPECT_EQ(p.rcm->get_entry(1)->get_color_system(), 2);
    EXPECT_EQ(p.rcm->get_entry(1)->get_resolution_count(), 2);
    EXPECT_EQ(p.rcm->get_entry(2)->get_name(), HT_String(L"Colour 256"));
    EXPECT_EQ(p.rcm_cfg->get_selected_entry(), 1);
    EXPECT_EQ(p.rcm_cfg->get_selected_resolution(), 1);

    EXPECT_EQ(p.media->get_source_count(), 3);
    EXPECT_EQ(p.media->get_size_count(), 5);
    EXPECT_EQ(size_name(p, 0), L"Old_Size");
    EXPECT_EQ(p.media_cfg->get_selected_size(), 3);
    ASSERT_EQ(p.media->get_description_count(), 3);
    EXPECT_EQ(p.media->get_description(0)->get_units(), 1);
    EXPECT_EQ(p.media->get_description(0)->get_width(), 210.0f);
    EXPECT_EQ(p.media->get_default_description()->get_name(), HT_String(L"Sheet_A"));

    EXPECT_EQ(p.io->get_port_count(), 3);
    EXPECT_EQ(p.io_cfg->get_port_name(), HT_String(L"COM2:"));
    EXPECT_EQ(p.custom->get_capability_count(), 3);
    EXPECT_EQ(p.custom->find_capability(L"Mode")->get_high(), 3);
    bool is_boolean = false;
    EXPECT_EQ(custom_value(p, L"Mode", is_boolean), 2);
}

// Replace leaves the counts of the file alone: two entries, two sources, two ports, two
// capabilities. The prefilled Keep capability is gone.
TEST_F(Caps_Loader_Test, ReplaceDropsEarlierContent)
{
    drive.write(drc, description);
    auto d = make_definition(driver);
    prefill(Parts(d));
    ASSERT_TRUE(load(d, HT_Caps_Loader::Load_Replace));
    Parts p(d);
    EXPECT_EQ(p.rcm->get_entry_count(), 2);
    EXPECT_EQ(p.rcm->get_entry(1)->get_resolution_count(), 2);
    EXPECT_EQ(p.media->get_source_count(), 2);
    EXPECT_EQ(size_name(p, 0), L"Sheet_A");
    EXPECT_EQ(p.io->get_port_count(), 2);
    EXPECT_EQ(p.custom->get_capability_count(), 2);
    EXPECT_FALSE(p.custom->find_capability(L"Keep"));
}

// A file with only IO capabilities and an empty Configuration leaves every other part empty under
// Replace. The IO configuration is empty too, though prefill selected COM9.
TEST_F(Caps_Loader_Test, ReplaceEmptiesComponentsTheFileLacks)
{
    drive.write(drc, "Capabilities { IO { ports = LPT1: } }\nConfiguration { }\n");
    auto d = make_definition(driver);
    prefill(Parts(d));
    ASSERT_TRUE(load(d, HT_Caps_Loader::Load_Replace));
    Parts p(d);
    EXPECT_TRUE(p.rcm->is_empty());
    EXPECT_TRUE(p.media->is_empty());
    EXPECT_TRUE(p.custom_cfg->is_empty());
    EXPECT_EQ(p.io->get_port_count(), 1);
    EXPECT_TRUE(p.io_cfg->is_empty());
}

// A single section inside Capabilities and the whole Configuration node may each be a link. Both
// resolve against the top-level Common node.
TEST_F(Caps_Loader_Test, SectionsMayBeLinks)
{
    drive.write(drc,
                "Capabilities { IO -> \\Common\\Ports }\n"
                "Configuration -> \\Common\\Setup\n"
                "Common {\n"
                "    Ports { ports = A B }\n"
                "    Setup { IO { port = B } }\n"
                "}\n");
    auto d = make_definition(driver);
    ASSERT_TRUE(load(d, HT_Caps_Loader::Load_Replace));
    Parts p(d);
    ASSERT_EQ(p.io->get_port_count(), 2);
    EXPECT_EQ(p.io->get_port(1), HT_String(L"B"));
    EXPECT_EQ(p.io_cfg->get_port_name(), HT_String(L"B"));
}

// There are two starting points: make_definition(driver, false), and a definition whose
// capabilities and configuration were removed. Under Merge, both must end with all eight parts
// present and filled from the file.
TEST_F(Caps_Loader_Test, CreatesMissingComponentsAndParts)
{
    drive.write(drc, description);
    auto no_components = make_definition(driver, false);
    auto no_parts = make_definition(driver);
    no_parts->set_plotter_capabilities(nullptr);
    no_parts->set_plotter_configuration(nullptr);
    for (const auto& d : {no_components, no_parts}) {
        ASSERT_TRUE(load(d, HT_Caps_Loader::Load_Merge));
        ASSERT_TRUE(d->get_plotter_capabilities());
        ASSERT_TRUE(d->get_plotter_configuration());
        Parts p(d);
        ASSERT_TRUE(p.media && p.rcm && p.io && p.custom && p.media_cfg && p.rcm_cfg && p.io_cfg && p.custom_cfg);
        EXPECT_EQ(p.media->get_size_count(), 4);
        EXPECT_EQ(p.custom_cfg->get_item_count(), 4);
    }
}

// With the language set to de-DE, the copy in en-US is not used and the load fails. It succeeds
// once a copy exists under drv/de-DE.
TEST_F(Caps_Loader_Test, FindsTheFileInTheHostsLanguageFolder)
{
    drive.write(drc, description);
    hcreg::set_language(L"de-DE");
    auto d = make_definition(driver);
    EXPECT_FALSE(load(d, HT_Caps_Loader::Load_Replace));
    drive.write("drv/de-DE/TEST_en19_32_15.DRC", description);
    EXPECT_TRUE(load(d, HT_Caps_Loader::Load_Replace));
}

// An empty driver path, a null definition and a definition without meta capabilities each make
// Load return false.
TEST_F(Caps_Loader_Test, RefusesDefinitionsWithoutADriverPath)
{
    drive.write(drc, description);
    EXPECT_FALSE(load(make_definition(L""), HT_Caps_Loader::Load_Replace));
    EXPECT_FALSE(load(nullptr, HT_Caps_Loader::Load_Replace));
    auto d = make_definition(driver);
    d->set_meta_capabilities(nullptr);
    EXPECT_FALSE(load(d, HT_Caps_Loader::Load_Replace));
}

// The IO part is removed and its creator made to fail. Load returns false and media stays empty,
// so no part was filled before the creation failed.
TEST_F(Caps_Loader_Test, AFailingCreatorLeavesTheDefinitionAlone)
{
    drive.write(drc, description);
    auto d = make_definition(driver);
    d->get_plotter_capabilities()->set_io_capabilities(nullptr);
    plotcfg::fail_creator("HD_Create_Plotter_IO_Capabilities");
    EXPECT_FALSE(load(d, HT_Caps_Loader::Load_Merge));
    Parts p(d);
    EXPECT_FALSE(p.io);
    EXPECT_TRUE(p.media->is_empty());
}

// An HT_Error thrown by a setter leaves Load as an exception rather than being turned into a false
// result.
TEST_F(Caps_Loader_Test, HostExceptionsPassThrough)
{
    drive.write(drc, description);
    auto d = make_definition(driver);
    plotcfg::throw_in_setter("set_media_capabilities", 0);
    try {
        load(d, HT_Caps_Loader::Load_Replace);
        FAIL() << "no error";
    } catch (const HT_Error& e) {
        // The setter's own error, not one the loader made of it.
        EXPECT_EQ(e.detail().str(), L"injected setter failure");
    }
}

// Each case is one text substitution on the good description, applied at the first match.
struct Broken_Case {
    const char* what;
    const char* find;  // in the good description, replaced once
    const char* replace;
};

// Names the case in test listings.
void PrintTo(const Broken_Case& c, std::ostream* os) { *os << c.what; }

// Each case breaks one rule of the file. For example, dropping "default = Sheet_A" leaves Plain,
// the selected size, with no description to take its area from, and 0x1FFFFFFFF needs more than 32
// bits.
static const Broken_Case broken_cases[] = {
    {"syntax error", "Plain { }", "Plain { "},
    {"no configuration node", "Configuration {", "Settings {"},
    {"unknown section", "    IO {\n        ports", "    Ports {\n        ports"},
    {"unknown property", "colors = 256", "colours = 256"},
    {"colour system 3", "color_system = 2", "color_system = 3"},
    {"colour value not a number", "colors = 2\n", "colors = two\n"},
    {"resolution without y", "300x300 360x720", "300x300 360"},
    {"two entries of one name", "Mono {\n", "Mono {\n            name = \"Colour 256\"\n"},
    {"no sources", "sources = P0 P3\n", ""},
    {"area with three numbers", "area = 1.5 208.5 2 295", "area = 1.5 208.5 2"},
    {"sheet with a unit", "sheet = 210 297", "sheet = 210 297mm"},
    {"printable area of no width", "area = 1.5 208.5 2 295", "area = 1.5 1.5 2 295"},
    {"printable area upside down", "area = 0 100 -0.25 50", "area = 0 100 50 -0.25"},
    {"no colours", "colors = 256", "colors = 0"},
    {"resolution of no dots", "300x300 360x720", "0x0 360x720"},
    {"area without a sheet", "Plain { }", "Plain { area = 0 1 0 1 }"},
    {"default that names no description", "default = Sheet_A", "default = Plain"},
    {"link leading nowhere", "Again -> \\Shared\\Sheet", "Again -> \\Shared\\Shet"},
    {"range upside down", "Mode = 0 3", "Mode = 3 0"},
    {"range of one number", "Free = any", "Free = 7"},
    {"selected entry unknown", "entry = \"Mono\"", "entry = \"Colour\""},
    {"selected resolution not offered", "resolution = 360x720", "resolution = 600x600"},
    {"selected source not offered", "source = P3", "source = P1"},
    {"selected size unknown", "size = Plain", "size = Plane"},
    {"no description for the selected size", "default = Sheet_A\n", ""},
    {"selected port not offered", "port = COM2:", "port = COM3:"},
    {"setting neither number nor Boolean", "Neg = -7", "Neg = minus7"},
    {"setting beyond 32 bits", "Back = 0xFF00FF", "Back = 0x1FFFFFFFF"},
    {"setting with two values", "Mode = 2", "Mode = 2 3"},
};

class Broken_Description : public Caps_Loader_Test, public ::testing::WithParamInterface<Broken_Case> {};

// Both policies run, each on a fresh definition. Afterwards every part must be empty and the same
// object as before, so a failing load writes nothing and swaps in no new components.
TEST_P(Broken_Description, FailsAndChangesNothing)
{
    std::string text = description;
    std::size_t at = text.find(GetParam().find);
    // If a case's find text no longer occurs in the description, this stops the case instead of
    // loading the unchanged, valid file.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string(GetParam().find).size(), GetParam().replace);
    drive.write(drc, text);
    for (auto policy : {HT_Caps_Loader::Load_Replace, HT_Caps_Loader::Load_Merge}) {
        auto d = make_definition(driver);
        Parts before(d);
        EXPECT_FALSE(load(d, policy));
        Parts after(d);
        EXPECT_TRUE(after.all_empty());
        EXPECT_EQ(after.media.get(), before.media.get());
        EXPECT_EQ(after.custom_cfg.get(), before.custom_cfg.get());
    }
}

INSTANTIATE_TEST_SUITE_P(Caps_Loader, Broken_Description, ::testing::ValuesIn(broken_cases));

// With no description file written at all, Load fails and every part stays empty.
TEST_F(Caps_Loader_Test, MissingFileFails)
{
    auto d = make_definition(driver);
    EXPECT_FALSE(load(d, HT_Caps_Loader::Load_Replace));
    EXPECT_TRUE(Parts(d).all_empty());
}

}
