// The headless framework: a dialog from a module's template, its message
// map, data exchange, the controls' own behaviour and the script's rules.
#include <afxcmn.h>
#include "probe_fixture.h"

#include <afxwin.h>
#include <mfc_script.h>
#include <win32_host.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies each wide character into one char by truncation, stopping at the first NUL, so only
// characters below 256 keep their value; the tests compare nothing but ASCII text this way.
std::string narrow(const CString& s)
{
    std::string out;
    for (const wchar_t* p = s; *p; ++p)
        out += static_cast<char>(*p);
    return out;
}

// Runs template 200 of the probe module, in which 10 is a check box, 20 an edit, 30 a list, 40 a
// slider and 50 a push button. Each handler appends one line to log, so a test can compare the
// order of notifications against a single vector.
class ProbeDialog : public CDialog {
public:
    ProbeDialog() : CDialog(200) {}

    std::vector<std::string> log;
    int m_check = 0;
    CString m_text;
    // The exchange that runs when the dialog opens puts this text into list 30, which selects an
    // entry by it instead of adding a new one.
    CString m_pick = L"be";
    // Subclassed onto control 40 by the DDX_Control in DoDataExchange, so it can be used only once
    // the base OnInitDialog has run that exchange.
    CSliderCtrl m_slider;
    int answer = 0;
    bool hide_go = false;

    // The order matters: the entries are added before the base call so that the exchange of m_pick
    // has entries to choose from. The slider is set after that call because m_slider is attached
    // only by it. The check and text set here replace what the exchange loaded from m_check and
    // m_text.
    BOOL OnInitDialog() override
    {
        auto* list = static_cast<CComboBox*>(GetDlgItem(30));
        for (const wchar_t* name : {L"Alpha", L"Beta", L"Bet"})
            list->AddString(name);
        CDialog::OnInitDialog();
        m_slider.SetRange(0, 10, TRUE);
        m_slider.SetPos(3);
        CheckDlgButton(10, BST_CHECKED);
        // The only change made by code that notifies: the tests expect "update init" as the first
        // log entry, while the check mark and the selection set by code send nothing.
        SetDlgItemText(20, L"init");
        // Disabled here so that a script click on control 60 is refused.
        GetDlgItem(60)->EnableWindow(FALSE);
        // Lets the Refusals test see a click on a hidden button refused.
        if (hide_go)
            GetDlgItem(50)->ShowWindow(SW_HIDE);
        return TRUE;
    }

protected:
    // The same calls serve both directions. When the dialog opens they load the members into the
    // controls; on OK they save the controls back, and a failure keeps the dialog open.
    // DDV_MaxChars follows the DDX_Text of its own control, and the tests expect typing into the
    // edit to stop at the fourth character.
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Check(dx, 10, m_check);
        DDX_Text(dx, 20, m_text);
        DDV_MaxChars(dx, m_text, 4);
        DDX_CBString(dx, 30, m_pick);
        DDX_Control(dx, 40, m_slider);
    }

    // The box opens checked, so a single click logs "check 0".
    void OnCheck() { log.push_back("check " + std::to_string(IsDlgButtonChecked(10))); }
    void OnSelChange()
    {
        log.push_back("select " + std::to_string(static_cast<CComboBox*>(GetDlgItem(30))->GetCurSel()));
    }
    void OnCloseUp() { log.push_back("closeup"); }
    // Logs the edit's text on each change. Typing "abcdef" logs "" once the old text is cleared,
    // then "a" through "abcd", since the edit takes no more than four characters.
    void OnUpdate()
    {
        CString text;
        GetDlgItemText(20, text);
        log.push_back("update " + narrow(text));
    }
    // SetDlgItemText is not held to the typing limit, so the following OK fails validation. The
    // answer to the yes/no box comes from the script's "message" line.
    void OnGo()
    {
        SetDlgItemText(20, L"toolong");
        answer = AfxMessageBox(L"Go on?", MB_YESNO);
    }
    // Setting *result to 0 leaves the slider to draw itself. The logged position shows which value
    // was painted.
    void OnDraw(NMHDR*, LRESULT* result)
    {
        log.push_back("draw " + std::to_string(m_slider.GetPos()));
        *result = 0;
    }
    // After "slide 40 99" the expected log ends "draw 10", "release 10", so the position is
    // clamped to the slider's range before either notification.
    void OnRelease(NMHDR*, LRESULT*) { log.push_back("release " + std::to_string(m_slider.GetPos())); }

    DECLARE_MESSAGE_MAP()
};

