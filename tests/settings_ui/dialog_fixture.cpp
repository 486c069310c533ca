// Host folder, temporary folder and script for the dialog tests.
#include "dialog_fixture.h"

#include <config_store.h>
#include <hcreg.h>
#include <win32_host.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

// TMP points at root()/tmp, the folder temp_file reads the working file from. Every recorder
// starts cleared and the palette screen starts off. The host window is created only after the
// module and definition have loaded.
void CustomDialogTest::SetUp()
{
    DriverFixture::SetUp();
    install_standard();
    fs::create_directories(root() + "/tmp");
    setenv("TMP", (root() + "/tmp").c_str(), 1);
    win32::clear_file_faults();
    win32::set_palette_screen(false);
    mfc::clear_script();
    mfc::clear_dialog_states();
    mfc::clear_events();
    hcreg::clear_help_calls();
    // A failed ASSERT here ends SetUp before the window is made.
    ASSERT_TRUE(host.load_module(L"D:\\drv\\" + std::wstring(kModuleName) + L".hdi")) << host.error();
    ASSERT_TRUE(host.create_definition()) << host.error();
    window = mfc::create_host_window();
}

// Undoes SetUp: the window goes first and DriverFixture's teardown last, and TMP is removed so no
// later test inherits it.
void CustomDialogTest::TearDown()
{
    mfc::destroy_host_window(window);
    win32::clear_file_faults();
    win32::set_palette_screen(false);
    mfc::clear_script();
    unsetenv("TMP");
    DriverFixture::TearDown();
}

void CustomDialogTest::configure_host(const std::string& lines)
{
    // Items take their data as written, as a host may hand the dialog any
    // value of either kind; plothost's own file would refuse those outside
    // the driver's ranges. The other settings go through that file first.
    std::istringstream in(lines);
    std::string line, others;
    std::vector<std::string> items;
    // Lines starting "item." set custom items directly. All other lines go into host.cfg, which
    // load_configuration reads even when it is empty.
    while (std::getline(in, line))
        if (line.rfind("item.", 0) == 0)
            items.push_back(line);
        else
            others += line + "\n";
    const std::string path = root() + "/host.cfg";
    std::ofstream(path) << others;
    std::string error;
    ASSERT_TRUE(load_configuration(path, *host.definition(), error)) << error;
    HT_Smart_Pointer<HT_Custom_Configurations> custom =
        host.definition()->get_plotter_configuration()->get_custom_configuration();
    for (const std::string& item_line : items) {
        // For "item.InkDensity_Quality = long 80", eq is 23. The name starts past the 5 characters
        // of "item." and runs 18 characters, and the value text "long 80" starts at eq+3.
        const std::size_t eq = item_line.find(" = ");
        ASSERT_NE(eq, std::string::npos) << item_line;
        HT_Smart_Pointer<HT_Custom_Config_Item> item = custom->find_item(widen(item_line.substr(5, eq - 5)).c_str());
        // The item must already exist in the definition; none is created here.
        ASSERT_TRUE(item) << item_line;
        std::istringstream value(item_line.substr(eq + 3));
        std::string kind;
        long long number = 0;
        // A failed ASSERT returns from this helper only, and the calling test goes on.
        ASSERT_TRUE(value >> kind >> number) << item_line;
        // Any kind other than "bool" is treated as long and cast to LONG; a bool is true for any
        // non-zero number.
        if (kind == "bool") {
            HT_Std_Boolean_Custom_Data data(number != 0);
            item->set_data(&data);
        } else {
            HT_Std_Long_Custom_Data data(static_cast<LONG>(number));
            item->set_data(&data);
        }
    }
}

// A script that fails to load is reported, but the dialog still runs. The result is
// CustomConfigure's, true in these tests for runs that end with OK.
bool CustomDialogTest::run(const std::string& script)
{
    std::string error;
    EXPECT_TRUE(mfc::load_script(script, error)) << error;
    return host.definition()->CustomConfigure(window);
}

namespace {
// Null when there is no custom configuration or no item of that name.
HT_Smart_Pointer<HT_Custom_Data> data_of(const HT_Plotter_Definition& def, const wchar_t* name)
{
    HT_Smart_Pointer<HT_Custom_Configurations> custom = def.get_plotter_configuration()->get_custom_configuration();
    HT_Smart_Pointer<HT_Custom_Config_Item> item = custom ? custom->find_item(name) : nullptr;
    return item ? item->get_data() : nullptr;
}
}

long CustomDialogTest::item_long(const wchar_t* name) const
{
    auto data = HT_dynamic_pointer_cast<HT_Std_Long_Custom_Data>(data_of(*host.definition(), name));
    EXPECT_TRUE(data) << "no long item";
    // -12345 marks a missing item, or one not holding long data, alongside the recorded failure.
    return data ? data->get_value() : -12345;
}

