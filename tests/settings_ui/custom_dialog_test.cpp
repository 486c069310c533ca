// The Custom Properties dialog end to end through CustomConfigure: the
// working file at opening, OK, Cancel and Escape, the keys of both
// resolutions, missing items, the device kind, and no temporary folder.
#include "dialog_fixture.h"
#include "fifo_watch.h"

#include <afxwin.h>
#include <settings_tables.h>
#include <sys/stat.h>
#include <win32_host.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Drives the Custom Properties dialog end to end with scripted runs: opening, OK, Cancel, Escape,
// import. It checks the working file, the host's items and the message boxes collected by the
// win32 host. Each test first shapes the input with write_working_file, configure_host, fault
// injectors or environment changes, then calls run and inspects working_file(), the item_*
// readers, and first_state() or last_state(id). Fault injectors are counted and arm before run, so
// they hit the first matching file operation, which is usually the opening save. Small text
// helpers locate a paper block inside a section of the XML-like working file to build and compare
// edited files.
const wchar_t kCaption[] = L"Custom Properties Error";
const wchar_t kDefaultsNotSaved[] = L"The definition file could not be saved.\nDefaults will be used.";
const wchar_t kUnreadable[] = L"The definition file cannot be read.\nDefaults will be used.";

TEST_F(CustomDialogTest, MissingFileIsWrittenWithTheDefaultsWithoutAMessage)
{
    EXPECT_FALSE(run("cancel\n"));
    EXPECT_TRUE(win32::message_boxes().empty());
    EXPECT_EQ(working_file(), canonical_text(default_value));
    // The canonical defaults are 10563 bytes, well below the 40960-byte limit that the size cases
    // pad up to.
    EXPECT_EQ(working_file().size(), 10563u);
}

TEST_F(CustomDialogTest, InvalidFileIsReportedOnceAndReplaced)
{
    write_working_file("<velko><dpiSpeed></dpiSpeed></velko>\n");
    EXPECT_FALSE(run("cancel\n"));
    const auto boxes = win32::message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, kCaption);
    EXPECT_EQ(boxes[0].text, L"The contents of the definition file are incorrect.\nDefaults will be used.");
    EXPECT_EQ(boxes[0].type, MB_ICONERROR | MB_OK);
    EXPECT_EQ(working_file(), canonical_text(default_value));
}

TEST_F(CustomDialogTest, OversizedFileIsInvalid)
{
    // 10563 bytes of valid text plus 40960 spaces comes to 51523 bytes, past the limit, so
    // otherwise valid content is still reported as incorrect.
    write_working_file(canonical_text(default_value) + std::string(40960, ' '));
    run("cancel\n");
    EXPECT_EQ(win32::message_boxes().size(), 1u);
    EXPECT_EQ(working_file(), canonical_text(default_value));
}

// Working files of the text buffer's size and either side of it: a valid
// text read whole, or one too large taken as incorrect.
struct OpeningSize {
    const char* name;
    // Total size of the working file after padding the defaults with spaces. It must not be
    // smaller than the defaults, because the padding is bytes minus that size.
    std::size_t bytes;
    bool valid;
};

class OpeningSizes : public CustomDialogTest, public ::testing::WithParamInterface<OpeningSize> {};

TEST_P(OpeningSizes, OnlyATextWithRoomForItsTerminatorIsRead)
{
    const std::string defaults = canonical_text(default_value);
    // For one_short, 40959 - 10563 = 30396 spaces are appended to the defaults.
    const std::string text = defaults + std::string(GetParam().bytes - defaults.size(), ' ');
    write_working_file(text);
    EXPECT_FALSE(run("cancel\n"));
    const auto boxes = win32::message_boxes();
    // Only 40959 bytes leave room for a terminator in a 40960-byte buffer. At exactly 40960 or
    // above, the file is rejected and rewritten with the defaults.
    if (GetParam().valid) {
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(working_file(), text);
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, L"The contents of the definition file are incorrect.\nDefaults will be used.");
        EXPECT_EQ(working_file(), defaults);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, OpeningSizes,
                         ::testing::Values(OpeningSize{"one_short", 40959, true},
                                           OpeningSize{"exactly_the_buffer", 40960, false},
                                           OpeningSize{"one_over", 40961, false}),
                         [](const ::testing::TestParamInfo<OpeningSize>& info) { return info.param.name; });

// Something other than a file under the working file's name at opening:
// said once, never waited on, and replaced by the defaults where a rename
// can replace it.
TEST_F(CustomDialogTest, AFifoUnderTheWorkingFilesNameIsReportedAndReplaced)
{
    // A reader opening a FIFO with no writer would block, so the dialog must not open it as a
    // plain file.
    ASSERT_EQ(mkfifo(temp_file("velkoRZ61M28K.px_").c_str(), 0600), 0);
    {
        // The watch covers only the run and ends before the message boxes are inspected.
        const FifoWatch watch(temp_file("velkoRZ61M28K.px_"));
        EXPECT_FALSE(run("cancel\n"));
        EXPECT_FALSE(watch.fired()) << "the dialog waited on the FIFO";
    }
    const auto boxes = win32::message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kUnreadable);
    EXPECT_EQ(boxes[0].caption, kCaption);
    // symlink_status looks at the path itself, so this proves the FIFO was replaced by a regular
    // file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(temp_file("velkoRZ61M28K.px_"))));
    EXPECT_EQ(working_file(), canonical_text(default_value));
}

