// The module exports exactly the host's entry points and nothing else.
#include "driver_fixture.h"

#include <cstdio>
#include <set>
#include <string>

namespace {

// Runs nm on the module and keeps the name field of each line. The -D flag lists dynamic symbols,
// --defined-only keeps those the module defines, and -C demangles C++ names into the forms the
// test expects. If popen fails, the set comes back empty.
std::set<std::string> exported_functions(const std::string& module)
{
    std::set<std::string> names;
    // The path goes inside single quotes so that spaces in the build folder reach nm as part of
    // one argument.
    std::string command = "nm -D -C --defined-only '" + module + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return names;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        // "<address> <type> <name>"
        std::size_t first = s.find(' ');
        // A line reads address, type, then name. The name is everything after the second space, so
        // demangled signatures with spaces inside, such as parameter lists, stay whole. Lines with
        // fewer than two spaces are dropped.
        std::size_t second = first == std::string::npos ? first : s.find(' ', first + 1);
        if (second != std::string::npos)
            names.insert(s.substr(second + 1));
    }
    pclose(pipe);
    return names;
}

// The check is plain set equality. An extra export fails it just as a missing one does, and the
// order nm prints in does not matter.
TEST(PluginExports, OnlyTheHostsEntryPoints)
{
    const std::set<std::string> expected = {
        "HT_RASTER_Plotter_Class_Factory::HT_RASTER_Plotter_Class_Factory()",
        "HT_RASTER_Plotter_Class_Factory::~HT_RASTER_Plotter_Class_Factory()",
        "HT_RASTER_Plotter_Class_Factory::HD_Create_Caps_Loader(HT_Smart_Pointer<HT_Error_Handler>) const",
        "HT_RASTER_Plotter_Class_Factory::HD_Create_Plotter_Capabilities(wchar_t const*, wchar_t const*, wchar_t "
        "const*) const",
        "HT_RASTER_Plotter_Class_Factory::HD_Create_Plotter_Configuration(wchar_t const*, wchar_t const*, wchar_t "
        "const*) const",
        "HT_RASTER_Plotter_Class_Factory::HD_Create_Plotter_Definition(HT_Smart_Pointer<HT_Error_Handler>) const",
        "RASTER_DRC_Caps_Loader::RASTER_DRC_Caps_Loader()",
        "RASTER_DRC_Caps_Loader::RASTER_DRC_Caps_Loader(HT_Smart_Pointer<HT_Error_Handler>)",
        "RASTER_DRC_Caps_Loader::Load(HT_Smart_Pointer<HT_Plotter_Definition>, HT_Caps_Loader::Load_Policy)",
        "HT_RASTER_Plotter_Definition::Custom_Config_UI_Available()",
        "HT_RASTER_Plotter_Definition::CustomConfigure(HWND__*)",
        "HT_RASTER_Plotter_Definition::get_driver_hints_helpfile(HT_String&, HT_String&)",
        "HT_RASTER_Plotter_Definition::get_true_device_colors(HT_Smart_Pointer<HT_Palette>) const",
        "HD_Create_Plotter_Device",
    };
    std::set<std::string> actual = exported_functions(BuiltFiles::deliverable());
    // An empty result is checked first, so a failed nm run reports its own cause instead of a diff
    // against the whole expected list.
    ASSERT_FALSE(actual.empty()) << "nm found no exports";
    EXPECT_EQ(actual, expected);
}

}
