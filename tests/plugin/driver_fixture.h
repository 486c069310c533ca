// A host folder of our own for each test: a temporary folder seen as drive
// D:, into which a test installs the plug-in (or one of its test builds),
// a resource module and a description file, in the places it wants.
#pragma once

#include <driver_host.h>
#include <ht_exception.h>
#include <plotcfg.h>

#include <gtest/gtest.h>

#include <string>

// Built files the tests install (absolute paths of this build).
struct BuiltFiles {
    static std::string deliverable();                     // the module as built for the host
    static std::string plugin();                          // the same module, for installing elsewhere
    static std::string plugin_variant(const char* name);  // test builds: two_translations, ...
    static std::string resource_module();                 // the English resource module
    static std::string test_resource(const char* name);   // res_language, res_module, res_no_tag
    static std::string description_file();                // the VELKO RZ61M28K description file
};

// Expected module name of this build, such as VELKO_RZ61M28K_en19_32_15.
extern const wchar_t kModuleName[];

class DriverFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Copies a built file to D:\<relative> (backslashes in relative).
    void install(const std::string& from, const std::wstring& relative);
    void write(const std::wstring& relative, const std::string& text);
    // Installs the deliverable as D:\drv\<module>.hdi with its resource
    // module in D:\drv\en-US\ and the description file there too.
    void install_standard();

    std::string root() const { return m_root; }

    DriverHost host;

private:
    std::string m_root;
};

// The DPIA_directory part of a description file with the given node body.
std::string description_with(const std::string& dpia_body);
