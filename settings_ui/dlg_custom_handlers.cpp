// The Custom Properties dialog's handlers: the colour substitution checks
// and lists with the colour picker, the paper, colour-mode, gamma and
// bidirectional controls, Help, Paper Config, and export and import of the
// advanced-definitions file.
#include "dlg_custom_settings.h"

#include "colordlg.h"
#include "dialog_ids.h"
#include "dlg_detail_setting.h"
#include "settings_tables.h"
#include "shared_values.h"

#include <afxdlgs.h>
#include <hcreg.h>
#include <velko_build.h>

#include <cstring>
#include <cwchar>
#include <iterator>
#include <vector>

namespace {

// Format string for CFileDialog. %s takes kDefinitionFileName so the label shows the file name,
// '|' separates the label from the pattern, and "||" ends the filter.
const wchar_t kFileFilter[] = L"Advanced Definitions (%s)|*.px_||";

// Index 0 is the convert-all-to-black check and indices 1..3 are the three per-row checks, so the
// loops below start at 1 to touch only the row checks.
const int kSubstitutionIds[] = {IDC_CONVERT_ALL_TO_BLACK, IDC_SUBST_APPLY1, IDC_SUBST_APPLY2, IDC_SUBST_APPLY3};

}  // namespace

// Rows 0..2 only. A row's original-colour combo and its converted-colour combo share one state,
// the converted one sitting three rows on in color_row. For example, row 1 switches
// IDC_ORIGINAL_COLOR2 and IDC_CONVERTED_COLOR2 together.
void CDlgCustomSettings::EnableRowCombos(int row, bool enable)
{
    color_row(row).combo->EnableWindow(enable);
    color_row(row + 3).combo->EnableWindow(enable);
}

// Three levels of enabling. Convert-all-to-black follows colour conversion. The three row checks
// need conversion on and convert-all-to-black off. A row's combos also need its own check. For
// example, ChangeColor 1, Draw2Black 0 and flags {0,1,0} enable only row 1's combos.
void CDlgCustomSettings::ApplySubstitutionRule()
{
    const int flags[] = {m_bConvertColor1, m_bConvertColor2, m_bConvertColor3};
    GetDlgItem(IDC_CONVERT_ALL_TO_BLACK)->EnableWindow(m_bChangeColor != 0);
    const bool rows_on = m_bChangeColor && !m_bDraw2Black;
    for (int i = 1; i < 4; ++i)
        GetDlgItem(kSubstitutionIds[i])->EnableWindow(rows_on);
    for (int row = 0; row < 3; ++row)
        EnableRowCombos(row, rows_on && flags[row]);
}

void CDlgCustomSettings::OnBnClickedApplyColorConversion()
{
    // The member is toggled and then pushed to the check box, so the member and not the button
    // stays the value that OK writes.
    m_bChangeColor = m_bChangeColor ? 0 : 1;
    CheckDlgButton(IDC_APPLY_COLOR_CONVERSION, static_cast<UINT>(m_bChangeColor));
    ApplySubstitutionRule();
}

void CDlgCustomSettings::OnBnClickedConvertAllToBlack()
{
    // m_bChangeColor is not tested here, because this check is enabled only while conversion is on
    // (ApplySubstitutionRule).
    m_bDraw2Black = m_bDraw2Black ? 0 : 1;
    CheckDlgButton(IDC_CONVERT_ALL_TO_BLACK, static_cast<UINT>(m_bDraw2Black));
    const int flags[] = {m_bConvertColor1, m_bConvertColor2, m_bConvertColor3};
    for (int i = 1; i < 4; ++i)
        GetDlgItem(kSubstitutionIds[i])->EnableWindow(!m_bDraw2Black);
    for (int row = 0; row < 3; ++row)
        EnableRowCombos(row, !m_bDraw2Black && flags[row]);
}

void CDlgCustomSettings::OnBnClickedSubstApply1()
{
    m_bConvertColor1 = m_bConvertColor1 ? 0 : 1;
    CheckDlgButton(IDC_SUBST_APPLY1, static_cast<UINT>(m_bConvertColor1));
    // The combos follow this row's own flag only; the check itself can be clicked only while the
    // rows are enabled.
    EnableRowCombos(0, m_bConvertColor1 == 1);
}

void CDlgCustomSettings::OnBnClickedSubstApply2()
{
    m_bConvertColor2 = m_bConvertColor2 ? 0 : 1;
    CheckDlgButton(IDC_SUBST_APPLY2, static_cast<UINT>(m_bConvertColor2));
    EnableRowCombos(1, m_bConvertColor2 == 1);
}