// Routes command notifications from controls 10, 20, 30 and 50, and the two WM_NOTIFY codes from
// slider 40, to the handlers that fill log.
BEGIN_MESSAGE_MAP(ProbeDialog, CDialog)
ON_BN_CLICKED(10, &ProbeDialog::OnCheck)
ON_CBN_SELCHANGE(30, &ProbeDialog::OnSelChange)
ON_CBN_CLOSEUP(30, &ProbeDialog::OnCloseUp)
ON_EN_UPDATE(20, &ProbeDialog::OnUpdate)
ON_BN_CLICKED(50, &ProbeDialog::OnGo)
ON_NOTIFY(NM_CUSTOMDRAW, 40, &ProbeDialog::OnDraw)
ON_NOTIFY(NM_RELEASEDCAPTURE, 40, &ProbeDialog::OnRelease)
END_MESSAGE_MAP()

using DialogTest = ProbeFixture;

TEST_F(DialogTest, ProgrammaticChangesNotifyOnlyForEditText)
{
    ProbeDialog dialog;
    // Cancel closes the dialog without the saving exchange.
    EXPECT_EQ(run(dialog, "cancel\n"), IDCANCEL);
    // The list selection, check mark and slider set by code sent nothing;
    // the edit's new text and the first paint of the slider did.
    EXPECT_EQ(dialog.log, (std::vector<std::string>{"update init", "draw 3"}));
    const auto states = mfc::dialog_states();
    ASSERT_FALSE(states.empty());
    const mfc::DialogState shown = states.back();
    // The test reads the check box, the list and control 60 at indices 0, 2 and 5 of the recorded
    // controls.
    ASSERT_GE(shown.controls.size(), 6u);
    EXPECT_EQ(shown.controls[2].selection, 1);  // "be" chose Beta, the first entry it begins
    EXPECT_EQ(shown.controls[0].check, 1);
    EXPECT_FALSE(shown.controls[5].enabled);
}

TEST_F(DialogTest, UserActionsNotifyAsTheControlsDo)
{
    ProbeDialog dialog;
    // Trace of the script. "click 10" unchecks the box and logs "check 0". "BET" selects index 1,
    // Beta, not the exact entry "Bet", so a case-insensitive match on the beginning of an entry is
    // taken. "#2" selects by index, and each selection is followed by "closeup". The typing stops
    // at four characters. The slider clamps 99 to 10, and OK saves the members.
    EXPECT_EQ(run(dialog, "click 10\nselect 30 BET\nselect 30 #2\ntype 20 abcdef\nslide 40 99\nok\n"), IDOK);
    EXPECT_EQ(dialog.log, (std::vector<std::string>{"update init", "draw 3", "check 0", "select 1", "closeup",
                                                    "select 2", "closeup", "update ", "update a", "update ab",
                                                    "update abc", "update abcd", "draw 10", "release 10"}));
    EXPECT_EQ(dialog.m_check, 0);
    EXPECT_EQ(narrow(dialog.m_text), "abcd");
    // The saved list text is the text of the selected entry 2, not the "BET" that chose index 1.
    EXPECT_EQ(narrow(dialog.m_pick), "Bet");
    EXPECT_TRUE(mfc::script_errors().empty());
}