TEST_F(CustomDialogTest, AFolderUnderTheWorkingFilesNameIsReportedAndLeft)
{
    fs::create_directory(temp_file("velkoRZ61M28K.px_"));
    // OK still returns true although every save fails. The three boxes come from the unreadable
    // folder at opening, the failed opening save, and the failed save on OK.
    EXPECT_TRUE(run("ok\n"));
    const auto boxes = win32::message_boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, kUnreadable);
    EXPECT_EQ(boxes[1].text, kDefaultsNotSaved);
    EXPECT_EQ(boxes[2].text, L"The paper settings could not be saved.");
    EXPECT_TRUE(fs::is_directory(temp_file("velkoRZ61M28K.px_")));
}

// A working file that cannot be written at opening: the dialog still opens
// with the defaults, says so once, and leaves what was there.
struct OpeningSaveFault {
    const char* name;
    const char* file;  // the working file before opening; null: none
    // Arms a single fault before run, so it hits the opening save's write, flush or rename.
    void (*inject)();
};

class FailedOpeningSave : public CustomDialogTest, public ::testing::WithParamInterface<OpeningSaveFault> {};

TEST_P(FailedOpeningSave, IsReportedAndTheDefaultsAreUsed)
{
    const OpeningSaveFault& c = GetParam();
    if (c.file)
        write_working_file(c.file);
    // The fault must be armed after the file is written, or that write would consume it.
    c.inject();
    EXPECT_TRUE(run("ok\n"));
    const auto boxes = win32::message_boxes();
    // An existing invalid file first gets the incorrect-contents box, then the save failure. A
    // missing file gives only the save failure.
    ASSERT_EQ(boxes.size(), c.file ? 2u : 1u);
    EXPECT_EQ(boxes.back().text, kDefaultsNotSaved);
    EXPECT_EQ(boxes.back().caption, kCaption);
    EXPECT_EQ(boxes.back().type, MB_ICONERROR | MB_OK);
    // OK then writes the defaults the dialog showed.
    EXPECT_EQ(working_file(), canonical_text(default_value));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailedOpeningSave,
    ::testing::Values(OpeningSaveFault{"missing_write", nullptr, [] { win32::fail_file_writes(1); }},
                      OpeningSaveFault{"missing_flush", nullptr, [] { win32::fail_file_flushes(1); }},
                      OpeningSaveFault{"missing_rename", nullptr, [] { win32::fail_file_moves(1); }},
                      OpeningSaveFault{"invalid_rename", "<velko></velko>\n", [] { win32::fail_file_moves(1); }}),
    [](const ::testing::TestParamInfo<OpeningSaveFault>& info) { return info.param.name; });

TEST_F(CustomDialogTest, AFailedOpeningSaveLeavesTheInvalidFileForTheNextOpening)
{
    write_working_file("<velko></velko>\n");
    // The failed rename stops the defaults from replacing the invalid file.
    win32::fail_file_moves(1);
    EXPECT_FALSE(run("cancel\n"));
    EXPECT_EQ(working_file(), "<velko></velko>\n");
    // The tmp folder holds only the working file, so the failed save leaves no temporary file
    // behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(root() + "/tmp"), fs::directory_iterator()), 1);
    win32::clear_message_boxes();
    // The fault is spent, so the second opening reports the invalid file again and this time
    // replaces it.
    EXPECT_FALSE(run("cancel\n"));
    ASSERT_EQ(win32::message_boxes().size(), 1u);
    EXPECT_EQ(working_file(), canonical_text(default_value));
}

// The defaults except block 5, element 0, which is 0. This is the canonical form of the next
// test's edit, where paper 03's gamma at 600 dpi becomes 0.
int spread_value(int block, int element) { return block == 5 && element == 0 ? 0 : default_value(block, element); }

TEST_F(CustomDialogTest, ValidFileIsLeftAloneUntilOkWritesItBackCanonical)
{
    // Paper 03 at 600 dpi (block 5): gamma 0, elements spread and reordered.
    std::string text = canonical_text(default_value);
    const std::string canonical_block = "<gamma>1</gamma><bothway>1</bothway><inkdensity>0</inkdensity>";
    // Searching from the dpiQuality tag finds paper 03 of the 600-dpi section, not the one in
    // dpiSpeed.
    const std::size_t paper03 = text.find("<paper03>", text.find("<dpiQuality>"));
    const std::size_t at = text.find(canonical_block, paper03);
    // The replacement keeps the same three elements but with new whitespace, reversed order and
    // gamma 0, so the file stays valid without being canonical.
    text.replace(at, canonical_block.size(), "\n <inkdensity>0</inkdensity>\n<bothway>1</bothway>  <gamma>0</gamma>\n");
    write_working_file(text);

    EXPECT_FALSE(run("cancel\n"));
    // Cancel leaves a valid non-canonical file byte for byte; only OK writes it back in canonical
    // form.
    EXPECT_EQ(working_file(), text);
    EXPECT_TRUE(run("ok\n"));
    EXPECT_EQ(working_file(), canonical_text(spread_value));
    EXPECT_TRUE(win32::message_boxes().empty());
}

struct Ending {
    const char* name;
    const char* script;
    bool result;
};