void CDlgCustomSettings::OnBnClickedSubstApply3()
{
    m_bConvertColor3 = m_bConvertColor3 ? 0 : 1;
    CheckDlgButton(IDC_SUBST_APPLY3, static_cast<UINT>(m_bConvertColor3));
    EnableRowCombos(2, m_bConvertColor3 == 1);
}

// Runs when a colour combo's list closes. It does nothing without capabilities, configuration, a
// combo window or a setting item for the row. The selected entry's item data becomes the row's
// colour. Only the "other colours" entry (at *r.other_index) opens the colour picker from
// color.dll. The row's custom colour ends as m_nPendingColor, which changes only on a successful
// pick.
void CDlgCustomSettings::OnCloseupColor(int row)
{
    ColorRow r = color_row(row);
    if (!m_pDefinition->get_plotter_capabilities() || !m_pDefinition->get_plotter_configuration() ||
        !r.combo->GetSafeHwnd() || !*r.item)
        return;
    // The pending colour starts from the row's saved custom colour. A cancelled or refused pick,
    // or any other entry, therefore writes the same value back at the end.
    m_nPendingColor = *r.custom;
    const int selection = r.combo->GetCurSel();
    *r.colour = static_cast<int>(r.combo->GetItemData(selection));
    if (selection == *r.other_index) {
        // color.dll is loaded on the first pick and kept in m_hColorDll for the dialog's life, so
        // InitColorDLL runs only after that first load.
        if (!m_hColorDll) {
            m_hColorDll = AfxLoadLibrary(L"color.dll");
            auto init = reinterpret_cast<InitColorDLL_fn>(
                reinterpret_cast<void*>(m_hColorDll ? GetProcAddress(m_hColorDll, "InitColorDLL") : nullptr));
            if (init)
                init();
        }
        auto pick = reinterpret_cast<DoColorDialog_fn>(
            reinterpret_cast<void*>(m_hColorDll ? GetProcAddress(m_hColorDll, "DoColorDialog") : nullptr));
        // Without DoColorDialog the row keeps the colour of the selected entry.
        if (pick) {
            CDC* window_dc = GetDC();
            CDC memory;
            memory.CreateCompatibleDC(window_dc);
            memory.SelectPalette(g_pColorPalette, FALSE);
            const int start = ColorToPaletteIndex(*r.colour);
            // The picker works on a memory DC with the colour palette selected. It starts at the
            // palette index of the row's colour and answers an index among 256 entries.
            const int chosen = pick(&memory, start, 256, 0, 0);
            memory.DeleteDC();
            ReleaseDC(window_dc);
            // An unchanged index, index 0 or one outside 1..255 leaves the colour as selected. For
            // example, start 12 and chosen 7 give the row kColorBlack, while the swatch shows
            // palette_color_table[7].
            if (chosen != start && chosen > 0 && chosen < 256) {
                // The swatch and the custom colour are the colour seen; the
                // row stores black as the "Black" value so that it prints black.
                const int seen = static_cast<int>(palette_color_table[chosen]);
                *r.colour = chosen == 7 ? kColorBlack : seen;
                r.combo->m_customColor = seen;
                m_nPendingColor = seen;
            }
        }
    }
    // The "other colours" entry now carries the row's colour as item data, which is what OnOK
    // writes through GetItemData. The combo then selects by that colour.
    r.combo->SetItemData(*r.other_index, static_cast<DWORD_PTR>(static_cast<unsigned>(*r.colour)));
    SelectColorEntry(r.combo, *r.colour);
    *r.custom = m_nPendingColor;
}

// Rows 0..2 are the original colours and rows 3..5 the converted ones, as in color_row.
void CDlgCustomSettings::OnCbnCloseupOriginalColor1() { OnCloseupColor(0); }
void CDlgCustomSettings::OnCbnCloseupOriginalColor2() { OnCloseupColor(1); }
void CDlgCustomSettings::OnCbnCloseupOriginalColor3() { OnCloseupColor(2); }
void CDlgCustomSettings::OnCbnCloseupConvertedColor1() { OnCloseupColor(3); }
void CDlgCustomSettings::OnCbnCloseupConvertedColor2() { OnCloseupColor(4); }
void CDlgCustomSettings::OnCbnCloseupConvertedColor3() { OnCloseupColor(5); }

