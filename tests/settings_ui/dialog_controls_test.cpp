// The dialog's controls end to end: the substitution enable rule, the
// colour lists with the colour picker, the Paper Config dialog, Help, and
// export and import of the advanced-definitions file.
#include "dialog_fixture.h"
#include "fifo_watch.h"

#include <hcreg.h>
#include <sys/stat.h>
#include <win32_host.h>

#include <cstring>
#include <filesystem>

namespace {

// Caption that the folder refusal's message box is checked against.
const wchar_t kCaption[] = L"Custom Properties Error";

// One opening of Custom Properties from a host configuration: whether control 1005 starts enabled,
// whether 1021 to 1023 do, and which of the three list rows do.
struct Substitution {
    const char* config;
    bool black_enabled, applies_enabled;
    bool rows_enabled[3];
};

class SubstitutionRule : public CustomDialogTest, public ::testing::WithParamInterface<Substitution> {};

TEST_P(SubstitutionRule, EnablesTheControlsAtOpening)
{
    // The cases show the rule: 1005 follows RASTER_ChangeColor alone, 1021 to 1023 also need
    // RASTER_Draw2Black off, and row r needs both plus RASTER_ConvertColor r+1. For example,
    // ChangeColor with ConvertColor2 enables only the middle row, 1006 and 1009.
    configure_host(GetParam().config);
    // "show" records the dialog's state before Cancel, which makes CustomConfigure report false;
    // first_state reads that record.
    EXPECT_FALSE(run("show\ncancel\n"));
    const auto state = first_state();
    EXPECT_TRUE(control(state, 1001).enabled);
    EXPECT_EQ(control(state, 1005).enabled, GetParam().black_enabled);
    for (int id : {1021, 1022, 1023})
        EXPECT_EQ(control(state, id).enabled, GetParam().applies_enabled) << id;
    // Each row pairs a compare list with its swap list. As the colour tests below show, 1004 and
    // 1008 store RASTER_RGB_Compare1 and Swap1.
    const int rows[3][2] = {{1004, 1008}, {1006, 1009}, {1007, 1010}};
    for (int r = 0; r < 3; ++r)
        for (int id : rows[r])
            EXPECT_EQ(control(state, id).enabled, GetParam().rows_enabled[r]) << id;
}

// Only the last two cases have ChangeColor on with Draw2Black off, so only they enable any row.
INSTANTIATE_TEST_SUITE_P(
    Flags, SubstitutionRule,
    ::testing::Values(
        Substitution{"item.RASTER_ConvertColor1 = bool 1\n", false, false, {false, false, false}},
        Substitution{
            "item.RASTER_ChangeColor = bool 1\nitem.RASTER_Draw2Black = bool 1\nitem.RASTER_ConvertColor2 = bool 1\n",
            true,
            false,
            {false, false, false}},
        Substitution{
            "item.RASTER_ChangeColor = bool 1\nitem.RASTER_ConvertColor2 = bool 1\n", true, true, {false, true, false}},
        Substitution{"item.RASTER_ChangeColor = bool 1\nitem.RASTER_ConvertColor1 = bool 1\nitem.RASTER_ConvertColor3 "
                     "= bool 1\n",
                     true,
                     true,
                     {true, false, true}}));

TEST_F(CustomDialogTest, ADisabledControlRefusesTheUserAndEndsTheScript)
{
    // With nothing configured, 1021 starts disabled, so the first line is refused and the script
    // stops there: the click on 1001 and the OK never run, and RASTER_ChangeColor stays false.
    EXPECT_FALSE(run("click 1021\nclick 1001\nok\n"));
    const auto errors = mfc::script_errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "line 1: control 1021 is disabled");
    EXPECT_FALSE(item_bool(L"RASTER_ChangeColor"));
}