// "check" and "uncheck" click a check box only when it is not as asked,
// so that a script ends the same however the box stood.
struct CheckCase {
    const char* name;
    // Actions without the final "ok", which the test appends.
    const char* script;
    int check;                     // afterwards
    std::vector<std::string> log;  // after the dialog's own start
};

// Gives googletest the case's name for its failure messages, instead of the bytes of the struct.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CheckActions : public DialogTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckActions, ClickOnlyWhenTheBoxIsNotAsAsked)
{
    ProbeDialog dialog;  // box 10 opens checked
    EXPECT_EQ(run(dialog, std::string(GetParam().script) + "ok\n"), IDOK);
    // The streamed message is built only when the check fails, so front() is called only on a list
    // that is not empty.
    EXPECT_TRUE(mfc::script_errors().empty()) << mfc::script_errors().front();
    EXPECT_EQ(dialog.m_check, GetParam().check);
    std::vector<std::string> expected{"update init", "draw 3"};
    expected.insert(expected.end(), GetParam().log.begin(), GetParam().log.end());
    EXPECT_EQ(dialog.log, expected);
}

// Trace of "CheckTwice". The uncheck clicks and logs "check 0". The first check clicks and logs
// "check 1". The second check finds the box checked and sends nothing.
INSTANTIATE_TEST_SUITE_P(
    Boxes, CheckActions,
    ::testing::Values(CheckCase{"CheckACheckedBox", "check 10\n", 1, {}},
                      CheckCase{"UncheckACheckedBox", "uncheck 10\n", 0, {"check 0"}},
                      CheckCase{"CheckAnUncheckedBox", "click 10\ncheck 10\n", 1, {"check 0", "check 1"}},
                      CheckCase{"UncheckAnUncheckedBox", "click 10\nuncheck 10\n", 0, {"check 0"}},
                      CheckCase{"CheckTwice", "uncheck 10\ncheck 10\ncheck 10\n", 1, {"check 0", "check 1"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogTest, CheckOnAButtonIsRefused)
{
    ProbeDialog dialog;
    // A refused line ends the script, and the dialog closes with IDCANCEL.
    EXPECT_EQ(run(dialog, "check 50\nok\n"), IDCANCEL);
    EXPECT_EQ(mfc::script_errors(), (std::vector<std::string>{"line 1: control 50 is not a check box"}));
}

TEST_F(DialogTest, AFailedExchangeKeepsTheDialogOpen)
{
    ProbeDialog dialog;
    // Trace of the script. "click 50" sets "toolong" and opens the first box, which "message no"
    // answers. "ok" fails validation with the second box and leaves the dialog open. "cancel" then
    // closes it.
    EXPECT_EQ(run(dialog, "click 50\nmessage no\nok\ncancel\n"), IDCANCEL);
    EXPECT_EQ(dialog.answer, IDNO);
    const auto boxes = win32::message_boxes();
    ASSERT_EQ(boxes.size(), 2u);
    // The caption is the application name given to the module state in ProbeFixture::SetUp.
    EXPECT_EQ(boxes[0].caption, L"Probe");
    EXPECT_EQ(boxes[1].text, L"Please enter no more than 4 characters.");
}

struct Refusal {
    const char* script;
    bool hide_go;
    const char* error;
};

class Refusals : public DialogTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refusals, EndTheScriptAndCloseTheDialog)
{
    ProbeDialog dialog;
    dialog.hide_go = GetParam().hide_go;
    EXPECT_EQ(run(dialog, std::string("click 10\n") + GetParam().script + "ok\n"), IDCANCEL);
    EXPECT_EQ(mfc::script_errors(), (std::vector<std::string>{GetParam().error}));
    // The refusal stops the script before the trailing "ok", which is the one action left.
    EXPECT_EQ(mfc::script_actions_left(), 1u);
    EXPECT_EQ(dialog.m_check, 0);  // the close did not save
}

INSTANTIATE_TEST_SUITE_P(
    Actions, Refusals,
    ::testing::Values(Refusal{"click 60\n", false, "line 2: control 60 is disabled"},
                      Refusal{"click 50\n", true, "line 2: control 50 is hidden"},
                      Refusal{"click 99\n", false, "line 2: the dialog \"Probe\" has no control 99"},
                      Refusal{"select 30 gamma\n", false, "line 2: control 30 has no entry \"gamma\""},
                      Refusal{"type 10 x\n", false, "line 2: control 10 takes no typing"},
                      Refusal{"color 3\n", false, "line 2: \"color\" answers nothing that is open"}));

// A script as loaded: refused whole with the first bad line and why, or
// taken with so many actions.
struct ScriptText {
    const char* name;
    std::string text;
    // Compared to the error that load_script returns, so an empty string means the script was
    // accepted.
    const char* error;  // "" when the script is taken
    // Counts only actions: comment lines and empty lines do not count.
    std::size_t actions;
};

class ScriptLines : public ::testing::TestWithParam<ScriptText> {
protected:
    // No module is loaded here, only the script is cleared, so an accepted script does not carry
    // into the next case.
    void TearDown() override { mfc::clear_script(); }
};

TEST_P(ScriptLines, AreTakenOrRefusedWithTheirLine)
{
    const ScriptText& c = GetParam();
    std::string error;
    // Loading must succeed exactly when no error is expected.
    EXPECT_EQ(mfc::load_script(c.text, error), *c.error == 0);
    EXPECT_EQ(error, c.error);
    if (*c.error == 0) {
        EXPECT_EQ(mfc::script_actions_left(), c.actions);
    }
}

// The limits are checked at both ends. 2147483648 is one past the largest int and is refused as an
// id, while -2147483648 and +2147483647 pass for a slide. "#4294967296" is refused but "#-1" is
// accepted. The NUL cases are built with an explicit length so that the NUL stays inside the text.
// The control character is shown escaped in the error.
INSTANTIATE_TEST_SUITE_P(
    Texts, ScriptLines,
    ::testing::Values(
        ScriptText{"unknown_action", "ok\njump 3\n", "line 2: unknown action \"jump\"", 0},
        ScriptText{"id_not_a_number", "click ten\n", "line 1: \"click\" needs a control id", 0},
        ScriptText{"id_missing", "click\n", "line 1: \"click\" needs a control id", 0},
        ScriptText{"id_with_letters_after", "repaint 40x\n", "line 1: \"repaint\" needs a control id", 0},
        ScriptText{"id_beyond_int", "click 99999999999999\n",
                   "line 1: \"click\" control id \"99999999999999\" is out of range", 0},
        ScriptText{"id_one_past_int", "slide 2147483648 1\n",
                   "line 1: \"slide\" control id \"2147483648\" is out of range", 0},
        ScriptText{"value_missing", "# note\nselect 30\n", "line 2: \"select\" needs a value", 0},
        ScriptText{"slide_beyond_int", "slide 40 99999999999999999999999\n",
                   "line 1: \"slide\" value \"99999999999999999999999\" is out of range", 0},
        ScriptText{"slide_one_below_int", "slide 40 -2147483649\n",
                   "line 1: \"slide\" value \"-2147483649\" is out of range", 0},
        ScriptText{"slide_letters", "slide 40 abc\n", "line 1: \"slide\" needs a number, not \"abc\"", 0},
        ScriptText{"slide_letters_after", "slide 40 12abc\n", "line 1: \"slide\" needs a number, not \"12abc\"", 0},
        ScriptText{"slide_lone_sign", "slide 40 -\n", "line 1: \"slide\" needs a number, not \"-\"", 0},
        ScriptText{"entry_letters", "select 30 #two\n", "line 1: \"select\" needs a number, not \"#two\"", 0},
        ScriptText{"entry_beyond_int", "select 30 #4294967296\n",
                   "line 1: \"select\" value \"#4294967296\" is out of range", 0},
        ScriptText{"color_letters", "color red\n", "line 1: \"color\" needs a number, not \"red\"", 0},
        ScriptText{"message_unknown_answer", "message maybe\n", "line 1: \"message\" needs a number, not \"maybe\"", 0},
        ScriptText{"nul_after_ok", std::string("show\nok\0\n", 9), "line 2: holds a NUL character", 0},
        ScriptText{"nul_in_a_text", std::string("select 30 Be\0ta\n", 16), "line 1: holds a NUL character", 0},
        ScriptText{"control_character_after_ok", "ok\x01\n", "line 1: unknown action \"ok\\x01\"", 0},
        ScriptText{"numbers_at_the_int_limits", "slide 40 -2147483648\nslide 40 +2147483647\nclick -1\n", "", 3},
        ScriptText{"answers", "message no\nmessage 7\ncolor 0\nselect 30 #2\nselect 30 #-1\n", "", 5},
        ScriptText{"comments_and_an_empty_text", "# only a comment\n\ntype 20 \"\"\n", "", 1}),
    [](const ::testing::TestParamInfo<ScriptText>& info) { return std::string(info.param.name); });

// A slider dragged to either end of the numbers a line may hold stops at
// its own range (0 to 10).
struct SlideEnd {
    const char* name;
    const char* line;
    const char* release;
};

// Uses ProbeFixture directly: the same module and dialog, but its own suite name.
class SlideEnds : public ProbeFixture, public ::testing::WithParamInterface<SlideEnd> {};

TEST_P(SlideEnds, StopAtTheSlidersRange)
{
    ProbeDialog dialog;
    EXPECT_EQ(run(dialog, std::string(GetParam().line) + "ok\n"), IDOK);
    EXPECT_TRUE(mfc::script_errors().empty());
    ASSERT_FALSE(dialog.log.empty());
    // With the range 0 to 10, the largest int gives "release 10" and the smallest gives "release
    // 0".
    EXPECT_EQ(dialog.log.back(), GetParam().release);
}

INSTANTIATE_TEST_SUITE_P(Numbers, SlideEnds,
                         ::testing::Values(SlideEnd{"highest", "slide 40 2147483647\n", "release 10"},
                                           SlideEnd{"lowest", "slide 40 -2147483648\n", "release 0"}),
                         [](const ::testing::TestParamInfo<SlideEnd>& info) { return std::string(info.param.name); });

// Only one CWnd may own a handle: the second Attach is refused. Detach removes the handle from the
// permanent map but does not destroy the window, which lives until destroy_host_window.
TEST(Windows, AttachDetachLeaveTheWindowWithItsOwner)
{
    HWND host = mfc::create_host_window();
    CWnd first, second;
    EXPECT_TRUE(first.Attach(host));
    EXPECT_FALSE(second.Attach(host));
    EXPECT_EQ(CWnd::FromHandlePermanent(host), &first);
    EXPECT_EQ(first.Detach(), host);
    EXPECT_EQ(CWnd::FromHandlePermanent(host), nullptr);
    EXPECT_TRUE(mfc::is_window(host));
    mfc::destroy_host_window(host);
    EXPECT_FALSE(mfc::is_window(host));
}

TEST(Strings, FormatTakesWideStringArguments)
{
    CString s;
    // With a wide format, %s and %c take wide arguments. %5s pads "r" on the left to five
    // characters, and %% gives one percent sign.
    s.Format(L"(%s) %d %c %5s|%%", L"ab", 5, L'x', L"r");
    EXPECT_EQ(narrow(s), "(ab) 5 x     r|%");
    EXPECT_EQ(CString(L"Velko.PX_").CompareNoCase(L"velko.px_"), 0);
    // The result is below zero, so the letters are compared without case, as "a" against "b".
    EXPECT_LT(CString(L"a").CompareNoCase(L"B"), 0);
}

}  // namespace
