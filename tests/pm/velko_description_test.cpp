// The shipped description res/en/VELKO_RZ61M28K.DRC: the plug-in's
// directory entry, every media size the printer's tables name, the driver
// settings with their defaults and ranges, and the default configuration;
// and damaged copies of it that the loader must survive.
#include "loader_fixture.h"
#include "test_files.h"
#include "win32_host.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

namespace {

// Its folder is the driver's folder, "en" the language folder.
std::wstring velko_driver_path() { return win32::windows_path(VELKO_RES_DIR) + L"\\VELKO_RZ61M28K.hdi"; }

// Each test gets a freshly loaded definition. SetUp switches the language to "en" and loads with
// Load_Replace. TearDown restores "en-US", which later tests rely on, including the robustness
// test that writes its copy under an en-US folder.
class Velko_Description : public ::testing::Test {
protected:
    void SetUp() override
    {
        hcreg::set_language(L"en");
        definition = make_definition(velko_driver_path().c_str());
        PM_DRC_Caps_Loader loader;
        // A failed load stops SetUp here, and gtest then skips the test body, so no test ever
        // reads a half-filled definition.
        ASSERT_TRUE(loader.Load(definition, HT_Caps_Loader::Load_Replace));
    }
    void TearDown() override { hcreg::set_language(L"en-US"); }