TEST_F(CustomDialogTest, ChecksFollowTheRuleWhenClicked)
{
    // Order matters here. 1001 switches substitution on so that 1023 can be clicked, and 1005 then
    // disables 1021 to 1023 and the rows. Clicking 1005 again re-enables them: row three (1007)
    // returns because 1023 stayed checked, while row one (1004) stays off.
    EXPECT_TRUE(run("click 1001\nclick 1023\nclick 1005\nshow\nclick 1005\nok\n"));
    const auto all_black = first_state();
    EXPECT_FALSE(control(all_black, 1023).enabled);
    EXPECT_FALSE(control(all_black, 1010).enabled);
    const auto after = last_state(101);
    EXPECT_TRUE(control(after, 1023).enabled);
    EXPECT_TRUE(control(after, 1007).enabled);
    EXPECT_FALSE(control(after, 1004).enabled);
    EXPECT_TRUE(item_bool(L"RASTER_ChangeColor"));
    EXPECT_FALSE(item_bool(L"RASTER_Draw2Black"));
    EXPECT_TRUE(item_bool(L"RASTER_ConvertColor3"));
}

TEST_F(CustomDialogTest, FixedColoursKeepTheStoredConvention)
{
    // Black and White are stored the other way round, Black as 0xFFFFFF and White as 0, while cyan
    // and blue store 0xFFFF00 and 0xFF0000.
    EXPECT_TRUE(
        run("click 1001\nclick 1021\nclick 1022\nselect 1004 black\nselect 1008 White\n"
            "select 1006 cy\nselect 1009 blue\nok\n"));
    EXPECT_EQ(item_long(L"RASTER_RGB_Compare1_IndexColor"), 0xFFFFFF);
    EXPECT_EQ(item_long(L"RASTER_RGB_Swap1_IndexColor"), 0);
    EXPECT_EQ(item_long(L"RASTER_RGB_Compare2_IndexColor"), 0xFFFF00);
    EXPECT_EQ(item_long(L"RASTER_RGB_Swap2_IndexColor"), 0xFF0000);
}

// One answer to the colour picker opened from list 1008, with the key value it must leave and the
// list entry then shown.
struct PickerCase {
    const char* answer;
    long stored;
    const wchar_t* shown;
};

class OtherColors : public CustomDialogTest, public ::testing::WithParamInterface<PickerCase> {};

TEST_P(OtherColors, TakeThePickersColour)
{
    // 255 is red, so list 1008 opens on Red and the picker starts at red's index.
    configure_host(
        "item.RASTER_ChangeColor = bool 1\nitem.RASTER_ConvertColor1 = bool 1\n"
        "item.RASTER_RGB_Swap1_IndexColor = long 255\n");
    // An empty answer gives the picker no reply before the OK.
    EXPECT_TRUE(run(std::string("select 1008 other\n") + GetParam().answer + "ok\n"));
    EXPECT_EQ(item_long(L"RASTER_RGB_Swap1_IndexColor"), GetParam().stored);
    const auto& list = control(last_state(101), 1008);
    ASSERT_GE(list.selection, 0);
    ASSERT_LT(static_cast<std::size_t>(list.selection), list.items.size());
    EXPECT_EQ(list.items[static_cast<std::size_t>(list.selection)], GetParam().shown);
    // The picker opened at red's palette index.
    const auto events = mfc::events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "color: start 1 of 256, 0, 0, device context, no palette");
    // The window's device context taken for the picker went back.
    EXPECT_EQ(win32::live_window_dcs(), 0);
}

// Index 7 returns a list colour and shows Black, stored in the swapped convention. 20 and 11 are
// not list colours and show Other Colors. 3 and 1 give Green and Red, and 0 or no answer keeps the
// stored red.
INSTANTIATE_TEST_SUITE_P(
    Picker, OtherColors,
    ::testing::Values(PickerCase{"color 7\n", 0xFFFFFF, L"Black"}, PickerCase{"color 20\n", 0x003FFF, L"Other Colors"},
                      PickerCase{"color 11\n", 0x7F7FFF, L"Other Colors"}, PickerCase{"color 3\n", 0x00FF00, L"Green"},
                      PickerCase{"color 1\n", 0x0000FF, L"Red"}, PickerCase{"color 0\n", 0x0000FF, L"Red"},
                      PickerCase{"", 0x0000FF, L"Red"}));

