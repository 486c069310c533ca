// Edges of the Custom Properties and Paper Config dialogs: which changes
// close the export gate, what Cancel leaves behind, lone signs and stored
// densities out of range in Paper Config, and resolutions other than
// exactly 300 or 600 dpi.
#include "dialog_fixture.h"

#include <win32_host.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

const wchar_t kExportRefused[] =
    L"You cannot export until the Custom Properties settings have been set.\n\n"
    L"Push the OK button to close Custom Properties,\nthen re-open Custom Properties to export.";

// One action in a dialog reopened after OK, then Export.
struct GateCase {
    const char* name;
    const char* action;
    bool allowed;
};

class ExportGate : public CustomDialogTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(ExportGate, ClosesOnlyForTheChangesThatClearIt)
{
    write(L"in\\velkoRZ61M28K.px_", canonical_text(default_value));
    fs::create_directories(root() + "/out");
    EXPECT_TRUE(run("ok\n"));
    win32::clear_message_boxes();

    const std::string answer = GetParam().allowed ? "file D:\\out\\any.px_\n" : "";
    EXPECT_FALSE(run(std::string(GetParam().action) + "click 1034\n" + answer + "cancel\n"));
    EXPECT_TRUE(mfc::script_errors().empty());
    const auto boxes = win32::message_boxes();
    if (GetParam().allowed) {
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(file_bytes(root() + "/out/velkoRZ61M28K.px_"), working_file());
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, kExportRefused);
        EXPECT_FALSE(fs::exists(root() + "/out/velkoRZ61M28K.px_"));
    }
}

INSTANTIATE_TEST_SUITE_P(Actions, ExportGate,
                         ::testing::Values(GateCase{"nothing", "", true}, GateCase{"gamma", "select 1012 1.8\n", false},
                                           GateCase{"paper_type", "select 1002 #4\n", false},
                                           GateCase{"same_paper_again", "select 1002 #0\n", false},
                                           GateCase{"bidirectional", "click 1028\n", false},
                                           GateCase{"paper_config_ok", "click 1032\nok\n", false},
                                           GateCase{"paper_config_cancel", "click 1032\nslide 1034 9\ncancel\n", true},
                                           GateCase{"colour_mode", "select 1011 #1\n", true},
                                           GateCase{"substitution", "click 1001\n", true},
                                           GateCase{"import", "click 1033\nfile D:\\in\\velkoRZ61M28K.px_\n", true}),
                         [](const ::testing::TestParamInfo<GateCase>& info) { return info.param.name; });

TEST_F(CustomDialogTest, CancelAfterPaperChangesKeepsFileAndKeysAndClosesTheGate)
{
    EXPECT_TRUE(run("ok\n"));
    const std::string file = working_file();
    const std::string items = all_items();
    win32::clear_message_boxes();

    // Paper 04 left with gamma 1.8, one-way printing and black density 20.
    EXPECT_FALSE(
        run("select 1002 #3\nselect 1012 1.8\nclick 1028\nclick 1032\nslide 1034 20\nok\n"
            "select 1002 #6\ncancel\n"));
    EXPECT_EQ(working_file(), file);
    EXPECT_EQ(all_items(), items);

    EXPECT_FALSE(run("click 1034\ncancel\n"));
    ASSERT_EQ(win32::message_boxes().size(), 1u);
    EXPECT_EQ(win32::message_boxes()[0].text, kExportRefused);

    // The next opening reads paper 04 from the file, not from the cancelled edits.
    EXPECT_TRUE(run("select 1002 #3\nok\n"));
    EXPECT_EQ(item_long(L"GammaMode_Quality"), 1);
    EXPECT_EQ(item_long(L"BothSideProcess_Quality"), 1);
    EXPECT_EQ(item_long(L"InkDensity_Quality"), 0);
}

// Paper Config run from the stored densities, then Custom Properties' OK.
struct DensityCase {
    const char* name;
    long stored_black, stored_colour;  // InkDensity_Quality, InkDensity2_Quality
    const char* script;                // inside Paper Config
    const wchar_t* black_text;
    const wchar_t* colour_text;
    long black, colour;
};

class PaperConfigDensities : public CustomDialogTest, public ::testing::WithParamInterface<DensityCase> {};