class DialogEndings : public CustomDialogTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(DialogEndings, OnlyOkChangesTheItems)
{
    const std::string before = all_items();
    // Clicking 1001 turns RASTER_ChangeColor on before each ending, so the item reads true exactly
    // when the ending commits.
    const bool ok = run(std::string("click 1001\nclick 1028\n") + GetParam().script);
    EXPECT_EQ(ok, GetParam().result);
    EXPECT_EQ(item_bool(L"RASTER_ChangeColor"), GetParam().result);
    if (!GetParam().result) {
        EXPECT_EQ(all_items(), before);
    }
    // An empty script still ends the dialog as a cancel, with no step reported as an error.
    EXPECT_EQ(mfc::script_errors().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Endings, DialogEndings,
                         ::testing::Values(Ending{"ok", "ok\n", true}, Ending{"enter", "enter\n", true},
                                           Ending{"cancel", "cancel\n", false}, Ending{"escape", "escape\n", false},
                                           Ending{"close", "close\n", false}, Ending{"script_ends", "", false}),
                         [](const ::testing::TestParamInfo<Ending>& info) { return info.param.name; });

TEST_F(CustomDialogTest, OkAt600DpiWritesQualityFromTheDialogAndSpeedFromTheBlock)
{
    // Paper 04 (index 3): its 300-dpi block says gamma 0, vacuum 3.
    std::string text = canonical_text(default_value);
    const std::size_t speed04 = text.find("<paper04>");
    // 16 and 18 are the lengths of the gamma and vacuum elements being replaced. The search starts
    // at the first paper04, which is in the 300-dpi section.
    text.replace(text.find("<gamma>1</gamma>", speed04), 16, "<gamma>0</gamma>");
    text.replace(text.find("<vacuum>0</vacuum>", speed04), 18, "<vacuum>3</vacuum>");
    write_working_file(text);
    configure_host("item.InkDensity_Quality = long 7\nitem.VacuumIndex_Quality = long 9\n");

    // "#3" selects paper index 3 and "1.8" the gamma list's first entry, index 0.
    EXPECT_TRUE(run("select 1002 #3\nselect 1012 1.8\nok\n"));
    EXPECT_EQ(item_long(L"PaperKindMode_mk_color"), 3);
    EXPECT_EQ(item_long(L"GammaMode_Quality"), 0);
    EXPECT_EQ(item_long(L"GammaMode_Speed"), 0);
    EXPECT_EQ(item_long(L"VacuumIndex_Speed"), 3);
    // The paper change loaded paper 04's 600-dpi block, replacing the keys' 7 and 9.
    EXPECT_EQ(item_long(L"InkDensity_Quality"), 0);
    EXPECT_EQ(item_long(L"VacuumIndex_Quality"), 0);
    // Paper 01 keeps the keys' values it was opened with in its block.
    const std::string after = working_file();
    const std::size_t quality01 = after.find("<paper01>", after.find("<dpiQuality>"));
    // 26 is the length of "<inkdensity>7</inkdensity>". Paper 01 at 600 dpi took the Quality keys'
    // 7 at opening and keeps it when the paper changes away.
    EXPECT_EQ(after.substr(after.find("<inkdensity>", quality01), 26), "<inkdensity>7</inkdensity>");
}

TEST_F(CustomDialogTest, OkAt300DpiWritesSpeedFromTheDialogAndQualityFromTheBlock)
{
    // Resolution 0 opens at 300 dpi, so the dialog edits the Speed values.
    configure_host("res_color_mem.resolution = 0\nitem.PageDryingTime_Speed = long 5\n");
    EXPECT_TRUE(run("select 1002 \"Translucent Film <\"\nok\n"));
    EXPECT_EQ(item_long(L"PaperKindMode_mk_color"), 7);
    // Selecting Translucent Film loads its blocks, so the key's 5 is replaced in both resolutions.
    EXPECT_EQ(item_long(L"PageDryingTime_Speed"), 40);
    EXPECT_EQ(item_long(L"PageDryingTime_Quality"), 40);
    const auto state = last_state(101);
    EXPECT_EQ(control(state, 1031).text, L"Quality Selection: Fast");
}

TEST_F(CustomDialogTest, OpeningShowsTheKeysNotTheFile)
{
    configure_host("item.GammaMode_Quality = long 0\nitem.BothSideProcess_Quality = long 2\n");
    EXPECT_FALSE(run("show\ncancel\n"));
    const auto state = last_state(101);
    // The key's gamma 0 shows as the list's first entry, not the file's value.
    EXPECT_EQ(control(state, 1012).selection, 0);
    EXPECT_EQ(control(state, 1028).check, 0);
    EXPECT_EQ(control(state, 1031).text, L"Quality Selection: High");
    EXPECT_EQ(control(state, 1002).items.size(), 12u);
}

TEST_F(CustomDialogTest, AMonochromeDeviceOffersEightPapersAndItsOwnKeys)
{
    // Entry 2 makes a monochrome device, which reads and writes only the mk_mono key. The colour
    // key's 9 is ignored and left as it was.
    configure_host(
        "res_color_mem.entry = 2\nitem.PaperKindMode_mk_mono = long 4\nitem.PaperKindMode_mk_color = long 9\n");
    EXPECT_TRUE(run("show\nselect 1002 #2\nok\n"));
    const auto state = first_state();
    EXPECT_EQ(control(state, 1002).items.size(), 8u);
    // first_state is the dialog as it opened, showing paper index 4 from the mono key.
    EXPECT_EQ(control(state, 1002).selection, 4);
    // Monochrome paper 5 fixes the colour mode; paper 3 lets the user choose.
    EXPECT_FALSE(control(state, 1011).enabled);
    EXPECT_TRUE(control(state, 1011).items.empty());
    // After "#2" is selected, the colour-mode list offers its two entries.
    EXPECT_EQ(control(last_state(101), 1011).items, (std::vector<std::wstring>{L"GIS", L"Standard"}));
    EXPECT_EQ(item_long(L"PaperKindMode_mk_mono"), 2);
    EXPECT_EQ(item_long(L"PaperKindMode_mk_color"), 9);
}

// A stored paper index outside the device's list, which the device
// prints as its first paper.
struct StrayPaper {
    const char* name;
    const char* config;
    const wchar_t* key;
    bool colour_row;  // Paper Config shows the colour density of paper 01
};

class PaperOutsideTheList : public CustomDialogTest, public ::testing::WithParamInterface<StrayPaper> {};

TEST_P(PaperOutsideTheList, IsShownAndKeptAsTheFirstPaper)
{
    configure_host(GetParam().config);
    // Clicking 1032 opens Paper Config (template 133). The first ok closes it and the second
    // closes the main dialog.
    EXPECT_TRUE(run("show\nclick 1032\nok\nok\n"));
    const auto state = first_state();
    EXPECT_EQ(control(state, 1002).selection, 0);
    // Paper 01 lets the user choose the colour mode on both device kinds.
    EXPECT_TRUE(control(state, 1011).enabled);
    EXPECT_EQ(control(state, 1011).items.size(), 2u);
    EXPECT_EQ(control(last_state(133), 1045).visible, GetParam().colour_row);
    EXPECT_TRUE(control(last_state(133), 1047).visible);
    // OK writes back the first paper's index 0 in place of the stray value.
    EXPECT_EQ(item_long(GetParam().key), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Indexes, PaperOutsideTheList,
    ::testing::Values(
        StrayPaper{"colour_28_at_300dpi", "res_color_mem.resolution = 0\nitem.PaperKindMode_mk_color = long 28\n",
                   L"PaperKindMode_mk_color", true},
        StrayPaper{"colour_12", "item.PaperKindMode_mk_color = long 12\n", L"PaperKindMode_mk_color", true},
        StrayPaper{"colour_negative", "item.PaperKindMode_mk_color = long -3\n", L"PaperKindMode_mk_color", true},
        StrayPaper{"mono_8", "res_color_mem.entry = 2\nitem.PaperKindMode_mk_mono = long 8\n", L"PaperKindMode_mk_mono",
                   false}),
    [](const ::testing::TestParamInfo<StrayPaper>& info) { return info.param.name; });

struct PaperMode {
    int paper;
    bool enabled;
};

class ColourModeList : public CustomDialogTest, public ::testing::WithParamInterface<PaperMode> {};

TEST_P(ColourModeList, FollowsThePrintModeRowOfThePaper)
{
    // ColorCorrectMode 1 must survive OK whether the paper enables the list or not.
    configure_host("item.ColorCorrectMode = long 1\n");
    EXPECT_TRUE(run("select 1002 #" + std::to_string(GetParam().paper) + "\nok\n"));
    const auto& list = control(last_state(101), 1011);
    EXPECT_EQ(list.enabled, GetParam().enabled);
    // A paper that fixes the colour mode empties and disables the list instead of showing a
    // choice.
    EXPECT_EQ(list.items.size(), GetParam().enabled ? 2u : 0u);
    if (GetParam().enabled) {
        EXPECT_EQ(list.selection, 1);
    }
    EXPECT_EQ(item_long(L"ColorCorrectMode"), 1);
}

INSTANTIATE_TEST_SUITE_P(ColourPapers, ColourModeList,
                         ::testing::Values(PaperMode{0, true}, PaperMode{1, false}, PaperMode{3, false},
                                           PaperMode{5, true}, PaperMode{7, false}, PaperMode{11, true}));

// Rebuilds the plotter's custom configuration from every item except the named one and installs it
// in place of the old.
void remove_item(const HT_Plotter_Definition& def, const wchar_t* name)
{
    HT_Smart_Pointer<HT_Plotter_Configuration> config = def.get_plotter_configuration();
    HT_Smart_Pointer<HT_Custom_Configurations> old = config->get_custom_configuration();
    HT_Custom_Configurations fresh;
    for (int i = 0; i < old->get_item_count(); ++i)
        if (old->get_item(i)->get_name().str() != name)
            fresh.add_item(old->get_item(i).get());
    config->set_custom_configuration(&fresh);
}

TEST_F(CustomDialogTest, AMissingItemIsNeitherCreatedNorMissed)
{
    remove_item(*host.definition(), L"InkDensity_Quality");
    remove_item(*host.definition(), L"RASTER_RGB_Compare2_IndexColor");
    // The script touches the controls of both removed items: the 1022 row, and the density slider
    // 1034 moved to 20 in Paper Config.
    EXPECT_TRUE(run("click 1001\nclick 1022\nshow\nclick 1032\nslide 1034 20\nok\nok\n"));
    EXPECT_FALSE(has_item(L"InkDensity_Quality"));
    EXPECT_FALSE(has_item(L"RASTER_RGB_Compare2_IndexColor"));
    // The row's convert flag is still saved although its colour item is missing.
    EXPECT_TRUE(item_bool(L"RASTER_ConvertColor2"));
    // The row without its item is enabled by the rule, but empty.
    const auto list = control(first_state(), 1006);
    EXPECT_TRUE(list.enabled);
    EXPECT_TRUE(list.items.empty());
    // The slider's 20 still reaches the working file through the paper block.
    EXPECT_NE(working_file().find("<inkdensity>20</inkdensity>"), std::string::npos);
}

TEST_F(CustomDialogTest, ValuesWithoutAControlGoBackOnlyWhenTheyWereRead)
{
    // Device_ID has its capability; Color4Mode's capability is taken away.
    HT_Smart_Pointer<HT_Plotter_Capabilities> caps = host.definition()->get_plotter_capabilities();
    HT_Smart_Pointer<HT_Custom_Capabilities> old = caps->get_custom_capabilities();
    HT_Custom_Capabilities fresh;
    for (int i = 0; i < old->get_capability_count(); ++i)
        if (old->get_capability(i)->get_name().str() != std::wstring(L"Color4Mode"))
            fresh.add_capability(old->get_capability(i).get());
    caps->set_custom_capabilities(&fresh);
    // Both keys are set away from what the dialog would write. Device_ID is read through its
    // capability; Color4Mode has none and is not read.
    configure_host("item.Device_ID = long 2\nitem.Color4Mode = long 1\n");
    EXPECT_TRUE(run("ok\n"));
    EXPECT_EQ(item_long(L"Device_ID"), 2);
    EXPECT_EQ(item_long(L"Color4Mode"), 1);
}

TEST_F(CustomDialogTest, AValueOfAnotherKindIsNotReadAndStaysAsItWas)
{
    // Each key holds a bool where a long is read. None of them is taken in, and OK leaves all
    // three as bool true.
    configure_host("item.Device_ID = bool 1\nitem.CartrigeOpt = bool 1\nitem.Color4Mode = bool 1\n");
    EXPECT_TRUE(run("ok\n"));
    EXPECT_TRUE(item_bool(L"Device_ID"));
    EXPECT_TRUE(item_bool(L"CartrigeOpt"));
    EXPECT_TRUE(item_bool(L"Color4Mode"));
}

// Ways the temporary folder can be unusable: the length of a TMP path
// (the working file's path would not fit its 1024 characters; GetTempPathW's
// 2048 are too few), or 0 for none at all (only a shared fallback folder).
struct NoTemporaryFolder {
    const char* name;
    // Total length of the TMP path, padded with 'a', or 0 to leave TMP unset.
    std::size_t tmp_length;
};

class WithoutATemporaryFolder : public CustomDialogTest, public ::testing::WithParamInterface<NoTemporaryFolder> {
protected:
    void SetUp() override
    {
        CustomDialogTest::SetUp();
        // TEMP is saved for TearDown and removed, so only TMP or the fallback decides the
        // temporary folder.
        const char* temp = std::getenv("TEMP");
        saved_temp = temp ? temp : "";
        unsetenv("TEMP");
        if (GetParam().tmp_length) {
            const std::string tmp = root() + "/tmp/";
            // The path is padded to exactly tmp_length characters: 1100 is past the 1024 limit and
            // 3000 past GetTempPathW's 2048.
            setenv("TMP", (tmp + std::string(GetParam().tmp_length - tmp.size(), 'a')).c_str(), 1);
        } else {
            unsetenv("TMP");
            fs::create_directories(root() + "/shared");
            // With every permission bit set, anyone may write to the fallback folder the host is
            // pointed at.
            fs::permissions(root() + "/shared", fs::perms::all);
            win32::set_private_temp_base(root() + "/shared");
        }
        // An empty path names the current folder; the ".new" file there is
        // what a fresh copy of the working file beside it would be called.
        fs::create_directories(root() + "/cwd");
        std::ofstream(root() + "/cwd/.new") << "mine";
        saved_cwd = fs::current_path();
        // Any file written to an empty temporary path would land in this folder beside the ".new"
        // marker.
        fs::current_path(root() + "/cwd");
    }
    void TearDown() override
    {
        // The working directory is restored before the fixture's own teardown runs.
        fs::current_path(saved_cwd);
        win32::set_private_temp_base("");
        if (!saved_temp.empty())
            setenv("TEMP", saved_temp.c_str(), 1);
        CustomDialogTest::TearDown();
    }
    std::string saved_temp;
    fs::path saved_cwd;
};

TEST_P(WithoutATemporaryFolder, OpeningOkAndImportSayTheyFailedAndWriteNothing)
{
    write(L"in\\velkoRZ61M28K.px_", canonical_text(default_value));
    EXPECT_TRUE(run("ok\n"));
    // Clicking 1033 starts the import and "file" answers its file dialog; cancel then closes the
    // main dialog.
    EXPECT_FALSE(run("click 1033\nfile D:\\in\\velkoRZ61M28K.px_\ncancel\n"));
    const auto boxes = win32::message_boxes();
    // The first run gives the opening-save and OK-save failures. The second gives the opening-save
    // failure again, then the import's copy failure.
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].text, kDefaultsNotSaved);
    EXPECT_EQ(boxes[1].text, L"The paper settings could not be saved.");
    EXPECT_EQ(boxes[2].text, kDefaultsNotSaved);
    EXPECT_EQ(boxes[3].text, L"The advanced definitions file could not be copied.");
    // The marker keeps its contents, the folder holds nothing else, and tmp stays empty, so no run
    // wrote anywhere.
    EXPECT_EQ(file_bytes(root() + "/cwd/.new"), "mine");
    EXPECT_EQ(std::distance(fs::directory_iterator(root() + "/cwd"), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::is_empty(root() + "/tmp"));
}

INSTANTIATE_TEST_SUITE_P(Folders, WithoutATemporaryFolder,
                         ::testing::Values(NoTemporaryFolder{"path_too_long", 1100},
                                           NoTemporaryFolder{"buffer_too_small", 3000}, NoTemporaryFolder{"none", 0}),
                         [](const ::testing::TestParamInfo<NoTemporaryFolder>& info) { return info.param.name; });

TEST_F(CustomDialogTest, AFailedRewriteKeepsTheOldFileAndSaysSo)
{
    // The first run creates the working file from the defaults.
    EXPECT_FALSE(run("cancel\n"));
    const std::string before = working_file();
    win32::clear_message_boxes();
    // The single rename fault is armed after the first run, so it hits OK's save.
    win32::fail_file_moves(1);
    EXPECT_TRUE(run("select 1012 1.8\nok\n"));
    EXPECT_EQ(working_file(), before);
    const auto boxes = win32::message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"The paper settings could not be saved.");
    EXPECT_EQ(boxes[0].caption, kCaption);
    // The items still take the dialog's gamma even though the file keeps its old text.
    EXPECT_EQ(item_long(L"GammaMode_Quality"), 0);
}