TEST_F(CustomDialogTest, APaletteScreenGivesThePickerOnePaletteForTheProcess)
{
    win32::set_palette_screen(true);
    configure_host("item.RASTER_ChangeColor = bool 1\nitem.RASTER_ConvertColor1 = bool 1\n");
    // Collects only the picker's start events, one per opening.
    std::vector<std::string> starts;
    for (int opening = 0; opening < 2; ++opening)
        EXPECT_TRUE(run("select 1008 other\ncolor 7\nok\n"));
    // rfind with position 0 matches only at the start, so this is a prefix test.
    for (const std::string& e : mfc::events())
        if (e.rfind("color: start", 0) == 0)
            starts.push_back(e);
    // Switched back before the assertions; TearDown resets it as well.
    win32::set_palette_screen(false);
    ASSERT_EQ(starts.size(), 2u);
    // Static colours 9 and 246 of the system palette, the cube's ends at 10
    // and 225, the grey ramp 0, 13, ... 255 at 226 to 245.
    const std::string entries =
        " of 256 e9=166,202,240 e10=0,0,0 e225=255,255,255 e226=0,0,0 e227=13,13,13 "
        "e245=255,255,255 e246=255,251,240";
    for (const std::string& e : starts)
        EXPECT_NE(e.find(entries), std::string::npos) << e;
    // The second opening starts at the colour chosen in the first.
    EXPECT_EQ(starts[0].substr(starts[0].find(", palette")), starts[1].substr(starts[1].find(", palette")))
        << "the palette is built once";
}

TEST_F(CustomDialogTest, AStoredPaletteColourShowsAsOtherColors)
{
    // 0x131726 is the picker's palette index 29.
    configure_host(
        "item.RASTER_ChangeColor = bool 1\nitem.RASTER_RGB_Swap2_IndexColor = long 1251110\n"
        "item.RASTER_RGB_Compare2_IndexColor = long 1251110\n");
    // With no clicks, OK writes back what the lists show.
    EXPECT_TRUE(run("ok\n"));
    const auto state = last_state(101);
    // Selection 8 is the Other Colors entry, and the palette colour is stored unchanged.
    EXPECT_EQ(control(state, 1009).selection, 8);
    EXPECT_EQ(item_long(L"RASTER_RGB_Swap2_IndexColor"), 0x131726);
    // A screen colour that is no list colour shows, and is stored as, White.
    EXPECT_EQ(control(state, 1006).selection, 0);
    EXPECT_EQ(item_long(L"RASTER_RGB_Compare2_IndexColor"), 0);
}

TEST_F(CustomDialogTest, PaperConfigSlidersAndEditsFollowEachOther)
{
    configure_host("item.InkDensity_Quality = long 80\n");
    // The last line slides 1046, which is an edit, so the script errors and ends inside Paper
    // Config. Neither dialog reaches OK, and run returns false. Slider 1034 pairs with edit 1036
    // for black, and slider 1045 with edit 1046 for colour, each bounded to -50..50.
    EXPECT_FALSE(
        run("click 1032\n"
            "show\n"          // opened at the stored 80: both at the bound
            "type 1036 60\n"  // clamped to 50
            "type 1046 +7\n"
            "show\n"
            "type 1046 -99\n"  // clamped to -50
            "type 1036 4x\n"   // cut back to 4
            "show\n"
            "type 1046 q\n"     // emptied, value kept
            "type 1036 1234\n"  // 123 becomes 50, then 504 becomes 50
            "show\n"
            "slide 1046 0\n"));
    // The four "show" lines produce states[0] to states[3]; further records may follow them.
    EXPECT_EQ(mfc::script_errors(), (std::vector<std::string>{"line 12: control 1046 is not a slider"}));
    const auto states = mfc::dialog_states();
    ASSERT_GE(states.size(), 4u);
    EXPECT_EQ(control(states[0], 1034).position, 50);
    EXPECT_EQ(control(states[0], 1036).text, L"50");
    EXPECT_EQ(control(states[1], 1034).position, 50);
    EXPECT_EQ(control(states[1], 1036).text, L"50");
    EXPECT_EQ(control(states[1], 1045).position, 7);
    EXPECT_EQ(control(states[1], 1046).text, L"7");  // the slider's repaint rewrote "+7"
    EXPECT_EQ(control(states[2], 1045).position, -50);
    EXPECT_EQ(control(states[2], 1046).text, L"-50");
    EXPECT_EQ(control(states[2], 1034).position, 4);
    EXPECT_EQ(control(states[2], 1036).text, L"4");
    // "q" is refused outright, leaving the edit empty while the slider keeps its -50.
    EXPECT_EQ(control(states[3], 1046).text, L"");
    EXPECT_EQ(control(states[3], 1045).position, -50);
    // "1234" is typed one character at a time and each text is checked: 1, then 12, then 123
    // clamps to 50. The next 4 makes 504, which clamps to 50 again.
    EXPECT_EQ(control(states[3], 1036).text, L"50");
    EXPECT_EQ(control(states[3], 1034).position, 50);
}

