// The Paper Config dialog: slider set-up, the edits' validation while the
// user types, the sliders' notifications, defaults and OK.
#include "dlg_detail_setting.h"

#include "dialog_ids.h"
#include "settings_tables.h"
#include "shared_values.h"

#include <cwchar>
#include <cwctype>

// Passes the cartridge option and colour flag on as booleans and reorders the arguments into the
// order paper_setting_row_index takes (colour, dpi, pk, paper).
int ComputePaperSettingRow(int paper, float dpi, int pk, int colour)
{
    // The row the device prints the paper with, so that the densities shown
    // are the ones it applies.
    return paper_setting_row_index(colour != 0, dpi, pk != 0, paper);
}

BEGIN_MESSAGE_MAP(CDlgDetailSetting, CDialog)
ON_BN_CLICKED(IDC_RESET_TO_DEFAULTS, &CDlgDetailSetting::OnResetToDefaults)
ON_NOTIFY(NM_OUTOFMEMORY, IDC_BLACK_SLIDER, &CDlgDetailSetting::OnOutOfMemoryBlackSlider)
ON_NOTIFY(NM_RELEASEDCAPTURE, IDC_BLACK_SLIDER, &CDlgDetailSetting::OnReleasedCaptureBlackSlider)
ON_EN_UPDATE(IDC_BLACK_EDIT, &CDlgDetailSetting::OnUpdateBlackEdit)
ON_NOTIFY(NM_CUSTOMDRAW, IDC_BLACK_SLIDER, &CDlgDetailSetting::OnCustomDrawBlackSlider)
ON_NOTIFY(NM_OUTOFMEMORY, IDC_COLOR_SLIDER, &CDlgDetailSetting::OnOutOfMemoryColorSlider)
ON_NOTIFY(NM_RELEASEDCAPTURE, IDC_COLOR_SLIDER, &CDlgDetailSetting::OnReleasedCaptureColorSlider)
ON_EN_UPDATE(IDC_COLOR_EDIT, &CDlgDetailSetting::OnUpdateColorEdit)
ON_NOTIFY(NM_CUSTOMDRAW, IDC_COLOR_SLIDER, &CDlgDetailSetting::OnCustomDrawColorSlider)
END_MESSAGE_MAP()

CDlgDetailSetting::CDlgDetailSetting(CWnd* parent) : CDialog(IDD_DETAIL_SETTING, parent), m_nBlack(0), m_nColor(0) {}

CDlgDetailSetting::~CDlgDetailSetting() = default;

INT_PTR CDlgDetailSetting::DoModal() { return CDialog::DoModal(); }

// Bundles the black slider, edit id, value and text so that SliderMoved and ValidateEdit serve
// both rows; color_row does the same for the colour controls.
CDlgDetailSetting::Row CDlgDetailSetting::black_row()
{
    return {&m_sliderBlack, IDC_BLACK_EDIT, &m_nBlack, &m_strBlack};
}

CDlgDetailSetting::Row CDlgDetailSetting::color_row()
{
    return {&m_sliderColor, IDC_COLOR_EDIT, &m_nColor, &m_strColor};
}

// DDV_MaxChars fails validation at more than three characters, so an UpdateData(TRUE) with a
// longer edit text returns FALSE.
void CDlgDetailSetting::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_BLACK_SLIDER, m_sliderBlack);
    DDX_Text(dx, IDC_BLACK_EDIT, m_strBlack);
    DDX_Text(dx, IDC_BLACK_LABEL, m_strBlackLabel);
    DDV_MaxChars(dx, m_strBlack, 3);
    DDX_Control(dx, IDC_COLOR_SLIDER, m_sliderColor);
    DDX_Text(dx, IDC_COLOR_EDIT, m_strColor);
    DDX_Text(dx, IDC_COLOR_LABEL, m_strColorLabel);
    DDV_MaxChars(dx, m_strColor, 3);
}

// A page size of 1 makes PageUp and PageDown move the slider one density unit, like the arrow
// keys.
void CDlgDetailSetting::SetUpSlider(CSliderCtrl& slider, int position)
{
    slider.SetRange(kInkDensityMin, kInkDensityMax, TRUE);
    slider.SetTicFreq(kInkDensityMax);
    slider.SetPageSize(1);
    slider.SetPos(position);
}

namespace {

// A stored density outside the sliders' range opens at the nearer bound, so
// the edit never starts with more characters than it accepts.
int within_range(long density)
{
    return density < kInkDensityMin   ? kInkDensityMin
           : density > kInkDensityMax ? kInkDensityMax
                                      : static_cast<int>(density);
}

}  // namespace

