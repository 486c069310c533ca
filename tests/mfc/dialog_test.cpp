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

std::string narrow(const CString& s)
{
    std::string out;
    for (const wchar_t* p = s; *p; ++p)
        out += static_cast<char>(*p);
    return out;
}

class ProbeDialog : public CDialog {
public:
    ProbeDialog() : CDialog(200) {}

    std::vector<std::string> log;
    int m_check = 0;
    CString m_text;
    CString m_pick = L"be";
    CSliderCtrl m_slider;
    int answer = 0;
    bool hide_go = false;

    BOOL OnInitDialog() override
    {
        auto* list = static_cast<CComboBox*>(GetDlgItem(30));
        for (const wchar_t* name : {L"Alpha", L"Beta", L"Bet"})
            list->AddString(name);
        CDialog::OnInitDialog();
        m_slider.SetRange(0, 10, TRUE);
        m_slider.SetPos(3);
        CheckDlgButton(10, BST_CHECKED);
        SetDlgItemText(20, L"init");
        GetDlgItem(60)->EnableWindow(FALSE);
        if (hide_go)
            GetDlgItem(50)->ShowWindow(SW_HIDE);
        return TRUE;
    }

protected:
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Check(dx, 10, m_check);
        DDX_Text(dx, 20, m_text);
        DDV_MaxChars(dx, m_text, 4);
        DDX_CBString(dx, 30, m_pick);
        DDX_Control(dx, 40, m_slider);
    }

    void OnCheck() { log.push_back("check " + std::to_string(IsDlgButtonChecked(10))); }
    void OnSelChange()
    {
        log.push_back("select " + std::to_string(static_cast<CComboBox*>(GetDlgItem(30))->GetCurSel()));
    }
    void OnCloseUp() { log.push_back("closeup"); }
    void OnUpdate()
    {
        CString text;
        GetDlgItemText(20, text);
        log.push_back("update " + narrow(text));
    }
    void OnGo()
    {
        SetDlgItemText(20, L"toolong");
        answer = AfxMessageBox(L"Go on?", MB_YESNO);
    }
    void OnDraw(NMHDR*, LRESULT* result)
    {
        log.push_back("draw " + std::to_string(m_slider.GetPos()));
        *result = 0;
    }
    void OnRelease(NMHDR*, LRESULT*) { log.push_back("release " + std::to_string(m_slider.GetPos())); }

    DECLARE_MESSAGE_MAP()
};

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
    EXPECT_EQ(run(dialog, "cancel\n"), IDCANCEL);
    // The list selection, check mark and slider set by code sent nothing;
    // the edit's new text and the first paint of the slider did.
    EXPECT_EQ(dialog.log, (std::vector<std::string>{"update init", "draw 3"}));
    const mfc::DialogState shown = mfc::dialog_states().back();
    EXPECT_EQ(shown.controls[2].selection, 1);  // "be" chose Beta, the first entry it begins
    EXPECT_EQ(shown.controls[0].check, 1);
    EXPECT_FALSE(shown.controls[5].enabled);
}

TEST_F(DialogTest, UserActionsNotifyAsTheControlsDo)
{
    ProbeDialog dialog;
    EXPECT_EQ(run(dialog, "click 10\nselect 30 BET\nselect 30 #2\ntype 20 abcdef\nslide 40 99\nok\n"), IDOK);
    EXPECT_EQ(dialog.log, (std::vector<std::string>{"update init", "draw 3", "check 0", "select 1", "closeup",
                                                    "select 2", "closeup", "update ", "update a", "update ab",
                                                    "update abc", "update abcd", "draw 10", "release 10"}));
    EXPECT_EQ(dialog.m_check, 0);
    EXPECT_EQ(narrow(dialog.m_text), "abcd");
    EXPECT_EQ(narrow(dialog.m_pick), "Bet");
    EXPECT_TRUE(mfc::script_errors().empty());
}

TEST_F(DialogTest, AFailedExchangeKeepsTheDialogOpen)
{
    ProbeDialog dialog;
    EXPECT_EQ(run(dialog, "click 50\nmessage no\nok\ncancel\n"), IDCANCEL);
    EXPECT_EQ(dialog.answer, IDNO);
    const auto boxes = win32::message_boxes();
    ASSERT_EQ(boxes.size(), 2u);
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
    EXPECT_EQ(mfc::script_actions_left(), 1u);
    EXPECT_EQ(dialog.m_check, 0);  // the close did not save
}

INSTANTIATE_TEST_SUITE_P(
    Actions, Refusals,
    ::testing::Values(Refusal{"click 60\n", false, "line 2: control 60 is disabled"},
                      Refusal{"click 50\n", true, "line 2: control 50 is hidden"},
                      Refusal{"click 99\n", false, "line 2: dialog 200 has no control 99"},
                      Refusal{"select 30 gamma\n", false, "line 2: control 30 has no entry \"gamma\""},
                      Refusal{"type 10 x\n", false, "line 2: control 10 takes no typing"},
                      Refusal{"color 3\n", false, "line 2: \"color\" answers nothing that is open"}));

TEST(DialogScript, MalformedLinesAreRefusedWhole)
{
    std::string error;
    EXPECT_FALSE(mfc::load_script("ok\njump 3\n", error));
    EXPECT_EQ(error, "line 2: unknown action \"jump\"");
    EXPECT_FALSE(mfc::load_script("click ten\n", error));
    EXPECT_EQ(error, "line 1: \"click\" needs a control id");
    EXPECT_FALSE(mfc::load_script("# note\nselect 30\n", error));
    EXPECT_EQ(error, "line 2: \"select\" needs a value");
    EXPECT_TRUE(mfc::load_script("# only a comment\n\ntype 20 \"\"\n", error));
    EXPECT_EQ(mfc::script_actions_left(), 1u);
    mfc::clear_script();
}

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
    s.Format(L"(%s) %d %c %5s|%%", L"ab", 5, L'x', L"r");
    EXPECT_EQ(narrow(s), "(ab) 5 x     r|%");
    EXPECT_EQ(CString(L"Velko.PX_").CompareNoCase(L"velko.px_"), 0);
    EXPECT_LT(CString(L"a").CompareNoCase(L"B"), 0);
}

}  // namespace