TEST_F(CustomDialogTest, PaperConfigOkStoresTheDensitiesAndCancelDoesNot)
{
    // The first Paper Config is cancelled, so only the second one's values reach the keys, and the
    // slide to -70 clamps to -50.
    EXPECT_TRUE(
        run("click 1032\nslide 1034 -70\ntype 1046 12\ncancel\n"
            "click 1032\nslide 1034 -70\ntype 1046 12\nok\nok\n"));
    EXPECT_EQ(item_long(L"InkDensity_Quality"), -50);
    EXPECT_EQ(item_long(L"InkDensity2_Quality"), 12);
    const auto states = mfc::dialog_states();
    // The three records are the two Paper Config closings and Custom Properties' final OK.
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[0].result, IDCANCEL);
    EXPECT_EQ(states[1].result, IDOK);
}

TEST_F(CustomDialogTest, PaperConfigResetsToTheTableDefaults)
{
    configure_host("item.InkDensity_Quality = long 30\nitem.InkDensity2_Quality = long -30\n");
    // 1031 resets both densities in Paper Config. The first OK closes it, and the second closes
    // Custom Properties, which stores the zeros.
    EXPECT_TRUE(run("click 1032\nclick 1031\nok\nok\n"));
    EXPECT_EQ(item_long(L"InkDensity_Quality"), 0);
    EXPECT_EQ(item_long(L"InkDensity2_Quality"), 0);
}

// Expected visibility in Paper Config: label is control 1047, and colour_row covers the six
// controls of the second density.
struct DensityRows {
    const char* config;
    bool label, colour_row;
};

class PaperConfigRows : public CustomDialogTest, public ::testing::WithParamInterface<DensityRows> {};

TEST_P(PaperConfigRows, ShowTheDensitiesThePaperTakes)
{
    configure_host(GetParam().config);
    // The result is not checked; only the recorded Paper Config state, template 133, matters.
    run("click 1032\ncancel\ncancel\n");
    const auto state = last_state(133);
    EXPECT_EQ(control(state, 1047).visible, GetParam().label);
    for (int id : {1045, 1046, 1048, 1049, 1050, 1051})
        EXPECT_EQ(control(state, id).visible, GetParam().colour_row) << id;
    // The first density's slider and edit show in every case.
    EXPECT_TRUE(control(state, 1034).visible);
    EXPECT_TRUE(control(state, 1036).visible);
}

// An empty configuration shows both. PaperKindMode_mk_color 8 hides both, with or without
// resolution 0. res_color_mem.entry 2 keeps the label but hides the row.
INSTANTIATE_TEST_SUITE_P(
    Papers, PaperConfigRows,
    ::testing::Values(DensityRows{"", true, true}, DensityRows{"item.PaperKindMode_mk_color = long 8\n", false, false},
                      DensityRows{"item.PaperKindMode_mk_color = long 8\nres_color_mem.resolution = 0\n", false, false},
                      DensityRows{"res_color_mem.entry = 2\n", true, false}));