TEST_P(PaperConfigDensities, KeepTheLastValidValue)
{
    configure_host("item.InkDensity_Quality = long " + std::to_string(GetParam().stored_black) +
                   "\nitem.InkDensity2_Quality = long " + std::to_string(GetParam().stored_colour) + "\n");
    EXPECT_TRUE(run(std::string("click 1032\n") + GetParam().script + "ok\n"));
    EXPECT_TRUE(mfc::script_errors().empty());
    EXPECT_TRUE(win32::message_boxes().empty());
    const auto state = last_state(133);
    EXPECT_EQ(control(state, 1036).text, GetParam().black_text);
    EXPECT_EQ(control(state, 1046).text, GetParam().colour_text);
    EXPECT_EQ(item_long(L"InkDensity_Quality"), GetParam().black);
    EXPECT_EQ(item_long(L"InkDensity2_Quality"), GetParam().colour);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, PaperConfigDensities,
    ::testing::Values(
        DensityCase{"lone_minus_after_slider", 5, 6, "slide 1034 20\ntype 1036 -\nok\n", L"-", L"6", 20, 6},
        DensityCase{"lone_plus_after_text", 5, 6, "type 1046 -12\ntype 1046 +\nok\n", L"5", L"+", 5, -12},
        DensityCase{"stored_out_of_range_ok", -80, 70, "ok\n", L"-50", L"50", -50, 50},
        DensityCase{"stored_out_of_range_cancel", -80, 70, "cancel\n", L"-50", L"50", -80, 70},
        DensityCase{"stored_four_characters_ok", -120, 1000, "ok\n", L"-50", L"50", -50, 50},
        DensityCase{"stored_four_characters_cancel", -120, 1000, "cancel\n", L"-50", L"50", -120, 1000},
        DensityCase{"stored_far_out_typed_over", -2147483647, 4, "type 1036 12\nok\n", L"12", L"4", 12, 4}),
    [](const ::testing::TestParamInfo<DensityCase>& info) { return info.param.name; });

// The configured resolution decides the keys, the quality text, and whether
// the current paper has a block in the file.
struct ResolutionCase {
    const char* name;
    float dpi;
    bool speed;      // the _Speed keys are the dialog's
    bool has_block;  // exactly 300 or 600 dpi
};

class Resolutions : public CustomDialogTest, public ::testing::WithParamInterface<ResolutionCase> {};

TEST_P(Resolutions, ChooseKeysTextAndBlock)
{
    HT_Smart_Pointer<HT_ResColorMem_Configuration> rcm =
        host.definition()->get_plotter_configuration()->get_res_color_mem_configuration();
    HT_Smart_Pointer<HT_ResColorMem> entry =
        host.definition()->get_plotter_capabilities()->get_res_color_mem_capabilities()->get_entry(
            rcm->get_selected_entry());
    ASSERT_TRUE(entry);
    const int index = entry->get_resolution_count();
    entry->add_resolution(GetParam().dpi, GetParam().dpi);
    configure_host("res_color_mem.resolution = " + std::to_string(index) +
                   "\nitem.InkDensity_Speed = long 7\nitem.InkDensity_Quality = long -9\n");

    EXPECT_TRUE(run("click 1032\ncancel\nok\n"));
    EXPECT_EQ(control(last_state(133), 1036).text, GetParam().speed ? L"7" : L"-9");
    EXPECT_EQ(control(last_state(101), 1031).text,
              GetParam().speed ? L"Quality Selection: Fast" : L"Quality Selection: High");
    // The dialog's key keeps its value; the other one takes paper 01's
    // block of the other resolution (300 dpi unless exactly 300), density 0.
    EXPECT_EQ(item_long(L"InkDensity_Speed"), GetParam().speed ? 7 : 0);
    EXPECT_EQ(item_long(L"InkDensity_Quality"), GetParam().speed ? 0 : -9);
    // Without a block nothing is stored: the default file is written back as it was.
    EXPECT_EQ(working_file() == canonical_text(default_value), !GetParam().has_block);
}

INSTANTIATE_TEST_SUITE_P(Dpi, Resolutions,
                         ::testing::Values(ResolutionCase{"dpi300", 300.0f, true, true},
                                           ResolutionCase{"dpi600", 600.0f, false, true},
                                           ResolutionCase{"dpi720", 720.0f, false, false},
                                           ResolutionCase{"dpi300_5", 300.5f, false, false},
                                           ResolutionCase{"dpi299_99", 299.99f, false, false}),
                         [](const ::testing::TestParamInfo<ResolutionCase>& info) { return info.param.name; });

}  // namespace