// Clamps the stored densities before showing them, while g_nInkDensity and g_nInkDensity2 stay
// unchanged until OK.
BOOL CDlgDetailSetting::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_nBlack = within_range(g_nInkDensity);
    SetUpSlider(m_sliderBlack, m_nBlack);
    m_strBlack.Format(L"%d", m_nBlack);
    SetDlgItemText(IDC_BLACK_EDIT, m_strBlack);
    SetDlgItemText(IDC_BLACK_LABEL, L"Black");

    m_nColor = within_range(g_nInkDensity2);
    SetUpSlider(m_sliderColor, m_nColor);
    m_strColor.Format(L"%d", m_nColor);
    SetDlgItemText(IDC_COLOR_EDIT, m_strColor);
    SetDlgItemText(IDC_COLOR_LABEL, L"Color");

    // A monochrome device shows the Black label and hides the colour row. A colour device whose
    // row has a single density hides both, leaving one unlabelled slider. A colour device with two
    // densities shows everything.
    const bool single_density = paper_setting_row(g_nPaperSettingRow).single_density != 0;
    const bool show_label = !g_bColorDevice || !single_density;
    const bool show_color_row = g_bColorDevice && !single_density;
    GetDlgItem(IDC_BLACK_LABEL)->ShowWindow(show_label ? SW_SHOW : SW_HIDE);
    for (int id : {IDC_COLOR_SLIDER, IDC_COLOR_EDIT, IDC_COLOR_LABEL, IDC_COLOR_MIN_TEXT, IDC_COLOR_MAX_TEXT,
                   IDC_COLOR_PERCENT_TEXT})
        GetDlgItem(id)->ShowWindow(show_color_row ? SW_SHOW : SW_HIDE);
    return TRUE;
}

// Loads the defaults for the current paper row without clamping. The globals change only if the
// user then presses OK.
void CDlgDetailSetting::OnResetToDefaults()
{
    const PaperSettingRow& defaults = paper_setting_row(g_nPaperSettingRow);
    m_nBlack = defaults.inkdensity;
    m_strBlack.Format(L"%d", m_nBlack);
    SetDlgItemText(IDC_BLACK_EDIT, m_strBlack);
    SetUpSlider(m_sliderBlack, m_nBlack);
    m_nColor = defaults.inkdensity2;
    m_strColor.Format(L"%d", m_nColor);
    SetDlgItemText(IDC_COLOR_EDIT, m_strColor);
    SetUpSlider(m_sliderColor, m_nColor);
}

// Runs on custom draw as well as on capture release, so the edit tracks the slider during a drag.
// A zero result keeps the default handling.
void CDlgDetailSetting::SliderMoved(const Row& row, LRESULT* result)
{
    *row.value = row.slider->GetPos();
    CString text;
    text.Format(L"%d", *row.value);
    SetDlgItemText(row.edit, text);
    *row.text = text;
    *result = 0;
}

// Runs on each edit change. An empty text or a lone sign is left alone so typing can continue.
void CDlgDetailSetting::ValidateEdit(const Row& row)
{
    UpdateData(TRUE);
    const CString text = *row.text;
    const wchar_t* s = text;
    if (text.IsEmpty() || text == L"-" || text == L"+")
        return;
    // A bad first character clears the text. UpdateData(FALSE) then writes every DDX member back
    // to its control.
    if (s[0] != L'-' && s[0] != L'+' && !std::iswdigit(static_cast<wint_t>(s[0]))) {
        row.text->Empty();
        UpdateData(FALSE);
        return;
    }
    // Cuts the text before the first non-digit, so "12a" becomes "12". That SetDlgItemText raises
    // another update, which validates "12" and moves the slider.
    for (int i = 1; s[i]; ++i)
        if (!std::iswdigit(static_cast<wint_t>(s[i]))) {
            SetDlgItemText(row.edit, std::wstring(s, static_cast<std::size_t>(i)).c_str());
            return;
        }
    const long typed = std::wcstol(s, nullptr, 10);
    const int v = within_range(typed);
    // Typing past a bound replaces the text with that bound. The value and slider take the clamped
    // number.
    if (v != typed) {
        CString bound;
        bound.Format(L"%d", v);
        SetDlgItemText(row.edit, bound);
    }
    *row.value = v;
    row.slider->SetPos(*row.value);
    // Moves the caret to the end, because replacing the text resets the selection.
    CWnd* edit = GetDlgItem(row.edit);
    const int length = edit->GetWindowTextLength();
    edit->SendMessage(EM_SETSEL, static_cast<WPARAM>(length), length);
    edit->SendMessage(EM_SCROLLCARET);
}

// Out-of-memory notifications are only acknowledged and change nothing.
void CDlgDetailSetting::OnOutOfMemoryBlackSlider(NMHDR*, LRESULT* result) { *result = 0; }
void CDlgDetailSetting::OnReleasedCaptureBlackSlider(NMHDR*, LRESULT* result) { SliderMoved(black_row(), result); }
void CDlgDetailSetting::OnUpdateBlackEdit() { ValidateEdit(black_row()); }
void CDlgDetailSetting::OnCustomDrawBlackSlider(NMHDR*, LRESULT* result) { SliderMoved(black_row(), result); }
void CDlgDetailSetting::OnOutOfMemoryColorSlider(NMHDR*, LRESULT* result) { *result = 0; }
void CDlgDetailSetting::OnReleasedCaptureColorSlider(NMHDR*, LRESULT* result) { SliderMoved(color_row(), result); }
void CDlgDetailSetting::OnUpdateColorEdit() { ValidateEdit(color_row()); }
void CDlgDetailSetting::OnCustomDrawColorSlider(NMHDR*, LRESULT* result) { SliderMoved(color_row(), result); }

// The globals take m_nBlack and m_nColor, which the handlers keep in step with the controls. The
// colour density is written even when its row is hidden.
void CDlgDetailSetting::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    g_nInkDensity = m_nBlack;
    g_nInkDensity2 = m_nColor;
    EndDialog(IDOK);
}

// Closes without writing either density global.
void CDlgDetailSetting::OnCancel() { CDialog::OnCancel(); }
