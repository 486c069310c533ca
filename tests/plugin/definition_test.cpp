// The plotter definition: meta capabilities from the module, its version
// resource and the description file, the order of the host setters, and
// each failure of the construction.
#include "driver_fixture.h"

#include <plotcfg_testing.h>

#include <memory>
#include <string>

namespace {

// This is the full path of the standard install as seen through the mapped D: drive; the driver
// path in the meta capabilities must equal it.
std::wstring module_path() { return L"D:\\drv\\" + std::wstring(kModuleName) + L".hdi"; }

// Creates a definition through the factory and hands back the host error
// it raised (as value or as pointer), or nothing.
struct Outcome {
    // Empty when the factory threw.
    HT_Smart_Pointer<HT_Plotter_Definition> definition;
    // Owns the caught error: a copy for the two by-value types, or the thrown pointer itself.
    std::unique_ptr<HT_Exception> error;
    // True only when the error arrived as a thrown HT_Exception pointer.
    bool thrown_as_pointer = false;
};

// Calls the factory directly rather than through host.create_definition, so that a thrown error
// can be inspected. Exceptions of any other type propagate out of the test.
Outcome create(DriverHost& host)
{
    Outcome out;
    // A fresh error handler is made for each call.
    HT_Smart_Pointer<HT_Error_Handler> handler(new HT_Error_Handler);
    try {
        out.definition = host.factory()->HD_Create_Plotter_Definition(handler);
    } catch (const HT_Error& e) {
        out.error.reset(new HT_Error(e));
    } catch (const HT_Severe_Error& e) {
        out.error.reset(new HT_Severe_Error(e));
    } catch (HT_Exception* e) {
        out.error.reset(e);
        out.thrown_as_pointer = true;
    }
    return out;
}

using Definition = DriverFixture;

TEST_F(Definition, MetaCapabilitiesTellWhoTheDriverIs)
{
    install_standard();
    ASSERT_TRUE(host.load_module(module_path())) << host.error();
    // Each value is then read back through the getters after a full load and creation with the
    // standard install.
    ASSERT_TRUE(host.create_definition()) << host.error();

    HT_Smart_Pointer<HT_Meta_Capabilities> meta = host.definition()->get_meta_capabilities();
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->get_driver_version().str(), L"1.00");
    EXPECT_EQ(meta->get_driver_path().str(), module_path());
    EXPECT_EQ(meta->get_tag_line().str(), L" - by VELKO");
    HT_Smart_Pointer<HT_Model> model = meta->get_model();
    HT_Smart_Pointer<HT_Family> family = meta->get_family();
    ASSERT_TRUE(model && family);
    EXPECT_EQ(model->get_platform().str(), L"2,6,2");
    EXPECT_EQ(model->get_locale().str(), L"4B00409");
    EXPECT_EQ(family->get_description().str(), L"VELKO");
    EXPECT_EQ(model->get_description().str(), L"VELKO RZ61M28K");
    EXPECT_EQ(family->get_info().str(), L"VELKO large-format ink-jet printers");
    EXPECT_EQ(model->get_info().str(), L"VELKO RZ61M28K");
}

TEST_F(Definition, SettersRunInTheHostsOrder)
{
    install_standard();
    ASSERT_TRUE(host.load_module(module_path())) << host.error();
    // The factory is built before recording starts, so the list holds only the calls made while
    // the definition is created.
    ASSERT_TRUE(host.construct_factory());
    plotcfg::record_calls(true);
    Outcome out = create(host);
    plotcfg::record_calls(false);
    ASSERT_TRUE(out.definition);

    // The setters called with empty strings and zeros are expected too, so a setter the definition
    // stops calling shows up as a mismatch.
    const std::wstring expected[] = {
        L"HT_Meta_Capabilities::set_driver_version(\"1.00\")",
        L"HT_Meta_Capabilities::set_driver_flags(0)",
        L"HT_Meta_Capabilities::set_driver_path(\"" + module_path() + L"\")",
        L"HT_Meta_Capabilities::set_tag_line(\" - by VELKO\")",
        L"HT_Family::set_family_flags(0)",
        L"HT_Model::set_model_id(0)",
        L"HT_Model::set_model_version(0)",
        L"HT_Model::set_vendor(\"\")",
        L"HT_Model::set_product(\"\")",
        L"HT_Model::set_comment(\"\")",
        L"HT_Model::set_url(\"\")",
        L"HT_Model::set_driver_name(\"\")",
        L"HT_Model::set_port_name(\"\")",
        L"HT_Model::set_platform(\"2,6,2\")",
        L"HT_Model::set_locale(\"4B00409\")",
        L"HT_Model::set_ui_flag(1)",
        L"HT_Model::set_bidi_flag(0)",
        L"HT_Model::add_feature(5,3)",
        L"HT_Model::add_feature(5,4)",
        L"HT_Model::add_feature(5,7)",
        L"HT_Model::add_feature(5,8)",
        L"HT_Family::set_description(\"VELKO\")",
        L"HT_Model::set_description(\"VELKO RZ61M28K\")",
        L"HT_Family::set_info(\"VELKO large-format ink-jet printers\")",
        L"HT_Model::set_info(\"VELKO RZ61M28K\")",
        L"HT_Meta_Capabilities::set_family(\"VELKO\")",
        L"HT_Meta_Capabilities::set_model(\"VELKO RZ61M28K\")",
        L"HT_AutoCAD_Shoebox::set_path(\"c:\\\")",
        L"HT_Shoebox::set_autocad_shoebox(\"c:\\\")",
        L"HT_Std_Plotter_Definition::set_shoebox()",
    };
    std::vector<std::wstring> calls = plotcfg::calls();
    // Sizes are asserted first so the loop never indexes past either list. Each call is then
    // compared at its position and reported counting from 1.
    ASSERT_EQ(calls.size(), std::size(expected));
    for (std::size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i], expected[i]) << "call " << i + 1;
}

