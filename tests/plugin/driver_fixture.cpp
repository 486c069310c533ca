// Temporary host folders for the module tests.
#include "driver_fixture.h"

#include <hcreg.h>
#include <plotcfg_testing.h>
#include <win32_host.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

// The module's base name is fixed by the build. Every test forms its file names from it, such as
// name + L"Res.dll".
const wchar_t kModuleName[] = VELKO_TEST_MODULE_NAME;

std::string BuiltFiles::deliverable() { return VELKO_TEST_DELIVERABLE; }
std::string BuiltFiles::plugin() { return VELKO_TEST_PLUGIN; }
// Joins the test module folder with the variant name; for example, two_translations gives
// <dir>/two_translations.hdi.
std::string BuiltFiles::plugin_variant(const char* name)
{
    return std::string(VELKO_TEST_MODULE_DIR) + "/" + name + ".hdi";
}
std::string BuiltFiles::resource_module() { return VELKO_TEST_RESDLL; }
// Same joining as plugin_variant, with .dll; for example, res_module gives <dir>/res_module.dll.
std::string BuiltFiles::test_resource(const char* name)
{
    return std::string(VELKO_TEST_MODULE_DIR) + "/" + name + ".dll";
}
std::string BuiltFiles::description_file() { return VELKO_TEST_DRC; }

// Each test gets its own mkdtemp folder mapped as drive D, so the D:\drv paths the tests load
// resolve inside it. Message boxes, the language, failures and recorded calls are reset so nothing
// carries over from the previous test.
void DriverFixture::SetUp()
{
    std::string templ = (fs::temp_directory_path() / "velko-plugin-XXXXXX").string();
    ASSERT_NE(mkdtemp(&templ[0]), nullptr);
    m_root = templ;
    win32::map_drive(L'D', m_root);
    win32::clear_message_boxes();
    hcreg::set_language(L"en-US");
    plotcfg::clear_failures();
    plotcfg::record_calls(false);
    plotcfg::clear_calls();
}

void DriverFixture::TearDown()
{
    // The host is unloaded while drive D still exists, before the drive is unmapped and the folder
    // removed. Removal errors are swallowed through the error_code.
    host.unload();
    plotcfg::clear_failures();
    plotcfg::record_calls(false);
    win32::unmap_drive(L'D');
    std::error_code ec;
    fs::remove_all(m_root, ec);
}

namespace {
// Turns a backslash-separated relative path into one under root, so drv\en-US\x.DRC becomes
// root/drv/en-US/x.DRC.
fs::path under(const std::string& root, const std::wstring& relative)
{
    std::wstring r = relative;
    for (wchar_t& c : r)
        if (c == L'\\')
            c = L'/';
    return fs::path(root) / fs::path(r);
}
}

void DriverFixture::install(const std::string& from, const std::wstring& relative)
{
    fs::path to = under(m_root, relative);
    // Missing parent folders are created and an existing file is overwritten, so a test can
    // replace a standard file.
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

void DriverFixture::write(const std::wstring& relative, const std::string& text)
{
    fs::path to = under(m_root, relative);
    fs::create_directories(to.parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // test loads it.
    std::ofstream(to) << text;
}

// The plugin goes in drv, and its resource module and description file go in the en-US language
// folder, matching the language SetUp sets.
void DriverFixture::install_standard()
{
    const std::wstring name = kModuleName;
    install(BuiltFiles::plugin(), L"drv\\" + name + L".hdi");
    install(BuiltFiles::resource_module(), L"drv\\en-US\\" + name + L"Res.dll");
    install(BuiltFiles::description_file(), L"drv\\en-US\\" + name + L".DRC");
}

// Wraps a body in the DPIA_directory block that the description files use.
std::string description_with(const std::string& dpia_body) { return "DPIA_directory {\n" + dpia_body + "\n}\n"; }