bool CustomDialogTest::item_bool(const wchar_t* name) const
{
    auto data = HT_dynamic_pointer_cast<HT_Std_Boolean_Custom_Data>(data_of(*host.definition(), name));
    EXPECT_TRUE(data) << "no Boolean item";
    // Missing or non-Boolean data reads as false.
    return data && data->get_value();
}

bool CustomDialogTest::has_item(const wchar_t* name) const
{
    HT_Smart_Pointer<HT_Custom_Configurations> custom =
        host.definition()->get_plotter_configuration()->get_custom_configuration();
    return custom && custom->find_item(name);
}

// One "name=value" line per item in item order, so two snapshots match only if every name and
// value text matches.
std::string CustomDialogTest::all_items() const
{
    std::string out;
    HT_Smart_Pointer<HT_Custom_Configurations> custom =
        host.definition()->get_plotter_configuration()->get_custom_configuration();
    for (int i = 0; custom && i < custom->get_item_count(); ++i) {
        HT_Smart_Pointer<HT_Custom_Config_Item> item = custom->get_item(i);
        out += utf8(item->get_name().str()) + "=" + utf8(item_value_text(*item)) + "\n";
    }
    return out;
}

std::string CustomDialogTest::temp_file(const std::string& name) const { return root() + "/tmp/" + name; }

// A missing file gives an empty string.
std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string CustomDialogTest::working_file() const { return file_bytes(temp_file("velkoRZ61M28K.px_")); }

void CustomDialogTest::write_working_file(const std::string& text) const
{
    std::ofstream(temp_file("velkoRZ61M28K.px_"), std::ios::binary) << text;
}

// Keeps the last matching record. If there is none, the default state's template id differs from
// any non-zero id asked for, and the check fails.
mfc::DialogState CustomDialogTest::last_state(unsigned template_id) const
{
    mfc::DialogState found{};
    for (const mfc::DialogState& s : mfc::dialog_states())
        if (s.template_id == template_id)
            found = s;
    EXPECT_EQ(found.template_id, template_id) << "dialog never recorded";
    return found;
}

mfc::DialogState CustomDialogTest::first_state()
{
    const auto states = mfc::dialog_states();
    if (states.empty()) {
        ADD_FAILURE() << "no dialog recorded";
        return mfc::DialogState{};
    }
    return states.front();
}

std::string CustomDialogTest::first_event()
{
    const auto events = mfc::events();
    if (events.empty()) {
        ADD_FAILURE() << "no event recorded";
        return std::string();
    }
    return events.front();
}

// Returns a copy of the first control with that id, or a default control after recording a
// failure.
mfc::ControlState CustomDialogTest::control(const mfc::DialogState& state, int id)
{
    for (const mfc::ControlState& c : state.controls)
        if (c.id == id)
            return c;
    ADD_FAILURE() << "no control " << id;
    return mfc::ControlState{};
}

// Writes dpiSpeed and then dpiQuality, each with papers 01 to 20 of ten elements. Paper nn in
// section s asks values for block 2*(nn-1)+s, so paper 03's dpiQuality block is 5.
std::string canonical_text(int (*values)(int block, int element))
{
    static const char* const names[] = {"gamma",  "bothway",     "inkdensity", "inkdensity2", "feedoffset",
                                        "vacuum", "rolltension", "paperthick", "gap",         "pagedrying"};
    std::string t = "<velko>\n";
    for (int s = 0; s < 2; ++s) {
        const std::string section = s ? "dpiQuality" : "dpiSpeed";
        t += "  <" + section + ">\n";
        for (int nn = 1; nn <= 20; ++nn) {
            const std::string paper = std::string("paper") + (nn < 10 ? "0" : "") + std::to_string(nn);
            t += "    <" + paper + ">\n      ";
            for (int e = 0; e < 10; ++e)
                t += std::string("<") + names[e] + ">" + std::to_string(values(2 * (nn - 1) + s, e)) + "</" + names[e] +
                     ">";
            t += "\n    </" + paper + ">\n";
        }
        t += "  </" + section + ">\n";
    }
    return t + "</velko>\n";
}

int default_value(int block, int element)
{
    // gamma 1, bothway 1 (0 for colour papers 9-12 at 600 dpi), paper
    // thickness 1 (2 for paper 6 and 9-10, 3 for 11-12), drying 40 for
    // papers 7-8; monochrome papers take the colour 300-dpi values.
    const int paper = block / 2, quality = block % 2;
    const bool colour = paper < 12;
    const int p = colour ? paper : paper - 12;
    switch (element) {
    case 0:
        return 1;
    case 1:
        return colour && quality && p >= 8 ? 0 : 1;
    case 7:
        return p == 5 || p == 8 || p == 9 ? 2 : p >= 10 ? 3 : 1;
    case 9:
        return p == 6 || p == 7 ? 40 : 0;
    default:
        return 0;
    }
}
