// Any bytes as a dialog script, played on a dialog with a control of each
// kind whose buttons open a message box, a file dialog, the colour picker
// and the dialog itself again: loading and playing must stay inside the
// script and the dialog's controls, and every dialog must end.
#include <afxcmn.h>
#include <afxdlgs.h>
#include <afxwin.h>
#include <colordlg.h>
#include <mfc_script.h>
#include <win32_host.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Set once in LLVMFuzzerInitialize from the probe module loaded there; each run enters it with
// AFX_MANAGE_STATE before the dialog is made.
AFX_MODULE_STATE module_state{};
// The DoColorDialog export found in LLVMFuzzerInitialize; a null one aborts there, so OnColour can
// call it unchecked.
DoColorDialog_fn pick_colour = nullptr;

// Fills the entry with its item data as colour and writes its text.
class SwatchList : public CComboBox {
public:
    void DrawItem(LPDRAWITEMSTRUCT item) override
    {
        // An itemID of -1 (negative once cast) names no entry, so there is no text to read and
        // nothing is drawn.
        if (static_cast<int>(item->itemID) < 0)
            return;
        CDC* dc = CDC::FromHandle(item->hDC);
        CBrush brush(static_cast<COLORREF>(item->itemData));
        dc->FillRect(&item->rcItem, &brush);
        CString text;
        GetLBText(static_cast<int>(item->itemID), text);
        dc->ExtTextOut(0, 0, 0, nullptr, text);
    }
};

class Probe : public CDialog {
public:
    explicit Probe(int depth) : CDialog(200), m_depth(depth) {}

    BOOL OnInitDialog() override
    {
        // The combo box entries are added before CDialog::OnInitDialog, so the exchange it runs
        // can match m_pick against them; m_swatches and m_slider are attached by DDX_Control in
        // that call, so they are used only after it.
        auto* list = static_cast<CComboBox*>(GetDlgItem(30));
        for (const wchar_t* name : {L"Alpha", L"Beta", L"Bet", L""})
            list->AddString(name);
        CDialog::OnInitDialog();
        for (COLORREF colour : {0x0000FFu, 0x00FF00u, 0xFF0000u})
            m_swatches.SetItemData(m_swatches.AddString(L"Swatch"), colour);
        m_swatches.SetCurSel(0);
        m_slider.SetRange(-5, 10, TRUE);
        m_slider.SetPos(3);
        // The edit takes up to 6 characters while DDV_MaxChars accepts 4, so a text of 5 or 6
        // characters fails the exchange when OK saves.
        static_cast<CEdit*>(GetDlgItem(20))->LimitText(6);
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
        DDX_Control(dx, 70, m_swatches);
    }

    // Button 63 is hidden while box 10 is checked and shown again when it is cleared.
    void OnCheck() { GetDlgItem(63)->ShowWindow(IsDlgButtonChecked(10) ? SW_HIDE : SW_SHOW); }
    void OnSelChange()
    {
        const int selection = static_cast<CComboBox*>(GetDlgItem(30))->GetCurSel();
        // Puts the selection index into all three colour bytes, e.g. selection 2 gives 0x020202.
        m_swatches.SetItemData(0, static_cast<DWORD_PTR>(selection) * 0x10101u);
    }
    void OnUpdate()
    {
        CString text;
        GetDlgItemText(20, text);
        // Button 50 stays enabled only while the text is shorter than 3 characters.
        GetDlgItem(50)->EnableWindow(text.GetLength() < 3);
    }
    void OnAsk()
    {
        // Answering No ends the dialog with 7, a result the test accepts besides IDOK and
        // IDCANCEL.
        if (AfxMessageBox(L"Go on?", MB_YESNO) == IDNO)
            EndDialog(7);
    }
    void OnOpen()
    {
        CFileDialog file(TRUE, L"px_", nullptr, OFN_FILEMUSTEXIST, L"Definitions (*.px_)|*.px_||", this);
        if (file.DoModal() == IDOK)
            SetDlgItemText(20, file.GetFileName());
    }
    void OnColour()
    {
        const int index = pick_colour(nullptr, 3, 256, 0, 0);
        // Only a positive result is kept, as the item data, and so the fill colour, of swatch
        // entry 1.
        if (index > 0)
            m_swatches.SetItemData(1, static_cast<DWORD_PTR>(index));
    }
    void OnAgain()
    {
        // Depths 0 to 3 can open a dialog, so at most five are nested and each inner one must end
        // before its caller can.
        if (m_depth < 3) {
            Probe inner(m_depth + 1);
            inner.DoModal();
        }
    }
    void OnOff() { m_swatches.EnableWindow(!m_swatches.IsWindowEnabled()); }
    // A result of 0 leaves the slider's custom draw at its default.
    void OnDraw(NMHDR*, LRESULT* result) { *result = 0; }

    DECLARE_MESSAGE_MAP()

private:
    int m_depth;
    int m_check = 0;
    CString m_text;
    // The starting text the exchange looks for among the combo box entries.
    CString m_pick = L"be";
    CSliderCtrl m_slider;
    SwatchList m_swatches;
};

BEGIN_MESSAGE_MAP(Probe, CDialog)
ON_BN_CLICKED(10, &Probe::OnCheck)
ON_CBN_SELCHANGE(30, &Probe::OnSelChange)
ON_EN_UPDATE(20, &Probe::OnUpdate)
ON_BN_CLICKED(50, &Probe::OnAsk)
ON_BN_CLICKED(60, &Probe::OnOpen)
ON_BN_CLICKED(61, &Probe::OnColour)
ON_BN_CLICKED(62, &Probe::OnAgain)
ON_BN_CLICKED(63, &Probe::OnOff)
ON_NOTIFY(NM_CUSTOMDRAW, 40, &Probe::OnDraw)
END_MESSAGE_MAP()

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    HMODULE probe = LoadLibraryW(win32::windows_path(VELKO_FUZZ_PROBE).c_str());
    HMODULE colours = LoadLibraryW(win32::windows_path(VELKO_FUZZ_COLORDLG).c_str());
    pick_colour = reinterpret_cast<DoColorDialog_fn>(GetProcAddress(colours, "DoColorDialog"));
    if (probe == nullptr || pick_colour == nullptr)
        std::abort();
    module_state = {nullptr, probe, probe, L"Probe"};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 8192)
        return 0;
    std::string error;
    if (!mfc::load_script(std::string(reinterpret_cast<const char*>(data), size), error)) {
        // A refused script must say where it failed, with an error starting "line ".
        if (error.rfind("line ", 0) != 0)
            std::abort();
        return 0;
    }
    {
        // The block ends the managed state before the script and the recorded states are cleared.
        AFX_MANAGE_STATE(&module_state);
        Probe dialog(0);
        const INT_PTR result = dialog.DoModal();
        if (result != IDOK && result != IDCANCEL && result != 7)
            std::abort();
    }
    // Each recorded dialog state is described, then the script, states, events and message boxes
    // are all cleared so that the next input starts from nothing.
    for (const mfc::DialogState& state : mfc::dialog_states())
        mfc::describe(state);
    mfc::clear_script();
    mfc::clear_dialog_states();
    mfc::clear_events();
    win32::clear_message_boxes();
    return 0;
}
