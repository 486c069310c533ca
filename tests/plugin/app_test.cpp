// Loading the plug-in: where its resource module is looked for, the message
// when there is none, and what unloading gives back.
#include "driver_fixture.h"

#include <hcreg.h>
#include <win32_host.h>

namespace {

struct SearchCase {
    const char* name;
    const wchar_t* language;
    bool in_language_folder;
    bool in_module_folder;
    const wchar_t* expected_tag_line;
};

const SearchCase kSearchCases[] = {
    {"LanguageFolderOnly", L"en-US", true, false, L" - by VELKO (language folder)"},
    {"BothFolders_LanguageWins", L"en-US", true, true, L" - by VELKO (language folder)"},
    {"ModuleFolderOnly", L"en-US", false, true, L" - by VELKO (module folder)"},
    {"LanguageWithTrailingBackslash", L"en-US\\", true, false, L" - by VELKO (language folder)"},
    {"EmptyLanguageIsTheModuleFolder", L"", false, true, L" - by VELKO (module folder)"},
};

class ResourceModuleSearch : public DriverFixture, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(ResourceModuleSearch, TagLineComesFromTheModuleFound)
{
    const SearchCase& c = GetParam();
    const std::wstring name = kModuleName;
    hcreg::set_language(c.language);
    install(BuiltFiles::plugin(), L"drv\\" + name + L".hdi");
    install(BuiltFiles::description_file(), L"drv\\en-US\\" + name + L".DRC");
    // The description file goes in both folders, so only the resource module's location differs
    // from case to case.
    install(BuiltFiles::description_file(), L"drv\\" + name + L".DRC");
    if (c.in_language_folder)
        install(BuiltFiles::test_resource("res_language"), L"drv\\en-US\\" + name + L"Res.dll");
    if (c.in_module_folder)
        install(BuiltFiles::test_resource("res_module"), L"drv\\" + name + L"Res.dll");

    // The load has to succeed even for the trailing-backslash and empty languages, which use the
    // same folder layout as en-US.
    ASSERT_TRUE(host.load_module(L"D:\\drv\\" + name + L".hdi")) << host.error();
    ASSERT_TRUE(host.create_definition()) << host.error();
    EXPECT_EQ(host.definition()->get_meta_capabilities()->get_tag_line().str(), c.expected_tag_line);
    // A search that finds a module raises no message box; the tests below show that a missing
    // module raises one.
    EXPECT_TRUE(win32::message_boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Folders, ResourceModuleSearch, ::testing::ValuesIn(kSearchCases),
                         [](const auto& info) { return std::string(info.param.name); });

using ResourceModuleMissing = DriverFixture;

// Only the plugin is installed, so no resource module exists anywhere. The failed load must leave
// the loaded-module count where it was and show exactly one MB_OK box naming the missing file.
TEST_F(ResourceModuleMissing, OneMessageBoxAndTheLoadFails)
{
    install(BuiltFiles::plugin(), L"drv\\" + std::wstring(kModuleName) + L".hdi");
    int modules_before = win32::loaded_module_count();

    EXPECT_FALSE(host.load_module(L"D:\\drv\\" + std::wstring(kModuleName) + L".hdi"));
    EXPECT_EQ(GetLastError(), 1114u);
    auto boxes = win32::message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"DLL not found: " + std::wstring(kModuleName) + L"Res.dll");
    EXPECT_EQ(boxes[0].type, static_cast<unsigned>(MB_OK));
    EXPECT_EQ(win32::loaded_module_count(), modules_before);
}

// The plugin file is named other.hdi. A resource module under the build's name is not picked up,
// yet the message still names the build's module. Once otherRes.dll and other.DRC are installed,
// the same load succeeds, and the tag line shows that the module-folder resource was used.
TEST_F(ResourceModuleMissing, RenamedModuleLooksForItsOwnNameButNamesTheBuild)
{
    install(BuiltFiles::plugin(), L"drv\\other.hdi");
    install(BuiltFiles::resource_module(), L"drv\\" + std::wstring(kModuleName) + L"Res.dll");

    EXPECT_FALSE(host.load_module(L"D:\\drv\\other.hdi"));
    auto boxes = win32::message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"DLL not found: " + std::wstring(kModuleName) + L"Res.dll");

    // Cleared so that the second load starts with no box left over from the first.
    win32::clear_message_boxes();
    install(BuiltFiles::test_resource("res_module"), L"drv\\otherRes.dll");
    install(BuiltFiles::description_file(), L"drv\\en-US\\other.DRC");
    ASSERT_TRUE(host.load_module(L"D:\\drv\\other.hdi")) << host.error();
    ASSERT_TRUE(host.create_definition()) << host.error();
    EXPECT_EQ(host.definition()->get_meta_capabilities()->get_tag_line().str(), L" - by VELKO (module folder)");
}

TEST_F(ResourceModuleMissing, ModulePathLongerThanItsBufferFindsNone)
{
    // 300 characters: more than the 260 the module path buffer holds.
    const std::wstring folder = std::wstring(150, L'a') + L"\\" + std::wstring(140, L'b');
    // The path is 300 characters: 3 for D:\, 150 + 1 + 140 for the folder, and 6 for \m.hdi.
    const std::wstring path = L"D:\\" + folder + L"\\m.hdi";
    ASSERT_EQ(path.size(), 300u);
    install(BuiltFiles::plugin(), folder + L"\\m.hdi");
    install(BuiltFiles::resource_module(), folder + L"\\mRes.dll");

    // The resource module sits next to the plugin, yet the load fails with the same message as
    // when the module is absent.
    EXPECT_FALSE(host.load_module(path));
    auto boxes = win32::message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"DLL not found: " + std::wstring(kModuleName) + L"Res.dll");
}

using ModuleUnload = DriverFixture;

// A successful load adds two modules, the plugin and its resource module. Unloading brings the
// count back to exactly where it started.
TEST_F(ModuleUnload, FreesTheResourceModuleOnce)
{
    install_standard();
    int before = win32::loaded_module_count();
    ASSERT_TRUE(host.load_module(L"D:\\drv\\" + std::wstring(kModuleName) + L".hdi")) << host.error();
    EXPECT_EQ(win32::loaded_module_count(), before + 2);
    host.unload();
    EXPECT_EQ(win32::loaded_module_count(), before);
}

}