// Typed text goes through DDX into m_strColorMode; only a list selection sets m_nColorMode.
void CDlgCustomSettings::OnCbnEditchangeColorMode() { UpdateData(TRUE); }
void CDlgCustomSettings::OnCbnEditupdateColorMode() { UpdateData(TRUE); }

void CDlgCustomSettings::OnCbnSelchangeColorMode()
{
    // The index is taken directly; GetCurSel answers CB_ERR (-1) when nothing is selected.
    m_nColorMode = static_cast<CComboBox*>(GetDlgItem(IDC_COLOR_MODE))->GetCurSel();
}

void CDlgCustomSettings::OnCbnEditchangeGamma()
{
    UpdateData(TRUE);
    // Any gamma change clears g_bSettingsApplied, so Export is refused until OK has applied the
    // settings again.
    g_bSettingsApplied = 0;
}

void CDlgCustomSettings::OnCbnEditupdateGamma()
{
    UpdateData(TRUE);
    g_bSettingsApplied = 0;
}

void CDlgCustomSettings::OnCbnSelchangeGamma()
{
    m_nGamma = static_cast<CComboBox*>(GetDlgItem(IDC_GAMMA))->GetCurSel();
    g_bSettingsApplied = 0;
}

void CDlgCustomSettings::OnCbnEditchangePaperType()
{
    UpdateData(TRUE);
    g_bSettingsApplied = 0;
}

void CDlgCustomSettings::OnCbnEditupdatePaperType()
{
    UpdateData(TRUE);
    g_bSettingsApplied = 0;
}

void CDlgCustomSettings::OnCbnSelchangePaperType()
{
    // A reference to the paper member of the list in use: the cartridge-option index with the
    // option, else the plain one. The assignment below updates that member.
    int& in_use = m_nCartrigeOpt ? m_nPaperKindPk : m_nPaperKind;
    const int selection = static_cast<CComboBox*>(GetDlgItem(IDC_PAPER_TYPE))->GetCurSel();
    g_bSettingsApplied = 0;
    // The paper in use chosen again: its block is older than the values on
    // screen, which stay.
    if (selection == in_use)
        return;
    // The values on screen are stored before in_use changes, so they go into the block of the
    // paper being left.
    StorePaperSettings(in_use, m_fDpiX, m_nCartrigeOpt, DialogValues(), m_bColorDevice);
    in_use = selection;
    // The load starts from the values on screen. For a paper without a block, where
    // LoadPaperSettings does nothing, those values stay shown.
    PaperValues values = DialogValues();
    LoadPaperSettings(selection, m_fDpiX, m_nCartrigeOpt, &values, m_bColorDevice);
    TakeValues(values);

    auto* gamma = static_cast<CComboBox*>(GetDlgItem(IDC_GAMMA));
    gamma->ResetContent();
    // The gamma list is rebuilt so that its selection follows the m_nGamma just taken from the new
    // block.
    for (int i = 0; i < named_value_count(gamma_table, std::size(gamma_table)); ++i)
        gamma->AddString(gamma_table[i].name);
    gamma->SetCurSel(m_nGamma);
    // Whether the colour-mode list is offered depends on the new paper's print-mode row.
    ApplyColorModeList(selection);
    SetBidirectionalCheck();
}

void CDlgCustomSettings::OnBnClickedBidirectional()
{
    // The member is read from the button before UpdateData refreshes the other DDX members from
    // their controls.
    m_bBidirectional = IsDlgButtonChecked(IDC_BIDIRECTIONAL) ? 1 : 0;
    UpdateData(TRUE);
    g_bSettingsApplied = 0;
}

// Answering TRUE consumes F1, so no context help is raised; help comes only from the Help button.
BOOL CDlgCustomSettings::OnHelpInfo(HELPINFO*) { return TRUE; }

void CDlgCustomSettings::OnBnClickedHelp()
{
    // The help file name carries the build's language code.
    _DoHtmlHelp(L"drv_velko_RZ61M28K_" VELKO_LANG_CODE L".chm", L"html/menu02", 0);
}

void CDlgCustomSettings::OnBnClickedPaperConfig()
{
    CDlgDetailSetting dialog(nullptr);
    // Set before the Paper Config dialog runs, from the paper, resolution, cartridge option and
    // device kind shown now. Only OK in that dialog clears g_bSettingsApplied.
    g_nPaperSettingRow = ComputePaperSettingRow(CurrentPaper(), m_fDpiX, m_nCartrigeOpt, m_bColorDevice);
    if (dialog.DoModal() == IDOK)
        g_bSettingsApplied = 0;
}