TEST_F(CustomDialogTest, HelpOpensTheDialogsTopicAndF1Nothing)
{
    // Two help requests are scripted, yet exactly one call reaches the help system, with command
    // 0.
    EXPECT_FALSE(run("help\nclick 1003\ncancel\n"));
    const auto calls = hcreg::help_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].file, L"drv_velko_RZ61M28K_en.chm");
    EXPECT_EQ(calls[0].topic, L"html/menu02");
    EXPECT_EQ(calls[0].command, 0);
}

// In this dialog 1034 is Export, not the Paper Config slider of the same id. After a Cancel,
// export is refused. After an OK, D:\TMP still names the temporary folder and is refused. The next
// try into D:\out writes velkoRZ61M28K.px_, not other.px_, over "old".
TEST_F(CustomDialogTest, ExportNeedsAnOkAndAFolderOtherThanTheTemporaryOne)
{
    std::filesystem::create_directories(root() + "/out");
    write(L"out\\velkoRZ61M28K.px_", "old");
    EXPECT_FALSE(run("cancel\n"));
    EXPECT_FALSE(run("click 1034\ncancel\n"));
    // Only the refusal raises a box; the first Cancel raises none.
    ASSERT_EQ(win32::message_boxes().size(), 1u);
    EXPECT_EQ(win32::message_boxes()[0].text,
              L"You cannot export until the Custom Properties settings have been set.\n\n"
              L"Push the OK button to close Custom Properties,\nthen re-open Custom Properties to export.");
    EXPECT_TRUE(run("ok\n"));
    win32::clear_message_boxes();
    mfc::clear_events();
    // The folder refusal raises the one box, and the script goes on to a second Export whose save
    // succeeds silently.
    EXPECT_FALSE(run("click 1034\nfile D:\\TMP\\whatever.px_\nclick 1034\nfile D:\\out\\other.px_\ncancel\n"));
    const auto boxes = win32::message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"The selected folder cannot be used for export.");
    EXPECT_EQ(boxes[0].caption, kCaption);
    EXPECT_EQ(file_bytes(root() + "/out/velkoRZ61M28K.px_"), working_file());
    EXPECT_FALSE(std::filesystem::exists(root() + "/out/other.px_"));
    EXPECT_EQ(first_event(),
              "file save: title \"Select Folder\" folder \"c:\\\" name \"velkoRZ61M28K.px_\" "
              "filter \"Advanced Definitions (velkoRZ61M28K.px_)|*.px_||\"");
}

TEST_F(CustomDialogTest, ExportOntoTheWorkingFileUnderAnotherNameIsACopyThatFails)
{
    // E: shows the host folder again, so E:\tmp\ is the temporary folder by another name.
    win32::map_drive(L'E', root());
    EXPECT_TRUE(run("ok\n"));
    const std::string before = working_file();
    // The destination resolves to the working file itself, so the copy fails and the file is left
    // byte for byte as it was.
    EXPECT_FALSE(run("click 1034\nfile E:\\tmp\\x.px_\ncancel\n"));
    // Unmapped before the assertions, so a failing check does not leave E: mapped.
    win32::unmap_drive(L'E');
    const auto boxes = win32::message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"The advanced definitions file could not be copied.");
    EXPECT_EQ(working_file(), before);
}

TEST_F(CustomDialogTest, ExportOntoAFifoIsRefusedWithoutWaiting)
{
    std::filesystem::create_directories(root() + "/out");
    const std::string fifo = root() + "/out/velkoRZ61M28K.px_";
    // A FIFO already sits at the name export writes to. Opening a FIFO for writing blocks until a
    // reader appears.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(run("ok\n"));
    {
        const FifoWatch watch(fifo);
        EXPECT_FALSE(run("click 1034\nfile D:\\out\\any.px_\ncancel\n"));
        EXPECT_FALSE(watch.fired()) << "the export waited on the FIFO";
    }
    const auto boxes = win32::message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"The advanced definitions file could not be copied.");
    struct stat info;
    // lstat examines the FIFO itself; export must leave it a FIFO and not replace it with a
    // regular file.
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// "valid" and "no_quality_paper20" are expanded into canonical text below, and "fifo" makes a FIFO
// at the import path.
struct ImportRefusal {
    const char* name;
    const char* file;      // under the host folder
    const char* contents;  // "" for none written
    const wchar_t* message;
};