TEST_F(CustomDialogTest, ALinkPlantedInASharedTemporaryFolderIsNotFollowed)
{
    // Anyone may write to the folder; the link has the name the working
    // file's temporary once had.
    fs::permissions(root() + "/tmp", fs::perms::all);
    std::ofstream(root() + "/victim") << "victim";
    // The link sits where the temporary file would be written, pointing at a file outside the
    // folder.
    fs::create_symlink(root() + "/victim", temp_file("velkoRZ61M28K.px_.new"));
    EXPECT_TRUE(run("select 1012 1.8\nok\n"));
    EXPECT_TRUE(win32::message_boxes().empty());
    // The victim is untouched and the working file is a regular file, not the link. The tmp folder
    // holds just the working file and the planted link.
    EXPECT_EQ(file_bytes(root() + "/victim"), "victim");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(temp_file("velkoRZ61M28K.px_"))));
    EXPECT_EQ(working_file().substr(0, 35), "<velko>\n  <dpiSpeed>\n    <paper01>\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(root() + "/tmp"), fs::directory_iterator()), 2);
}

TEST_F(CustomDialogTest, AShortWriteNeverLeavesAHalfFile)
{
    EXPECT_FALSE(run("cancel\n"));
    const std::string before = working_file();
    // Every file write is cut to 100 bytes, so OK's rewrite cannot complete.
    win32::set_file_write_limit(100);
    EXPECT_TRUE(run("select 1012 1.8\nok\n"));
    EXPECT_EQ(working_file(), before);
    const auto boxes = win32::message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"The paper settings could not be saved.");
}