// Module paths around the first buffer of 64 characters: the path is taken
// whole whether or not it fills that buffer.
class ModulePathLength : public DriverFixture, public ::testing::WithParamInterface<int> {};

TEST_P(ModulePathLength, DriverPathIsWhole)
{
    // D:\ + folder + \ + m.hdi
    const int length = GetParam();
    const std::wstring folder(static_cast<std::size_t>(length - 9), L'p');
    const std::wstring path = L"D:\\" + folder + L"\\m.hdi";
    ASSERT_EQ(path.size(), static_cast<std::size_t>(length));
    install(BuiltFiles::plugin(), folder + L"\\m.hdi");
    install(BuiltFiles::resource_module(), folder + L"\\mRes.dll");
    // The resource and description sit in the folders a module named m looks in, so only the path
    // length varies.
    install(BuiltFiles::description_file(), folder + L"\\en-US\\m.DRC");

    ASSERT_TRUE(host.load_module(path)) << host.error();
    ASSERT_TRUE(host.create_definition()) << host.error();
    EXPECT_EQ(host.definition()->get_meta_capabilities()->get_driver_path().str(), path);
}

// The lengths fall on both sides of 64 and of 128, with one well past both.
INSTANTIATE_TEST_SUITE_P(Lengths, ModulePathLength, ::testing::Values(62, 63, 64, 127, 128, 200));

// variant picks a plugin build. locale is the expected model locale when creation succeeds and is
// unused otherwise.
struct LocaleCase {
    const char* variant;
    bool succeeds;
    const wchar_t* locale;
};

const LocaleCase kLocaleCases[] = {
    {"two_translations", true, L"4B00409,4E40409"},
    {"partial_translation", true, L""},
    {"no_version", false, nullptr},
};

class DriverLocale : public DriverFixture, public ::testing::WithParamInterface<LocaleCase> {};