void CDlgCustomSettings::OnBnClickedExport()
{
    // Export copies the working file as it is on disk. Since g_bSettingsApplied is set only by
    // OnOK and cleared by later changes, the file matches the dialog only after OK.
    if (!g_bSettingsApplied) {
        ShowError(
            L"You cannot export until the Custom Properties settings have been set.\n\n"
            L"Push the OK button to close Custom Properties,\nthen re-open Custom Properties to export.");
        return;
    }
    CString filter;
    filter.Format(kFileFilter, kDefinitionFileName);
    CFileDialog dialog(FALSE, L"px_", kDefinitionFileName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter);
    dialog.m_ofn.lpstrInitialDir = L"c:\\";
    dialog.m_ofn.lpstrTitle = L"Select Folder";
    if (dialog.DoModal() != IDOK)
        return;
    wchar_t path[kPathSize], drive[3], dir[256], name[256];
    // The copy is bounded and terminated, so a longer path is truncated rather than overrunning
    // path.
    std::wcsncpy(path, dialog.GetPathName(), kPathSize - 1);
    path[kPathSize - 1] = 0;
    // _wsplitpath_s fails when the drive, folder or name exceeds its buffer (3, 256 and 256
    // characters with the NUL), for example a folder part of 256 characters.
    if (_wsplitpath_s(path, drive, 3, dir, 256, name, 256, nullptr, 0) != 0) {
        ShowError(L"The selected folder cannot be used for export.");
        return;
    }
    CString folder = CString(drive) + CString(dir);
    // The temporary folder holds the working file itself, so exporting there would copy the file
    // onto itself.
    if (folder.CompareNoCase(g_szTempFolder) == 0) {
        ShowError(L"The selected folder cannot be used for export.");
        return;
    }
    // The exported file always takes kDefinitionFileName, whatever name was typed. CopyFileW with
    // FALSE overwrites an existing file.
    const CString target = folder + CString(kDefinitionFileName);
    if (!CopyFileW(g_szDefinitionFilePath, target, FALSE))
        ShowError(L"The advanced definitions file could not be copied.");
}

void CDlgCustomSettings::OnBnClickedImport()
{
    CString filter;
    filter.Format(kFileFilter, kDefinitionFileName);
    CFileDialog dialog(TRUE, L"px_", L"*.px_", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, filter);
    dialog.m_ofn.lpstrInitialDir = L"c:\\";
    dialog.m_ofn.lpstrTitle = L"Select Advanced Definitions File to Import";
    if (dialog.DoModal() != IDOK)
        return;
    const CString path = dialog.GetPathName();
    // A path of kPathSize characters or more, or the working file itself, is refused before
    // anything is read.
    if (path.GetLength() >= static_cast<int>(kPathSize) || path.CompareNoCase(g_szDefinitionFilePath) == 0) {
        ShowError(L"You cannot import the selected file.");
        return;
    }
    // Only a file named exactly kDefinitionFileName, ignoring case, is accepted.
    if (dialog.GetFileName().CompareNoCase(kDefinitionFileName) != 0) {
        ShowError(L"You cannot import this kind of file.");
        return;
    }
    // A file too large for the working text counts as incorrect.
    std::vector<char> text(kDefinitionTextSize);
    // Anything but a full read is refused, including a file too large for kDefinitionTextSize
    // (read as an empty text).
    if (ReadTextFile(path, text.data(), text.size()) != TextFileRead::read) {
        ShowError(L"The selected file cannot be read.");
        return;
    }
    if (!ValidateDefinitionText(text.data())) {
        ShowError(L"Contents of the selected file are incorrect.");
        return;
    }
    // The text checked is the text kept, written as the working file is.
    if (!ReplaceFileContents(g_szDefinitionFilePath, text.data(), std::strlen(text.data())))
        ShowError(L"The advanced definitions file could not be copied.");
    // The forty blocks are taken from the imported text even when the write above failed.
    SplitPaperBlocks(text.data());
    PaperValues values = DialogValues();
    // The current paper's values are loaded over the values on screen. For a paper without a block
    // they stay as they were.
    LoadPaperSettings(CurrentPaper(), m_fDpiX, m_nCartrigeOpt, &values, m_bColorDevice);
    TakeValues(values);
    // Only gamma and bidirectional have controls here; the other values taken live in the shared
    // globals.
    static_cast<CComboBox*>(GetDlgItem(IDC_GAMMA))->SetCurSel(m_nGamma);
    SetBidirectionalCheck();
}