TEST_F(CustomDialogTest, TheHostKeepsItsWindowAndItsReference)
{
    // Casting to const void* gives the address of the most-derived object, which is the key
    // ref_count is looked up by.
    const void* self = dynamic_cast<const void*>(host.definition().get());
    const long before = SPMP()->ref_count(self);
    EXPECT_TRUE(run("ok\n"));
    EXPECT_TRUE(mfc::is_window(window));
    // The host's window is still valid, and no permanent CWnd stays attached to it after the
    // dialog closes.
    EXPECT_EQ(CWnd::FromHandlePermanent(window), nullptr);
    EXPECT_EQ(SPMP()->ref_count(self), before);
    EXPECT_TRUE(host.definition()->Custom_Config_UI_Available());
}

TEST_F(CustomDialogTest, ChoosingTheSamePaperAgainKeepsTheValuesOnScreen)
{
    // Paper 01 at 600 dpi, edited: gamma 1.8, one-way printing, black
    // density 20; then chosen again from the list.
    EXPECT_TRUE(
        run("select 1012 1.8\nclick 1028\nclick 1032\nslide 1034 20\nok\n"
            "select 1002 \"Standard Bond\"\nshow\nclick 1032\nok\nok\n"));
    const auto state = last_state(101);
    EXPECT_EQ(control(state, 1012).selection, 0);  // "1.8"
    EXPECT_EQ(control(state, 1028).check, 0);
    EXPECT_EQ(control(last_state(133), 1036).text, L"20");
    // Choosing the same paper keeps the edited values rather than reloading the block.
    EXPECT_EQ(item_long(L"GammaMode_Quality"), 0);
    EXPECT_EQ(item_long(L"BothSideProcess_Quality"), 0);
    EXPECT_EQ(item_long(L"InkDensity_Quality"), 20);
    EXPECT_NE(working_file().find("<gamma>0</gamma><bothway>0</bothway><inkdensity>20</inkdensity>"),
              std::string::npos);
}