TEST_P(DriverLocale, FromTheVersionTranslations)
{
    const LocaleCase& c = GetParam();
    // Each variant is installed as v.hdi, so its resource and description files are named after v.
    install(BuiltFiles::plugin_variant(c.variant), L"drv\\v.hdi");
    install(BuiltFiles::resource_module(), L"drv\\vRes.dll");
    install(BuiltFiles::description_file(), L"drv\\en-US\\v.DRC");
    ASSERT_TRUE(host.load_module(L"D:\\drv\\v.hdi")) << host.error();
    ASSERT_TRUE(host.construct_factory());

    Outcome out = create(host);
    if (c.succeeds) {
        // On failure, the streamed detail of any caught error shows why.
        ASSERT_TRUE(out.definition) << (out.error ? out.error->detail().c_str() : L"");
        // With two translations the locale lists both, joined by a comma; a partial translation
        // gives an empty locale.
        EXPECT_EQ(out.definition->get_meta_capabilities()->get_model()->get_locale().str(), c.locale);
    } else {
        ASSERT_TRUE(out.error);
        EXPECT_EQ(out.error->message_id(), 103);
        // A plugin without a version resource fails in initMetaCaps, with a detail naming
        // driverlocale.
        EXPECT_EQ(out.error->location().str(), L"HT_RASTER_Plotter_Definition::initMetaCaps");
        EXPECT_EQ(out.error->detail().str(), L"driverlocale");
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, DriverLocale, ::testing::ValuesIn(kLocaleCases),
                         [](const auto& info) { return std::string(info.param.variant); });

// Description files that fail, in the order the definition meets them.
struct DescriptionCase {
    const char* name;
    const char* text;  // null: no file
    // message_id, location and detail are the three values the raised error must carry.
    int message_id;
    const wchar_t* location;
    const wchar_t* detail;
};

// Empty and NoDirectory fail with 100 in raster\rasterpldef. Every other case fails with 103 in
// initMetaCaps, with the detail naming the missing or malformed piece; the info cases still expect
// the detail descriptor.
const DescriptionCase kDescriptionCases[] = {
    {"Missing", nullptr, 103, L"HT_RASTER_Plotter_Definition::initMetaCaps", L"DRC File"},
    {"Empty", "", 100, L"raster\\rasterpldef", L"pIter"},
    {"NoDirectory", "Other {\n}\n", 100, L"raster\\rasterpldef", L"pIter"},
    {"EmptyDirectory", "DPIA_directory {\n}\n", 103, L"HT_RASTER_Plotter_Definition::initMetaCaps", L"node_name"},
    {"FirstNodeIsALink",
     "DPIA_directory {\n    Old -> \\Other\n    M {\n        descriptor = \"F|M\"\n        info = \"FI|MI\"\n    "
     "}\n}\nOther {\n}\n",
     103, L"HT_RASTER_Plotter_Definition::initMetaCaps", L"node_name"},
    {"DescriptorMissing", "DPIA_directory {\n    M {\n        info = \"FI|MI\"\n    }\n}\n", 103,
     L"HT_RASTER_Plotter_Definition::initMetaCaps", L"descriptor"},
    {"DescriptorNotCompound",
     "DPIA_directory {\n    M {\n        descriptor = \"FM\"\n        info = \"FI|MI\"\n    }\n}\n", 103,
     L"HT_RASTER_Plotter_Definition::initMetaCaps", L"descriptor"},
    {"InfoWithTwoBars",
     "DPIA_directory {\n    M {\n        descriptor = \"F|M\"\n        info = \"F|I|MI\"\n    }\n}\n", 103,
     L"HT_RASTER_Plotter_Definition::initMetaCaps", L"descriptor"},
    {"InfoMissing", "DPIA_directory {\n    M {\n        descriptor = \"F|M\"\n    }\n}\n", 103,
     L"HT_RASTER_Plotter_Definition::initMetaCaps", L"descriptor"},
};

class DescriptionFailure : public DriverFixture, public ::testing::WithParamInterface<DescriptionCase> {};

TEST_P(DescriptionFailure, RaisesTheHostError)
{
    const DescriptionCase& c = GetParam();
    const std::wstring name = kModuleName;
    install(BuiltFiles::plugin(), L"drv\\" + name + L".hdi");
    // Only the language folder holds the resource module, so the error's message module must be
    // the handle of that exact file.
    install(BuiltFiles::resource_module(), L"drv\\en-US\\" + name + L"Res.dll");
    // With no text, no file is written at all, which the Missing case relies on.
    if (c.text)
        write(L"drv\\en-US\\" + name + L".DRC", c.text);
    ASSERT_TRUE(host.load_module(module_path())) << host.error();
    ASSERT_TRUE(host.construct_factory());
    // Taken after the factory is built, so the count covers only what the failed creation leaves.
    long live_before = HT_Object::live_count();

    Outcome out = create(host);
    ASSERT_FALSE(out.definition);
    ASSERT_TRUE(out.error);
    // Every description failure here is thrown by value; only the truncated file in the next test
    // arrives as a pointer.
    EXPECT_FALSE(out.thrown_as_pointer);
    EXPECT_EQ(out.error->message_id(), c.message_id);
    EXPECT_EQ(out.error->location().str(), c.location);
    EXPECT_EQ(out.error->detail().str(), c.detail);
    EXPECT_EQ(out.error->revision().str(), L"$Workfile: rasterpldef $ $Revision: 24 $");
    EXPECT_EQ(out.error->message_module(), GetModuleHandleW((L"D:\\drv\\en-US\\" + name + L"Res.dll").c_str()));
    // The error is released before counting, so whatever it holds is gone and any surplus is an
    // object the failed creation left behind.
    out.error.reset();
    EXPECT_EQ(HT_Object::live_count(), live_before) << "objects left behind";
}

INSTANTIATE_TEST_SUITE_P(Files, DescriptionFailure, ::testing::ValuesIn(kDescriptionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Definition, UnreadableDescriptionPassesThePlotModelErrorOnWithItsTrace)
{
    const std::wstring name = kModuleName;
    install(BuiltFiles::plugin(), L"drv\\" + name + L".hdi");
    install(BuiltFiles::resource_module(), L"drv\\en-US\\" + name + L"Res.dll");
    // The file is cut off inside M, with both braces left unclosed.
    write(L"drv\\en-US\\" + name + L".DRC", "DPIA_directory {\n    M {\n");
    ASSERT_TRUE(host.load_module(module_path()));
    ASSERT_TRUE(host.construct_factory());

    Outcome out = create(host);
    ASSERT_TRUE(out.error);
    EXPECT_TRUE(out.thrown_as_pointer);
    // Asserted first so that trace_count() - 1 is a valid index; the last trace entry names
    // initMetaCaps.
    ASSERT_GE(out.error->trace_count(), 1);
    EXPECT_EQ(out.error->trace(out.error->trace_count() - 1).str(), L"HT_RASTER_Plotter_Definition::initMetaCaps");
}

TEST_F(Definition, MissingTagFormatGivesAnEmptyTagLine)
{
    const std::wstring name = kModuleName;
    install(BuiltFiles::plugin(), L"drv\\" + name + L".hdi");
    // A resource build without the tag format takes the place of the standard one.
    install(BuiltFiles::test_resource("res_no_tag"), L"drv\\en-US\\" + name + L"Res.dll");
    install(BuiltFiles::description_file(), L"drv\\en-US\\" + name + L".DRC");
    ASSERT_TRUE(host.load_module(module_path()));
    ASSERT_TRUE(host.create_definition()) << host.error();
    EXPECT_EQ(host.definition()->get_meta_capabilities()->get_tag_line().str(), L"");
}

TEST_F(Definition, HelpFileAndTopicOverwriteTheStrings)
{
    install_standard();
    ASSERT_TRUE(host.load_module(module_path()));
    ASSERT_TRUE(host.create_definition()) << host.error();
    // Preset so the test shows that both strings are replaced, not appended to.
    HT_String file = L"old.chm", topic = L"old/topic";
    EXPECT_TRUE(host.definition()->get_driver_hints_helpfile(file, topic));
    EXPECT_EQ(file.str(), L"drv_velko_RZ61M28K_en.chm");
    EXPECT_EQ(topic.str(), L"html/menu01");
    EXPECT_TRUE(host.definition()->Custom_Config_UI_Available());
}

// True device colours by the configured colour system.
class TrueDeviceColors : public DriverFixture, public ::testing::WithParamInterface<int> {};

TEST_P(TrueDeviceColors, OnlyTheOneBitSystemSetsBlack)
{
    install_standard();
    ASSERT_TRUE(host.load_module(module_path()));
    ASSERT_TRUE(host.create_definition()) << host.error();
    HT_Smart_Pointer<HT_Plotter_Definition> def = host.definition();
    auto rcm_caps = def->get_plotter_capabilities()->get_res_color_mem_capabilities();
    auto rcm = def->get_plotter_configuration()->get_res_color_mem_configuration();
    int wanted = -1;
    // When several entries share the colour system, the last match wins; wanted stays -1 if none
    // matches.
    for (int i = 0; i < rcm_caps->get_entry_count(); ++i)
        if (rcm_caps->get_entry(i)->get_color_system() == GetParam())
            wanted = i;
    ASSERT_GE(wanted, 0) << "the description file offers colour system " << GetParam();
    rcm->set_selected_entry(wanted);

    HT_Smart_Pointer<HT_Palette> palette(new HT_Palette);
    // Entry 0 gets a colour that is not black, so any change is visible.
    palette->set_entry(0, HT_RGBA{1, 2, 3, 4});
    // 2 is the system named OneBit below. Only there does the call return true and overwrite entry
    // 0 with opaque black {0, 0, 0, 255}; the other systems leave {1, 2, 3, 4}.
    bool is_one_bit = GetParam() == 2;
    EXPECT_EQ(def->get_true_device_colors(palette), is_one_bit);
    HT_RGBA expected = is_one_bit ? HT_RGBA{0, 0, 0, 255} : HT_RGBA{1, 2, 3, 4};
    EXPECT_TRUE(palette->entry(0) == expected);
    // A null palette is refused with false.
    EXPECT_FALSE(def->get_true_device_colors(nullptr));
}

std::string color_system_name(const ::testing::TestParamInfo<int>& info)
{
    // The names are indexed by the parameter, so they follow the order 0, 1, 2 of the
    // instantiation.
    static const char* const names[] = {"Palette", "Rgb", "OneBit"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(ColorSystems, TrueDeviceColors, ::testing::Values(0, 1, 2), color_system_name);

TEST_F(Definition, LeavesNothingBehind)
{
    install_standard();
    ASSERT_TRUE(host.load_module(module_path()));
    ASSERT_TRUE(host.construct_factory());
    // Both counts are taken after loading and building the factory, so they measure only the
    // creation.
    long live = HT_Object::live_count();
    std::size_t shared = SPMP()->size();
    {
        // Scoped so the Outcome and its definition pointer are destroyed before the counts are
        // compared.
        Outcome out = create(host);
        ASSERT_TRUE(out.definition);
    }
    EXPECT_EQ(HT_Object::live_count(), live);
    // The size from SPMP() must also return to where it was.
    EXPECT_EQ(SPMP()->size(), shared);
}

}