class ImportRefusals : public CustomDialogTest, public ::testing::WithParamInterface<ImportRefusal> {};

TEST_P(ImportRefusals, LeaveEverythingAsItWas)
{
    // A first opening leaves the working file in the temporary folder to compare against.
    EXPECT_FALSE(run("cancel\n"));
    const std::string before = working_file();
    std::string contents = GetParam().contents;
    if (contents == "valid")
        contents = canonical_text(default_value);
    else if (contents == "no_quality_paper20") {
        contents = canonical_text(default_value);
        // rfind finds paper20 of the dpiQuality section, the last block written. 9 is the length
        // of "<paper20>", so the block opens as paper02 but still closes with </paper20>.
        contents.replace(contents.rfind("<paper20>"), 9, "<paper02>");
    }
    const std::wstring file(GetParam().file, GetParam().file + std::strlen(GetParam().file));
    // Watched in every case, though only the fifo case creates it.
    const std::string fifo = root() + "/in/velkoRZ61M28K.px_";
    if (contents == "fifo") {
        std::filesystem::create_directories(root() + "/in");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    } else if (!contents.empty()) {
        write(file, contents);
    }
    // Drops the boxes from the first opening so that the refusal is the only one counted.
    win32::clear_message_boxes();
    {
        const FifoWatch watch(fifo);
        EXPECT_FALSE(run(std::string("click 1033\nfile D:\\") + GetParam().file + "\ncancel\n"));
        EXPECT_FALSE(watch.fired()) << "the import waited on the FIFO";
    }
    ASSERT_EQ(win32::message_boxes().size(), 1u);
    EXPECT_EQ(win32::message_boxes()[0].text, GetParam().message);
    EXPECT_EQ(working_file(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ImportRefusals,
    ::testing::Values(ImportRefusal{"working_file", "tmp\\velkoRZ61M28K.px_", "",
                                    L"You cannot import the selected file."},
                      ImportRefusal{"other_name", "in\\other.px_", "valid", L"You cannot import this kind of file."},
                      ImportRefusal{"incorrect", "in\\velkoRZ61M28K.px_", "no_quality_paper20",
                                    L"Contents of the selected file are incorrect."},
                      ImportRefusal{"fifo", "in\\velkoRZ61M28K.px_", "fifo", L"The selected file cannot be read."}),
    [](const ::testing::TestParamInfo<ImportRefusal>& info) { return info.param.name; });

// Block 1 is paper 01's dpiQuality block and element 0 is its gamma, so the import differs from
// the defaults in that one value.
int imported_value(int block, int element) { return block == 1 && element == 0 ? 0 : default_value(block, element); }

TEST_F(CustomDialogTest, ImportReplacesTheWorkingFileAndReloadsThePaper)
{
    const std::string imported = canonical_text(imported_value);
    write(L"in\\velkoRZ61M28K.px_", imported);
    EXPECT_FALSE(run("click 1033\nfile D:\\in\\velkoRZ61M28K.px_\nshow\ncancel\n"));
    EXPECT_TRUE(win32::message_boxes().empty());
    EXPECT_EQ(working_file(), imported);
    // The reopened dialog shows the imported gamma as selection 0 of 1012, while the key read
    // after Cancel is 1.
    EXPECT_EQ(control(first_state(), 1012).selection, 0);
    EXPECT_EQ(item_long(L"GammaMode_Quality"), 1);
    // 61 is the length of the expected literal, so only the dialog's title is compared.
    EXPECT_EQ(first_event().substr(0, 61), "file open: title \"Select Advanced Definitions File to Import\"");
}

}  // namespace