// Values outside what the dialog's controls offer: the file sets no range,
// so they are never a reason to replace the user's working file.
struct Setting {
    const char* element;
    const char* value;    // as it stands in the file
    const char* written;  // as a rewrite puts it
};

struct StrayValues {
    const char* name;
    int paper;  // NN
    const char* section;
    std::vector<Setting> settings;
};

// Makes gtest name a failing case by its name instead of dumping its bytes.
void PrintTo(const StrayValues& c, std::ostream* os) { *os << c.name; }

// Where paper NN of a section stands in a text, from its open tag up to its
// close tag; npos when it is not there.
std::pair<std::size_t, std::size_t> paper_span(const std::string& text, int nn, const std::string& section)
{
    // Builds a tag such as "paper05>" for 5 or "paper13>" for 13, with the angle bracket prepended
    // by each search.
    const std::string tag = std::string("paper") + (nn < 10 ? "0" : "") + std::to_string(nn) + ">";
    // The search starts at the section's open tag, so the same paper in another section is
    // skipped. A missing section gives npos, and the search from npos finds nothing.
    const std::size_t from = text.find("<" + tag, text.find("<" + section + ">"));
    const std::size_t to = text.find("</" + tag, from);
    if (from == std::string::npos || to == std::string::npos)
        return {std::string::npos, 0};
    // The span covers the open tag and the block's contents but stops before the close tag.
    return {from, to - from};
}

std::string paper_block(const std::string& text, int nn, const std::string& section)
{
    const auto span = paper_span(text, nn, section);
    return span.first == std::string::npos ? "" : text.substr(span.first, span.second);
}

// Replaces the text between each element's open tag and the next '<': for example,
// "<gamma>1</gamma>" with value "5" becomes "<gamma>5</gamma>". The paper must exist in the
// section, or substr throws. With written set, the written form of each value is used.
std::string with_settings(std::string text, int nn, const std::string& section, const std::vector<Setting>& settings,
                          bool written = false)
{
    const auto span = paper_span(text, nn, section);
    std::string block = text.substr(span.first, span.second);
    for (const Setting& s : settings) {
        const std::string open = std::string("<") + s.element + ">";
        const std::size_t at = block.find(open) + open.size();
        block.replace(at, block.find('<', at) - at, written ? s.written : s.value);
    }
    return text.replace(span.first, span.second, block);
}