    HT_Smart_Pointer<HT_Plotter_Definition> definition;
};

TEST_F(Velko_Description, NamesThePrinterInItsDirectoryEntry)
{
    // The description is opened directly through PM_Object rather than through the loader, so the
    // directory entry is checked as the file itself stores it.
    PM_Object model(nullptr);
    model.load((win32::windows_path(VELKO_RES_DIR) + L"\\en\\VELKO_RZ61M28K.DRC").c_str(), 5, L"\\");
    // The iterator walks the nodes under the directory entry; the first node must be the
    // printer's, and it must report type 1.
    std::unique_ptr<PM_Iterator> it(model.newIterator(L"\\DPIA_directory", 1));
    ASSERT_NE(it, nullptr);
    HT_String name;
    int type = 0;
    ASSERT_TRUE(it->nextNode(name, type));
    EXPECT_EQ(name, HT_String(L"VELKO_RZ61M28K"));
    EXPECT_EQ(type, 1);

    static const struct {
        const wchar_t* path;
        const wchar_t* first;
        const wchar_t* second;
    } texts[] = {
        {L"\\DPIA_directory\\VELKO_RZ61M28K\\descriptor", L"VELKO", L"VELKO RZ61M28K"},
        {L"\\DPIA_directory\\VELKO_RZ61M28K\\info", L"VELKO large-format ink-jet printers", L"VELKO RZ61M28K"},
    };
    for (const auto& t : texts) {
        // getPropertySize answers in bytes, not characters, and the text buffer below is sized
        // from it; for example, 64 bytes give 32 characters where wchar_t is two bytes.
        long bytes = model.getPropertySize(t.path, -1);
        ASSERT_GT(bytes, 0);
        std::wstring text(static_cast<std::size_t>(bytes) / sizeof(wchar_t), L'#');
        ASSERT_TRUE(model.GetProperty(t.path, &text[0], bytes, -1));
        HT_String first, second;
        // The property holds a compound string; extract_compound_str_ex splits it into two parts,
        // compared against the row's first and second texts.
        ASSERT_TRUE(extract_compound_str_ex(text.c_str(), first, second));
        EXPECT_EQ(first, HT_String(t.first));
        EXPECT_EQ(second, HT_String(t.second));
    }
}

// Every row name of the printer's media tables, each once.
static const wchar_t* const media_sizes[] = {
    L"A4_Roll_Paper_Portrait",
    L"A4_Roll_Paper_Landscape",
    L"A3_Roll_Paper_Portrait",
    L"A3_Roll_Paper_Landscape",
    L"A2_Roll_Paper_Portrait",
    L"A2_Roll_Paper_Landscape",
    L"A1_Roll_Paper_Portrait",
    L"A1_Roll_Paper_Landscape",
    L"A0_Roll_Paper_Portrait",
    L"ANSI_B_Roll_Paper_Portrait",
    L"ANSI_B_Roll_Paper_Landscape",
    L"ANSI_C_Roll_Paper_Portrait",
    L"ANSI_C_Roll_Paper_Landscape",
    L"ANSI_D_Roll_Paper_Portrait",
    L"ANSI_D_Roll_Paper_Landscape",
    L"ANSI_E_Roll_Paper_Portrait",
    L"ARCH_A_Roll_Paper_Portrait",
    L"ARCH_A_Roll_Paper_Landscape",
    L"ARCH_B_Roll_Paper_Portrait",
    L"ARCH_B_Roll_Paper_Landscape",
    L"ARCH_C_Roll_Paper_Portrait",
    L"ARCH_C_Roll_Paper_Landscape",
    L"ARCH_D_Roll_Paper_Portrait",
    L"ARCH_D_Roll_Paper_Landscape",
    L"ARCH_E1_Roll_Paper_Portrait",
    L"ARCH_E_Roll_Paper_Portrait",
    L"A4_Save_Roll_Paper",
    L"A3_Save_Roll_Paper",
    L"A2_Save_Roll_Paper",
    L"A1_Save_Roll_Paper",
    L"A0_Save_Roll_Paper",
    L"ANSI_B_Save_Roll_Paper",
    L"ANSI_C_Save_Roll_Paper",
    L"ANSI_D_Save_Roll_Paper",
    L"ANSI_E_Save_Roll_Paper",
    L"ARCH_A_Save_Roll_Paper",
    L"ARCH_B_Save_Roll_Paper",
    L"ARCH_C_Save_Roll_Paper",
    L"ARCH_D_Save_Roll_Paper",
    L"ARCH_E1_Save_Roll_Paper",
    L"ARCH_E_Save_Roll_Paper",
    L"A4_Manual_Feed",
    L"A3_Manual_Feed",
    L"A2_Manual_Feed",
    L"A1_Manual_Feed",
    L"A0_Manual_Feed",
    L"ANSI_B_Manual_Feed",
    L"ANSI_C_Manual_Feed",
    L"ANSI_D_Manual_Feed",
    L"ANSI_E_Manual_Feed",
    L"ARCH_A_Manual_Feed",
    L"ARCH_B_Manual_Feed",
    L"ARCH_C_Manual_Feed",
    L"ARCH_D_Manual_Feed",
    L"ARCH_E1_Manual_Feed",
    L"ARCH_E_Manual_Feed",
    L"A2_Roll_Borderless_Landscape",
    L"A1_Roll_Borderless_Portrait",
    L"A1_Roll_Borderless_Landscape",
    L"A0_Roll_Borderless_Portrait",
    L"ANSI_B_Roll_Borderless_Landscape",
    L"ANSI_C_Roll_Borderless_Portrait",
    L"ARCH_C_Roll_Borderless_Landscape",
    L"ARCH_D_Roll_Borderless_Portrait",
    L"ARCH_D_Roll_Borderless_Landscape",
    L"ARCH_E_Roll_Borderless_Portrait",
    L"UserDefined",
};

// A linear search by exact name that returns the first description carrying it, or null when none
// does; callers ASSERT on the result before using it.
HT_Smart_Pointer<HT_Media_Description> description_named(const HT_Media_Capabilities& media, const std::wstring& name)
{
    for (int i = 0; i < media.get_description_count(); ++i)
        if (media.get_description(i)->get_name().str() == name)
            return media.get_description(i);
    return nullptr;
}

TEST_F(Velko_Description, HasEveryMediaSizeInMillimetresWithItsDescription)
{
    Parts p(definition);
    // Both counts must equal the table's 67 rows, so an extra row in the file fails here even when
    // every listed name is found.
    const int count = static_cast<int>(sizeof media_sizes / sizeof media_sizes[0]);
    EXPECT_EQ(p.media->get_size_count(), count);
    EXPECT_EQ(p.media->get_description_count(), count);
    for (const wchar_t* name : media_sizes) {
        bool listed = false;
        HT_String s;
        // get_size_name answers false past the last index, which ends the loop; listed becomes
        // true on any exact match and stays true.
        for (int i = 0; p.media->get_size_name(i, s); ++i)
            listed = listed || s.str() == name;
        EXPECT_TRUE(listed) << "size " << testing::PrintToString(std::wstring(name));
        auto d = description_named(*p.media, name);
        ASSERT_TRUE(d) << "description " << testing::PrintToString(std::wstring(name));
        // A unit value of 1 is what the test name calls millimetres; every row must carry it.
        EXPECT_EQ(d->get_units(), 1);
    }
    // There must be exactly four sources; only the first and last names are checked.
    ASSERT_EQ(p.media->get_source_count(), 4);
    EXPECT_EQ(p.media->get_source(0), HT_String(L"P0"));
    EXPECT_EQ(p.media->get_source(3), HT_String(L"P3"));
    ASSERT_TRUE(p.media->get_default_description());
}

// One sheet check: the sheet's width and height, then the printable area as x0, x1, y0 and y1, all
// in millimetres.
struct Sheet_Case {
    const wchar_t* name;
    float width, height, x0, x1, y0, y1;
};

// Names the case in test listings.
void PrintTo(const Sheet_Case& c, std::ostream* os)
{
    // Each wide character is narrowed to char, which reproduces ASCII names unchanged; every name
    // in the table is ASCII.
    for (const wchar_t* p = c.name; *p; ++p)
        *os << static_cast<char>(*p);
}

// Margins of 2.963 mm: 35 dots at 300 dpi, or 42 dots at 360 dpi beyond
// the sheet for borderless paper.
static const Sheet_Case sheet_cases[] = {
    {L"A4_Roll_Paper_Portrait", 210, 297, 2.963f, 207.037f, 2.963f, 294.037f},
    {L"ANSI_C_Roll_Paper_Landscape", 558.8f, 431.8f, 2.963f, 555.837f, 2.963f, 428.837f},
    {L"ARCH_E1_Save_Roll_Paper", 762, 1066.8f, 2.963f, 759.037f, 0, 1066.8f},
    {L"A2_Roll_Borderless_Landscape", 594, 420, -2.963f, 596.963f, -2.963f, 422.963f},
    {L"ARCH_E_Roll_Borderless_Portrait", 914.4f, 1219.2f, -2.963f, 917.363f, -2.963f, 1222.163f},
    {L"ANSI_B_Manual_Feed", 279.4f, 431.8f, 2.963f, 276.437f, 2.963f, 428.837f},
    {L"UserDefined", 1000, 1000, 2.963f, 997.037f, 2.963f, 997.037f},
};

class Velko_Sheet : public Velko_Description, public ::testing::WithParamInterface<Sheet_Case> {};

TEST_P(Velko_Sheet, HasTheSheetAndPrintableArea)
{
    // Worked numbers: A4 portrait gives x1 = 210 - 2.963 = 207.037 and y1 = 297 - 2.963 = 294.037.
    // Save_Roll_Paper rows keep no margin along the height, so y0 = 0 and y1 = 1066.8. Borderless
    // rows reach past every edge, for example 594 + 2.963 = 596.963.
    const Sheet_Case& c = GetParam();
    auto d = description_named(*Parts(definition).media, c.name);
    ASSERT_TRUE(d);
    EXPECT_FLOAT_EQ(d->get_width(), c.width);
    EXPECT_FLOAT_EQ(d->get_height(), c.height);
    float a[4];
    d->get_printable_area(a[0], a[1], a[2], a[3]);
    // The 1e-4 tolerance absorbs the float rounding of the thousandths given in the file.
    EXPECT_NEAR(a[0], c.x0, 1e-4);
    EXPECT_NEAR(a[1], c.x1, 1e-4);
    EXPECT_NEAR(a[2], c.y0, 1e-4);
    EXPECT_NEAR(a[3], c.y1, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Velko_Description, Velko_Sheet, ::testing::ValuesIn(sheet_cases));

// value is the expected default, and is_boolean the kind of item expected. low and high are
// compared only when has_capability is set.
struct Setting_Case {
    const wchar_t* key;
    bool is_boolean;
    long value;
    bool has_capability;  // long keys other than the colour ones
    LONG low, high;
};

// Names the case in test listings.
void PrintTo(const Setting_Case& c, std::ostream* os)
{
    for (const wchar_t* p = c.key; *p; ++p)
        *os << static_cast<char>(*p);
}

// The first 12 rows are colour keys and have no capability; every row from Device_ID on has one.
// Rows with INT32_MIN and INT32_MAX expect a range spanning the full 32-bit span.
static const Setting_Case setting_cases[] = {
    {L"RASTER_ChangeColor", true, 0, false, 0, 0},
    {L"RASTER_Draw2Black", true, 0, false, 0, 0},
    {L"RASTER_ConvertColor1", true, 0, false, 0, 0},
    {L"RASTER_ConvertColor2", true, 0, false, 0, 0},
    {L"RASTER_ConvertColor3", true, 0, false, 0, 0},
    {L"RASTER_RGB_Compare1_IndexColor", false, 0, false, 0, 0},
    {L"RASTER_RGB_Compare2_IndexColor", false, 0, false, 0, 0},
    {L"RASTER_RGB_Compare3_IndexColor", false, 0, false, 0, 0},
    {L"RASTER_RGB_Swap1_IndexColor", false, 0, false, 0, 0},
    {L"RASTER_RGB_Swap2_IndexColor", false, 0, false, 0, 0},
    {L"RASTER_RGB_Swap3_IndexColor", false, 0, false, 0, 0},
    {L"RASTER_RGB_Back_Color", false, 16777215, false, 0, 0},
    {L"Device_ID", false, 1, true, 0, 2},
    {L"PaperKindMode_mk_color", false, 0, true, 0, 11},
    {L"PaperKindMode_mk_mono", false, 0, true, 0, 7},
    {L"PaperKindMode_pk_color", false, 0, true, INT32_MIN, INT32_MAX},
    {L"PaperKindMode_pk_mono", false, 0, true, INT32_MIN, INT32_MAX},
    {L"ColorCorrectMode", false, 0, true, 0, 1},
    {L"CartrigeOpt", false, 0, true, INT32_MIN, INT32_MAX},
    {L"Color4Mode", false, 0, true, INT32_MIN, INT32_MAX},
    {L"GammaMode_Speed", false, 1, true, 0, 1},
    {L"GammaMode_Quality", false, 1, true, 0, 1},
    {L"BothSideProcess_Speed", false, 1, true, 0, 1},
    {L"BothSideProcess_Quality", false, 1, true, 0, 1},
    {L"InkDensity_Speed", false, 0, true, -50, 50},
    {L"InkDensity_Quality", false, 0, true, -50, 50},
    {L"InkDensity2_Speed", false, 0, true, -50, 50},
    {L"InkDensity2_Quality", false, 0, true, -50, 50},
    {L"FeedOffset_Speed", false, 0, true, INT32_MIN, INT32_MAX},
    {L"FeedOffset_Quality", false, 0, true, INT32_MIN, INT32_MAX},
    {L"VacuumIndex_Speed", false, 0, true, INT32_MIN, INT32_MAX},
    {L"VacuumIndex_Quality", false, 0, true, INT32_MIN, INT32_MAX},
    {L"RollTensionMode_Speed", false, 0, true, INT32_MIN, INT32_MAX},
    {L"RollTensionMode_Quality", false, 0, true, INT32_MIN, INT32_MAX},
    {L"PaperThick_Speed", false, 1, true, INT32_MIN, INT32_MAX},
    {L"PaperThick_Quality", false, 1, true, INT32_MIN, INT32_MAX},
    {L"PlatenGapMode_Speed", false, 0, true, INT32_MIN, INT32_MAX},
    {L"PlatenGapMode_Quality", false, 0, true, INT32_MIN, INT32_MAX},
    {L"PageDryingTime_Speed", false, 0, true, INT32_MIN, INT32_MAX},
    {L"PageDryingTime_Quality", false, 0, true, INT32_MIN, INT32_MAX},
};

class Velko_Setting : public Velko_Description, public ::testing::WithParamInterface<Setting_Case> {};

TEST_P(Velko_Setting, HasItsItemDefaultAndCapability)
{
    const Setting_Case& c = GetParam();
    Parts p(definition);
    // is_boolean starts as the opposite of the expected answer, so the check two lines down passes
    // only if custom_value actually writes it.
    bool is_boolean = !c.is_boolean;
    EXPECT_EQ(custom_value(p, c.key, is_boolean), c.value);
    EXPECT_EQ(is_boolean, c.is_boolean);
    // find_capability answers nothing for the 12 colour keys; the bool cast compares presence with
    // has_capability before the range is read.
    auto capability = p.custom->find_capability(c.key);
    ASSERT_EQ(static_cast<bool>(capability), c.has_capability);
    if (capability) {
        EXPECT_EQ(capability->get_low(), c.low);
        EXPECT_EQ(capability->get_high(), c.high);
    }
}

INSTANTIATE_TEST_SUITE_P(Velko_Description, Velko_Setting, ::testing::ValuesIn(setting_cases));

TEST_F(Velko_Description, HoldsOnlyTheListedSettings)
{
    Parts p(definition);
    const int keys = static_cast<int>(sizeof setting_cases / sizeof setting_cases[0]);
    // The file must hold 40 items, one per row, and 28 capabilities, that is 40 minus the 12 rows
    // without one.
    EXPECT_EQ(p.custom_cfg->get_item_count(), keys);
    EXPECT_EQ(p.custom->get_capability_count(), keys - 12);
}

TEST_F(Velko_Description, ListsTheSettingsInTheKeysOrder)
{
    // The table above follows the settings keys; items and capabilities
    // come in the same order.
    Parts p(definition);
    std::vector<std::wstring> items, capabilities, keys, capability_keys;
    // Names are collected in index order, so comparing the vectors checks count and order
    // together.
    for (int i = 0; i < p.custom_cfg->get_item_count(); ++i)
        items.push_back(p.custom_cfg->get_item(i)->get_name().str());
    for (int i = 0; i < p.custom->get_capability_count(); ++i)
        capabilities.push_back(p.custom->get_capability(i)->get_name().str());
    for (const Setting_Case& c : setting_cases) {
        keys.push_back(c.key);
        if (c.has_capability)
            capability_keys.push_back(c.key);
    }
    EXPECT_EQ(items, keys);
    EXPECT_EQ(capabilities, capability_keys);
}

TEST_F(Velko_Description, OffersThreeColourSystemsAtTwoResolutions)
{
    Parts p(definition);
    static const struct {
        const wchar_t* name;
        int system, colors;
    } entries[] = {{L"Colour 256", 0, 256}, {L"True colour", 1, 256}, {L"Monochrome", 2, 2}};
    // There must be exactly three entries, in the table's order, each offering 300 dpi at index 0
    // and 600 dpi at index 1.
    ASSERT_EQ(p.rcm->get_entry_count(), 3);
    for (int i = 0; i < 3; ++i) {
        auto e = p.rcm->get_entry(i);
        EXPECT_EQ(e->get_name(), HT_String(entries[i].name));
        EXPECT_EQ(e->get_color_system(), entries[i].system);
        EXPECT_EQ(e->get_colors(), entries[i].colors);
        float x, y;
        ASSERT_EQ(e->get_resolution_count(), 2);
        ASSERT_TRUE(e->get_resolution(0, x, y));
        EXPECT_EQ(x, 300.0f);
        EXPECT_EQ(y, 300.0f);
        ASSERT_TRUE(e->get_resolution(1, x, y));
        EXPECT_EQ(x, 600.0f);
        EXPECT_EQ(y, 600.0f);
    }
    // The two ports must appear in this order; the default configuration's port is the first one.
    ASSERT_EQ(p.io->get_port_count(), 2);
    EXPECT_EQ(p.io->get_port(0), HT_String(L"IP_127.0.0.1"));
    EXPECT_EQ(p.io->get_port(1), HT_String(L"LPT1:"));
}

TEST_F(Velko_Description, ConfiguresColour256At600DpiOnA4RollPaper)
{
    Parts p(definition);
    // Entry 0 with resolution index 1 means Colour 256 at 600 dpi, by the order the previous test
    // checks.
    EXPECT_EQ(p.rcm_cfg->get_selected_entry(), 0);
    EXPECT_EQ(p.rcm_cfg->get_selected_resolution(), 1);
    EXPECT_EQ(p.rcm_cfg->get_colors(), 256);
    EXPECT_EQ(p.media_cfg->get_source_name(), HT_String(L"P0"));
    EXPECT_EQ(p.media_cfg->get_selected_size(), 0);
    EXPECT_EQ(p.media_cfg->get_size_name(), HT_String(L"A4_Roll_Paper_Portrait"));
    float a[4];
    // The configured printable area must equal the A4_Roll_Paper_Portrait sheet case, with margins
    // of 2.963 on every side.
    p.media_cfg->get_printable_area(a[0], a[1], a[2], a[3]);
    EXPECT_NEAR(a[0], 2.963f, 1e-4);
    EXPECT_NEAR(a[1], 207.037f, 1e-4);
    EXPECT_NEAR(a[2], 2.963f, 1e-4);
    EXPECT_NEAR(a[3], 294.037f, 1e-4);
    EXPECT_EQ(p.io_cfg->get_port_name(), HT_String(L"IP_127.0.0.1"));
}

// Damaged copies through the whole loader: each load either fails or gives
// a configuration whose selections lie inside what the capabilities offer.
TEST(Velko_Description_Robustness, LoaderSurvivesDamagedCopies)
{
    // The path is a string literal joined at compile time; an unreadable or empty file ends the
    // test before any damage is done.
    const std::string original = read_text(VELKO_RES_DIR "/en/VELKO_RZ61M28K.DRC");
    ASSERT_FALSE(original.empty());
    // The damaged copies live in a temporary folder mapped as R:, unmapped and deleted when drive
    // goes out of scope.
    Temp_Drive drive(L'R');
    // The loader must find the copy under en-US, beside R:\drv\D.hdi, so the language is set to
    // match the folder written below.
    hcreg::set_language(L"en-US");
    static const char marks[] = {'{', '}', '=', '"', '\\', '#', '\n', 'x', '0', '-', ' '};
    // A fixed seed damages the text identically on every run, so a failing round reproduces.
    std::mt19937 random(424242);
    // below(n) answers in [0, n), and 0 for n == 0, so a text emptied by earlier erasures never
    // takes a modulo by zero.
    auto below = [&random](std::size_t n) { return n ? static_cast<std::size_t>(random() % n) : 0; };
    for (int round = 0; round < 150; ++round) {
        std::string text = original;
        // Each round makes 1 to 3 changes. Each change either overwrites one character with a mark
        // or erases 1 to 12 characters starting at the chosen position.
        for (int c = 0, changes = 1 + static_cast<int>(below(3)); c < changes; ++c) {
            std::size_t at = below(text.size());
            if (below(2))
                text[at] = marks[below(sizeof marks)];
            else
                text.erase(at, 1 + below(12));
        }
        // Every round writes to the same path, so each copy replaces the previous round's.
        drive.write("drv/en-US/D.DRC", text);
        auto d = make_definition(L"R:\\drv\\D.hdi");
        PM_DRC_Caps_Loader loader;
        // Odd rounds merge and even rounds replace. A refused load is an acceptable outcome and
        // skips the checks.
        if (!loader.Load(d, round % 2 ? HT_Caps_Loader::Load_Merge : HT_Caps_Loader::Load_Replace))
            continue;
        Parts p(d);
        // An empty configuration is skipped. Otherwise the selected entry must exist, its
        // resolution index must be valid, and its colour count must agree with the entry's.
        if (!p.rcm_cfg->is_empty()) {
            auto entry = p.rcm->get_entry(p.rcm_cfg->get_selected_entry());
            ASSERT_TRUE(entry);
            float x, y;
            EXPECT_TRUE(entry->get_resolution(p.rcm_cfg->get_selected_resolution(), x, y));
            EXPECT_EQ(p.rcm_cfg->get_colors(), entry->get_colors());
        }
        // The selected size index must name a size, and that name must equal the one the
        // configuration stores.
        if (!p.media_cfg->is_empty()) {
            HT_String name;
            ASSERT_TRUE(p.media->get_size_name(p.media_cfg->get_selected_size(), name));
            EXPECT_EQ(name, p.media_cfg->get_size_name());
        }
    }
}

}