class ValuesOutsideTheControls : public CustomDialogTest, public ::testing::WithParamInterface<StrayValues> {};

TEST_P(ValuesOutsideTheControls, StayInTheFileOnOpeningCancelOkAndImport)
{
    const StrayValues& c = GetParam();
    const std::string text = with_settings(canonical_text(default_value), c.paper, c.section, c.settings);
    write_working_file(text);

    // Opening with out-of-range values shows no box and keeps the file as it is.
    EXPECT_FALSE(run("cancel\n"));
    EXPECT_TRUE(win32::message_boxes().empty());
    EXPECT_EQ(working_file(), text);

    // None of these is the paper in use at 600 dpi, so OK rewrites them as read.
    EXPECT_TRUE(run("ok\n"));
    EXPECT_TRUE(win32::message_boxes().empty());
    const std::string rewritten = working_file();
    // Only this paper's block is compared, since OK also puts the rest of the file into canonical
    // form.
    EXPECT_EQ(paper_block(rewritten, c.paper, c.section),
              paper_block(with_settings(canonical_text(default_value), c.paper, c.section, c.settings, true), c.paper,
                          c.section));
    // A cancel after the rewrite leaves the rewritten file untouched.
    EXPECT_FALSE(run("cancel\n"));
    EXPECT_TRUE(win32::message_boxes().empty());
    EXPECT_EQ(working_file(), rewritten);

    write(L"in\\velkoRZ61M28K.px_", text);
    // Importing the original text makes the working file that text exactly, with no box.
    EXPECT_FALSE(run("click 1033\nfile D:\\in\\velkoRZ61M28K.px_\ncancel\n"));
    EXPECT_TRUE(win32::message_boxes().empty());
    EXPECT_EQ(working_file(), text);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ValuesOutsideTheControls,
    ::testing::Values(
        StrayValues{"two_way_two_and_feed_offset", 1, "dpiSpeed", {{"bothway", "2", "2"}, {"feedoffset", "77", "77"}}},
        StrayValues{"gamma_past_the_list", 5, "dpiQuality", {{"gamma", "5", "5"}}},
        StrayValues{"gamma_below_the_list", 13, "dpiSpeed", {{"gamma", "-1", "-1"}}},
        StrayValues{"densities_past_the_sliders",
                    20,
                    "dpiQuality",
                    {{"inkdensity", "77", "77"}, {"inkdensity2", "-51", "-51"}}},
        StrayValues{"digits_past_32_bits",
                    2,
                    "dpiSpeed",
                    {{"vacuum", "99999999999999999999", "2147483647"}, {"gap", "-3000000000", "-2147483648"}}}),
    [](const ::testing::TestParamInfo<StrayValues>& info) { return info.param.name; });

TEST_F(CustomDialogTest, ValuesOutsideTheControlsReachThemAndTheKeysAsTheyStand)
{
    // Paper 03 at 600 dpi: a gamma past the list, two-way 2, densities past
    // the sliders and a feed offset.
    const std::vector<Setting> stray = {{"gamma", "5", "5"},
                                        {"bothway", "2", "2"},
                                        {"inkdensity", "77", "77"},
                                        {"inkdensity2", "-99", "-99"},
                                        {"feedoffset", "77", "77"}};
    // Paper 03 is the one "#2" selects, so its stray values reach the controls and the keys.
    const std::string text = with_settings(canonical_text(default_value), 3, "dpiQuality", stray);
    write_working_file(text);
    configure_host("item.BothSideProcess_Quality = long 1\n");

    // The script selects paper 03, opens Paper Config, cancels it, then confirms the main dialog.
    EXPECT_TRUE(run("select 1002 #2\nshow\nclick 1032\ncancel\nok\n"));
    EXPECT_TRUE(win32::message_boxes().empty());
    const auto shown = first_state();
    // Gamma 5 matches none of the two list entries, so nothing is selected.
    EXPECT_EQ(control(shown, 1012).selection, -1);
    EXPECT_EQ(control(shown, 1012).items.size(), 2u);
    EXPECT_EQ(control(shown, 1028).check, 1);  // the box keeps what it showed
    const auto paper_config = last_state(133);
    // The sliders and their texts show 50 and -50, while the keys below take the file's 77 and -99
    // as read.
    EXPECT_EQ(control(paper_config, 1034).position, 50);
    EXPECT_EQ(control(paper_config, 1036).text, L"50");
    EXPECT_EQ(control(paper_config, 1045).position, -50);
    EXPECT_EQ(control(paper_config, 1046).text, L"-50");
    EXPECT_EQ(item_long(L"GammaMode_Quality"), 5);
    EXPECT_EQ(item_long(L"BothSideProcess_Quality"), 2);
    EXPECT_EQ(item_long(L"InkDensity_Quality"), 77);
    EXPECT_EQ(item_long(L"InkDensity2_Quality"), -99);
    EXPECT_EQ(item_long(L"FeedOffset_Quality"), 77);
    // OK leaves the paper 03 block in the file as it was written, stray values included.
    EXPECT_EQ(paper_block(working_file(), 3, "dpiQuality"), paper_block(text, 3, "dpiQuality"));
}

// The dialogs show a paper as the device prints it: the colour density row
// exactly when the device applies the colour density to the colour inks,
// the colour-mode list exactly when it applies the user's colour mode.
struct PrintedPaper {
    const char* name;
    const char* config;
    bool colour_row;
    bool colour_mode;
};

void PrintTo(const PrintedPaper& c, std::ostream* os) { *os << c.name; }

class PaperAsTheDevicePrintsIt : public CustomDialogTest, public ::testing::WithParamInterface<PrintedPaper> {};

TEST_P(PaperAsTheDevicePrintsIt, ShowsItsDensitiesAndColourMode)
{
    configure_host(GetParam().config);
    EXPECT_FALSE(run("show\nclick 1032\ncancel\ncancel\n"));
    EXPECT_EQ(control(last_state(133), 1045).visible, GetParam().colour_row);
    EXPECT_EQ(control(last_state(133), 1046).visible, GetParam().colour_row);
    EXPECT_EQ(control(first_state(), 1011).enabled, GetParam().colour_mode);
}

INSTANTIATE_TEST_SUITE_P(
    Papers, PaperAsTheDevicePrintsIt,
    ::testing::Values(
        // A cartridge paper past the eight rows of its block prints as
        // cartridge paper 0, whose colour inks take the colour density.
        PrintedPaper{"cartridge_16_true_colour_300dpi",
                     "res_color_mem.entry = 1\nres_color_mem.resolution = 0\nitem.CartrigeOpt = long 1\n"
                     "item.PaperKindMode_pk_color = long 16\n",
                     true, true},
        PrintedPaper{"cartridge_minus_4_true_colour_300dpi",
                     "res_color_mem.entry = 1\nres_color_mem.resolution = 0\nitem.CartrigeOpt = long 1\n"
                     "item.PaperKindMode_pk_color = long -4\n",
                     true, true},
        PrintedPaper{"cartridge_7_colour_600dpi", "item.CartrigeOpt = long 1\nitem.PaperKindMode_pk_color = long 7\n",
                     true, true},
        // Gloss Photo Stock (170) takes one density for all inks.
        PrintedPaper{"paper_9_true_colour_300dpi",
                     "res_color_mem.entry = 1\nres_color_mem.resolution = 0\nitem.PaperKindMode_mk_color = long 8\n",
                     false, true},
        PrintedPaper{"paper_2_colour_600dpi", "item.PaperKindMode_mk_color = long 1\n", true, false},
        // The monochrome cartridge set has one paper, which takes the
        // user's colour mode.
        PrintedPaper{"mono_cartridge_1",
                     "res_color_mem.entry = 2\nitem.CartrigeOpt = long 1\nitem.PaperKindMode_pk_mono = long 1\n", false,
                     true},
        PrintedPaper{"mono_cartridge_0", "res_color_mem.entry = 2\nitem.CartrigeOpt = long 1\n", false, true}),
    [](const ::testing::TestParamInfo<PrintedPaper>& info) { return info.param.name; });

// The description file states the ranges of the settings that the dialogs
// offer as lists, a check box and sliders: they must be the dialogs' own.
struct StatedRange {
    const wchar_t* key;
    long low, high;
};

TEST_F(CustomDialogTest, TheDescriptionFileStatesTheRangesTheDialogsOffer)
{
    // The last valid index of a named-value list: one less than its count of named rows.
    auto last = [](const NamedValue* list, std::size_t rows) { return named_value_count(list, rows) - 1L; };
    const long gamma = last(gamma_table, std::size(gamma_table));
    const long colour_modes = last(color_correct_list(true), std::size(color_correct_table[0]));
    // Both colour-correct lists must end at the same index, since a single capability states their
    // range.
    ASSERT_EQ(last(color_correct_list(false), std::size(color_correct_table[1])), colour_modes);
    const StatedRange ranges[] = {
        {L"InkDensity_Speed", kInkDensityMin, kInkDensityMax},
        {L"InkDensity_Quality", kInkDensityMin, kInkDensityMax},
        {L"InkDensity2_Speed", kInkDensityMin, kInkDensityMax},
        {L"InkDensity2_Quality", kInkDensityMin, kInkDensityMax},
        {L"GammaMode_Speed", 0, gamma},
        {L"GammaMode_Quality", 0, gamma},
        {L"ColorCorrectMode", 0, colour_modes},
        {L"BothSideProcess_Speed", 0, 1},
        {L"BothSideProcess_Quality", 0, 1},
        {L"PaperKindMode_mk_color", 0, kColorPapers - 1},
        {L"PaperKindMode_mk_mono", 0, kMonoPapers - 1},
    };
    HT_Smart_Pointer<HT_Custom_Capabilities> caps =
        host.definition()->get_plotter_capabilities()->get_custom_capabilities();
    ASSERT_TRUE(caps);
    for (const StatedRange& r : ranges) {
        HT_Smart_Pointer<HT_Custom_Capability> cap = caps->find_capability(r.key);
        // A missing capability stops the test, naming the key.
        ASSERT_TRUE(cap) << utf8(r.key);
        EXPECT_EQ(cap->get_low(), r.low) << utf8(r.key);
        EXPECT_EQ(cap->get_high(), r.high) << utf8(r.key);
    }

    // Paper Config's sliders, and the texts beside them in its template.
    EXPECT_FALSE(run("click 1032\ncancel\ncancel\n"));
    const auto state = last_state(133);
    for (int slider : {1034, 1045}) {
        EXPECT_EQ(control(state, slider).range_min, kInkDensityMin);
        EXPECT_EQ(control(state, slider).range_max, kInkDensityMax);
    }
    // Exactly two controls carry the lowest text and two the highest, one pair for each slider.
    // 1049 and 1050 are one of those pairs.
    int lows = 0, highs = 0;
    for (const mfc::ControlState& c : state.controls) {
        lows += c.text == std::to_wstring(kInkDensityMin);
        highs += c.text == std::to_wstring(kInkDensityMax);
    }
    EXPECT_EQ(lows, 2);
    EXPECT_EQ(highs, 2);
    EXPECT_EQ(control(state, 1049).text, std::to_wstring(kInkDensityMin));
    EXPECT_EQ(control(state, 1050).text, std::to_wstring(kInkDensityMax));
}

}  // namespace
