// The Custom Properties dialog: construction, data exchange, message map,
// what it reads when it opens and what it writes on OK.
#include "dlg_custom_settings.h"
#include "color_palette.h"

#include "dialog_ids.h"
#include "dlg_detail_setting.h"
#include "plotter_model.h"
#include "settings_keys.h"
#include "settings_tables.h"
#include "shared_values.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

namespace sk = settings_key;

namespace {

// Names of the Paper Type list; a list ends at its first empty row.
struct PaperName {
    // Sixty wide characters, the terminating NUL included.
    wchar_t name[60];
};

// The position in the list is the paper index. The Paper Type selection is used as that index for
// blocks, print-mode rows and the paper-kind keys.
static const PaperName kPaperNamesMkColor[] = {
    {L"Standard Bond"},
    {L"Standard Bond (line drawing)"},
    {L"Light Matte Stock"},
    {L"Light Matte Stock (line drawing)"},
    {L"Photo Coated Stock"},
    {L"Heavy Matte Stock / Durable Matte Stock"},
    {L"Translucent Film"},
    {L"Translucent Film <Low Duty>"},
    {L"Gloss Photo Stock (170)"},
    {L"Satin Photo Stock (170)"},
    {L"Gloss Photo Stock"},
    {L"Satin Photo Stock"},
    {L""},
};
static const PaperName kPaperNamesMkMono[] = {
    {L"Standard Bond"},
    {L"Standard Bond (line drawing)"},
    {L"Light Matte Stock"},
    {L"Light Matte Stock (line drawing)"},
    {L"Photo Coated Stock"},
    {L"Heavy Matte Stock / Durable Matte Stock"},
    {L"Translucent Film"},
    {L"Translucent Film <Low Duty>"},
    {L""},
};
// This ties the name lists to kColorPapers and kMonoPapers, so the combo indices and the block
// layout cannot drift apart.
static_assert(std::size(kPaperNamesMkColor) == kColorPapers + 1 && std::size(kPaperNamesMkMono) == kMonoPapers + 1,
              "a name for every paper, then the end row");
// With the cartridge option the Paper Type combo stays empty; GetPaperBlock has no block for it
// either.
static const PaperName kPaperNamesPkColor[] = {{L""}};
static const PaperName kPaperNamesPkMono[] = {{L""}};

const PaperName* paper_type_names(bool cartridge, bool colour)
{
    if (cartridge)
        return colour ? kPaperNamesPkColor : kPaperNamesPkMono;
    return colour ? kPaperNamesMkColor : kPaperNamesMkMono;
}

const wchar_t kErrorCaption[] = L"Custom Properties Error";

// Rows are counted by named_value_count, not by the array size. A selection outside the rows added
// leaves the combo with no selection, as CB_SETCURSEL clears it for an out-of-range index.
void fill_named_list(CWnd* list, const NamedValue* rows, std::size_t count, int selection)
{
    auto* combo = static_cast<CComboBox*>(list);
    combo->ResetContent();
    for (int i = 0; i < named_value_count(rows, count); ++i)
        combo->AddString(rows[i].name);
    combo->SetCurSel(selection);
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgCustomSettings, CDialog)
ON_BN_CLICKED(IDC_HELP_BUTTON, &CDlgCustomSettings::OnBnClickedHelp)
ON_WM_HELPINFO()
ON_BN_CLICKED(IDC_APPLY_COLOR_CONVERSION, &CDlgCustomSettings::OnBnClickedApplyColorConversion)
ON_BN_CLICKED(IDC_CONVERT_ALL_TO_BLACK, &CDlgCustomSettings::OnBnClickedConvertAllToBlack)
ON_BN_CLICKED(IDC_SUBST_APPLY1, &CDlgCustomSettings::OnBnClickedSubstApply1)
ON_BN_CLICKED(IDC_SUBST_APPLY2, &CDlgCustomSettings::OnBnClickedSubstApply2)
ON_BN_CLICKED(IDC_SUBST_APPLY3, &CDlgCustomSettings::OnBnClickedSubstApply3)
ON_CBN_CLOSEUP(IDC_ORIGINAL_COLOR1, &CDlgCustomSettings::OnCbnCloseupOriginalColor1)
ON_CBN_CLOSEUP(IDC_ORIGINAL_COLOR2, &CDlgCustomSettings::OnCbnCloseupOriginalColor2)
ON_CBN_CLOSEUP(IDC_ORIGINAL_COLOR3, &CDlgCustomSettings::OnCbnCloseupOriginalColor3)
ON_CBN_CLOSEUP(IDC_CONVERTED_COLOR1, &CDlgCustomSettings::OnCbnCloseupConvertedColor1)
ON_CBN_CLOSEUP(IDC_CONVERTED_COLOR2, &CDlgCustomSettings::OnCbnCloseupConvertedColor2)
ON_CBN_CLOSEUP(IDC_CONVERTED_COLOR3, &CDlgCustomSettings::OnCbnCloseupConvertedColor3)
ON_CBN_EDITCHANGE(IDC_COLOR_MODE, &CDlgCustomSettings::OnCbnEditchangeColorMode)
ON_CBN_EDITUPDATE(IDC_COLOR_MODE, &CDlgCustomSettings::OnCbnEditupdateColorMode)
ON_CBN_SELCHANGE(IDC_COLOR_MODE, &CDlgCustomSettings::OnCbnSelchangeColorMode)
ON_CBN_EDITCHANGE(IDC_GAMMA, &CDlgCustomSettings::OnCbnEditchangeGamma)
ON_CBN_EDITUPDATE(IDC_GAMMA, &CDlgCustomSettings::OnCbnEditupdateGamma)
ON_CBN_SELCHANGE(IDC_GAMMA, &CDlgCustomSettings::OnCbnSelchangeGamma)
ON_CBN_EDITCHANGE(IDC_PAPER_TYPE, &CDlgCustomSettings::OnCbnEditchangePaperType)
ON_CBN_EDITUPDATE(IDC_PAPER_TYPE, &CDlgCustomSettings::OnCbnEditupdatePaperType)
ON_CBN_SELCHANGE(IDC_PAPER_TYPE, &CDlgCustomSettings::OnCbnSelchangePaperType)
ON_BN_CLICKED(IDC_PAPER_CONFIG, &CDlgCustomSettings::OnBnClickedPaperConfig)
ON_BN_CLICKED(IDC_EXPORT, &CDlgCustomSettings::OnBnClickedExport)
ON_BN_CLICKED(IDC_IMPORT, &CDlgCustomSettings::OnBnClickedImport)
ON_BN_CLICKED(IDC_BIDIRECTIONAL, &CDlgCustomSettings::OnBnClickedBidirectional)
END_MESSAGE_MAP()

CDlgCustomSettings::CDlgCustomSettings(HT_Smart_Pointer<HT_Plotter_Definition> definition, CWnd* parent)
    : CDialog(IDD_CUSTOM_SETTINGS, parent),
      m_hColorDll(nullptr),
      m_bChangeColor(0),
      m_bDraw2Black(0),
      m_bConvertColor1(0),
      m_bConvertColor2(0),
      m_bConvertColor3(0),
      m_nCompare1(0),
      m_nOtherIndexCompare1(0),
      m_nCompare2(0),
      m_nOtherIndexCompare2(0),
      m_nCompare3(0),
      m_nOtherIndexCompare3(0),
      m_nSwap1(0),
      m_nOtherIndexSwap1(0),
      m_nSwap2(0),
      m_nOtherIndexSwap2(0),
      m_nSwap3(0),
      m_nOtherIndexSwap3(0),
      m_bColorDevice(1),
      m_nColorMode(0),
      m_nGamma(0),
      m_nPaperKind(0),
      m_nPaperKindPk(0),
      m_bBidirectional(0),
      m_nCartrigeOpt(0),
      m_nColor4Mode(0),
      m_nDeviceID(0),
      m_nResolutionMode(0),
      m_nPrintModeRow(0),
      m_bColorModeEnabled(0),
      m_fDpiX(0),
      m_fDpiY(0),
      m_nPendingColor(-1),
      m_customCompare1(-1),
      m_customCompare2(-1),
      m_customCompare3(-1),
      m_customSwap1(-1),
      m_customSwap2(-1),
      m_customSwap3(-1),
      m_pDefinition(definition)
{
    // Each of the six colour texts starts as the first colour-name string resource.
    for (CString* text : {&m_strCompare1, &m_strCompare2, &m_strCompare3, &m_strSwap1, &m_strSwap2, &m_strSwap3}) {
        text->Empty();
        text->LoadString(kFirstColorNameId);
    }
}

CDlgCustomSettings::~CDlgCustomSettings() = default;

// The window class, style and rectangle are ignored; the dialog is always created from its own
// template under parent.
BOOL CDlgCustomSettings::Create(LPCWSTR, LPCWSTR, DWORD, const RECT&, CWnd* parent, UINT, LPVOID)
{
    return CDialog::Create(IDD_CUSTOM_SETTINGS, parent);
}

BOOL CDlgCustomSettings::PreCreateWindow(CREATESTRUCT& cs) { return CWnd::PreCreateWindow(cs); }

INT_PTR CDlgCustomSettings::DoModal() { return CDialog::DoModal(); }

// Gives the controls, key and member addresses of one colour row, so callers can work by row
// number. Rows 0..2 are original colours and 3..5 converted ones. Any row above 4 falls into the
// default and is row 5.
CDlgCustomSettings::ColorRow CDlgCustomSettings::color_row(int row)
{
    switch (row) {
    case 0:
        return {IDC_ORIGINAL_COLOR1,
                sk::RASTER_RGB_Compare1_IndexColor,
                false,
                &m_comboCompare1,
                &m_strCompare1,
                &m_nCompare1,
                &m_nOtherIndexCompare1,
                &m_customCompare1,
                &m_itemCompare1};
    case 1:
        return {IDC_ORIGINAL_COLOR2,
                sk::RASTER_RGB_Compare2_IndexColor,
                false,
                &m_comboCompare2,
                &m_strCompare2,
                &m_nCompare2,
                &m_nOtherIndexCompare2,
                &m_customCompare2,
                &m_itemCompare2};
    case 2:
        return {IDC_ORIGINAL_COLOR3,
                sk::RASTER_RGB_Compare3_IndexColor,
                false,
                &m_comboCompare3,
                &m_strCompare3,
                &m_nCompare3,
                &m_nOtherIndexCompare3,
                &m_customCompare3,
                &m_itemCompare3};
    case 3:
        return {IDC_CONVERTED_COLOR1,
                sk::RASTER_RGB_Swap1_IndexColor,
                true,
                &m_comboSwap1,
                &m_strSwap1,
                &m_nSwap1,
                &m_nOtherIndexSwap1,
                &m_customSwap1,
                &m_itemSwap1};
    case 4:
        return {IDC_CONVERTED_COLOR2,
                sk::RASTER_RGB_Swap2_IndexColor,
                true,
                &m_comboSwap2,
                &m_strSwap2,
                &m_nSwap2,
                &m_nOtherIndexSwap2,
                &m_customSwap2,
                &m_itemSwap2};
    default:
        return {IDC_CONVERTED_COLOR3,
                sk::RASTER_RGB_Swap3_IndexColor,
                true,
                &m_comboSwap3,
                &m_strSwap3,
                &m_nSwap3,
                &m_nOtherIndexSwap3,
                &m_customSwap3,
                &m_itemSwap3};
    }
}

// Runs on every UpdateData, in both directions. DDX_Control subclasses each colour combo on its
// first call, which is why the combos can be filled only after CDialog::OnInitDialog.
void CDlgCustomSettings::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Check(dx, IDC_APPLY_COLOR_CONVERSION, m_bChangeColor);
    DDX_Check(dx, IDC_CONVERT_ALL_TO_BLACK, m_bDraw2Black);
    DDX_Check(dx, IDC_SUBST_APPLY1, m_bConvertColor1);
    DDX_Check(dx, IDC_SUBST_APPLY2, m_bConvertColor2);
    DDX_Check(dx, IDC_SUBST_APPLY3, m_bConvertColor3);
    for (int row = 0; row < kColorRowCount; ++row) {
        ColorRow r = color_row(row);
        DDX_Control(dx, r.id, *r.combo);
        DDX_CBString(dx, r.id, *r.text);
    }
    DDX_CBString(dx, IDC_COLOR_MODE, m_strColorMode);
    DDX_CBString(dx, IDC_GAMMA, m_strGamma);
    DDX_CBString(dx, IDC_PAPER_TYPE, m_strPaperType);
    // A row whose colour is a palette colour shows it as its custom colour.
    for (int row = 0; row < kColorRowCount; ++row) {
        ColorRow r = color_row(row);
        // A colour with its own fixed entry in the combo needs no custom colour.
        if (fixed_entry_of(*r.colour) >= 0)
            continue;
        // Palette entries 1..255 are searched, the same range the colour picker accepts. The first
        // match wins.
        for (int i = 1; i < 256; ++i)
            if (palette_color_table[i] == static_cast<COLORREF>(*r.colour)) {
                r.combo->m_customColor = *r.colour;
                break;
            }
    }
}

void CDlgCustomSettings::ShowError(const wchar_t* text) { MessageBox(text, kErrorCaption, MB_ICONERROR | MB_OK); }

int CDlgCustomSettings::CurrentPaper() const { return m_nCartrigeOpt ? m_nPaperKindPk : m_nPaperKind; }

// One row per per-paper value. Each row links a PaperValues field to the dialog member or shared
// global that shows it, its speed and quality keys, its setting item and its fallback. Paper
// thickness is the only value with fallback 1.
CDlgCustomSettings::PaperValueRows CDlgCustomSettings::paper_value_rows()
{
    // The reading order when the dialog opens.
    // clang-format off
    const PaperValueRow rows[] = {
        // speed key                quality key                  block field                value              item                   default
        {sk::GammaMode_Speed,       sk::GammaMode_Quality,       &PaperValues::gamma,       &m_nGamma,         &m_itemGammaMode,       0},
        {sk::BothSideProcess_Speed, sk::BothSideProcess_Quality, &PaperValues::bothway,     &m_bBidirectional, &m_itemBothSideProcess, 0},
        {sk::RollTensionMode_Speed, sk::RollTensionMode_Quality, &PaperValues::rolltension, &g_nRollTension,   &m_itemRollTensionMode, 0},
        {sk::FeedOffset_Speed,      sk::FeedOffset_Quality,      &PaperValues::feedoffset,  &g_nFeedOffset,    &m_itemFeedOffset,      0},
        {sk::InkDensity_Speed,      sk::InkDensity_Quality,      &PaperValues::inkdensity,  &g_nInkDensity,    &m_itemInkDensity,      0},
        {sk::InkDensity2_Speed,     sk::InkDensity2_Quality,     &PaperValues::inkdensity2, &g_nInkDensity2,   &m_itemInkDensity2,     0},
        {sk::PageDryingTime_Speed,  sk::PageDryingTime_Quality,  &PaperValues::pagedrying,  &g_nPageDrying,    &m_itemPageDryingTime,  0},
        {sk::PaperThick_Speed,      sk::PaperThick_Quality,      &PaperValues::paperthick,  &g_nPaperThick,    &m_itemPaperThick,      1},
        {sk::VacuumIndex_Speed,     sk::VacuumIndex_Quality,     &PaperValues::vacuum,      &g_nVacuum,        &m_itemVacuumIndex,     0},
        {sk::PlatenGapMode_Speed,   sk::PlatenGapMode_Quality,   &PaperValues::gap,         &g_nPlatenGap,     &m_itemPlatenGapMode,   0},
    };
    // clang-format on
    static_assert(std::size(rows) == kPaperValueCount, "every per-paper value has its key pair");
    PaperValueRows out;
    std::copy(std::begin(rows), std::end(rows), out.begin());
    return out;
}

// Collects the values on screen, including the shared globals, into one PaperValues; TakeValues is
// its inverse.
PaperValues CDlgCustomSettings::DialogValues()
{
    PaperValues values{};
    for (const PaperValueRow& row : paper_value_rows())
        values.*row.field = *row.value;
    return values;
}

void CDlgCustomSettings::TakeValues(const PaperValues& values)
{
    for (const PaperValueRow& row : paper_value_rows())
        *row.value = values.*row.field;
}

// The item is always replaced, null included, and the value always starts as the fallback. True
// only when the item exists, the capability is present and the data is long. On false the item may
// still be set, for a key found but not supported or with data of another type. Callers that must
// not write such a key reset it themselves.
bool CDlgCustomSettings::ReadLongKey(const HT_Plotter_Definition& definition, const wchar_t* key, int& value,
                                     int fallback, HT_Smart_Pointer<HT_Custom_Config_Item>& item)
{
    item = find_setting_item(definition, key);
    value = fallback;
    if (!item || !has_setting_capability(definition, key))
        return false;
    auto data = HT_dynamic_pointer_cast<HT_Std_Long_Custom_Data>(item->get_data());
    if (data)
        value = data->get_value();
    return static_cast<bool>(data);
}

// A null item writes nothing, so keys not found are skipped at OK.
void CDlgCustomSettings::WriteLong(const HT_Smart_Pointer<HT_Custom_Config_Item>& item, LONG value)
{
    if (!item)
        return;
    HT_Std_Long_Custom_Data data(value);
    item->set_data(&data);
}

void CDlgCustomSettings::WriteBool(const HT_Smart_Pointer<HT_Custom_Config_Item>& item, bool value)
{
    if (!item)
        return;
    HT_Std_Boolean_Custom_Data data(value);
    item->set_data(&data);
}

void CDlgCustomSettings::SetBidirectionalCheck()
{
    // Only 0 or 1 reaches the check; any other value leaves the check as it was.
    if (m_bBidirectional == 0 || m_bBidirectional == 1)
        CheckDlgButton(IDC_BIDIRECTIONAL, static_cast<UINT>(m_bBidirectional));
}

// Picks the print-mode set from device kind and cartridge option, then the row for paper and
// resolution. A colour device with the cartridge option always offers the list. Otherwise the
// row's color_mode_switch must be 2. The list is filled and enabled, or emptied and disabled.
void CDlgCustomSettings::ApplyColorModeList(int paper)
{
    // The row the device prints the paper with: the list is offered exactly
    // when the device applies the user's colour mode.
    const PrintModeSet set = print_mode_set(m_bColorDevice != 0, m_nCartrigeOpt != 0);
    m_nPrintModeRow = print_mode_row_index(set, paper, m_fDpiX);
    if (m_bColorDevice && m_nCartrigeOpt)
        m_bColorModeEnabled = 1;
    else
        m_bColorModeEnabled = print_mode_row(set, m_nPrintModeRow).color_mode_switch == 2;
    CWnd* list = GetDlgItem(IDC_COLOR_MODE);
    if (!list)
        return;
    if (m_bColorModeEnabled)
        fill_named_list(list, color_correct_list(m_bColorDevice != 0), std::size(color_correct_table[0]), m_nColorMode);
    else
        static_cast<CComboBox*>(list)->ResetContent();
    list->EnableWindow(m_bColorModeEnabled);
}

BOOL CDlgCustomSettings::OnInitDialog()
{
    // The working file is read and split before anything else. Its error boxes can show because
    // the dialog window already exists.
    OpenWorkingFile();
    CDialog::OnInitDialog();
    BuildColorPalette();

    const HT_Plotter_Definition& def = *m_pDefinition;
    ReadDeviceKind(def);
    ReleaseItems();
    // ReadColorRows fills the combos, which needs them subclassed by CDialog::OnInitDialog above.
    ReadColorRows(def);
    ReadFlags(def);
    // ApplySubstitutionRule runs after ReadFlags because it enables controls from the flags just
    // read.
    ApplySubstitutionRule();
    ReadDeviceKeys(def);
    // The paper list needs m_nCartrigeOpt and the paper kinds from ReadDeviceKeys.
    FillPaperList();
    // Exactly 300 dpi selects the first key set; any other resolution, such as 600, selects the
    // second. ReadPaperValues depends on this.
    m_nResolutionMode = m_fDpiX == 300.0f ? 0 : 1;
    ReadLongKey(def, sk::ColorCorrectMode, m_nColorMode, 0, m_itemColorCorrectMode);
    ApplyColorModeList(CurrentPaper());
    SetDlgItemText(IDC_QUALITY_TEXT, m_fDpiX == 300.0f ? L"Quality Selection: Fast" : L"Quality Selection: High");
    ReadPaperValues(def);
    g_nPaperSettingRow = ComputePaperSettingRow(CurrentPaper(), m_fDpiX, m_nCartrigeOpt, m_bColorDevice);
    // UpdateData(FALSE) comes last so that every member read above reaches its control.
    UpdateData(FALSE);
    return TRUE;
}

void CDlgCustomSettings::OpenWorkingFile()
{
    wchar_t temp[2048];
    // GetTempPathW answers the length without the NUL, or the size needed when 2048 is too small;
    // the n < 2048 check covers that case.
    const DWORD n = GetTempPathW(2048, temp);
    const std::size_t name_length = std::wcslen(kDefinitionFileName);
    // Without a usable temporary folder both paths stay empty, and the file
    // functions refuse them.
    g_szTempFolder[0] = g_szDefinitionFilePath[0] = 0;
    // The name must fit after the folder with its NUL. For example, a 20-character folder and the
    // 17-character name give 37, well under 1024.
    if (n > 0 && n < 2048 && n + name_length < kPathSize) {
        std::wcscpy(g_szTempFolder, temp);
        std::wcscpy(g_szDefinitionFilePath, temp);
        std::wcscat(g_szDefinitionFilePath, kDefinitionFileName);
    }
    bool valid = false;
    switch (ReadTextFile(g_szDefinitionFilePath, g_DefinitionText, kDefinitionTextSize)) {
    case TextFileRead::read:
        // A text that fails validation also falls through to the defaults below.
        valid = ValidateDefinitionText(g_DefinitionText);
        if (!valid)
            ShowError(L"The contents of the definition file are incorrect.\nDefaults will be used.");
        break;
    case TextFileRead::missing:
        break;
    case TextFileRead::unreadable:
        // Something stands under the name that is not a file we can read
        // (a FIFO, a device): the defaults replace it.
        ShowError(L"The definition file cannot be read.\nDefaults will be used.");
        break;
    }
    // The dialog goes on with the defaults in memory; a working file that
    // could not be written is said all the same.
    if (!valid && !ReplaceFileContents(g_szDefinitionFilePath, g_DefinitionText, ComposeDefaultText()))
        ShowError(L"The definition file could not be saved.\nDefaults will be used.");
    // The blocks come from the file's valid text or from the defaults, whichever g_DefinitionText
    // now holds.
    SplitPaperBlocks(g_DefinitionText);
}

void CDlgCustomSettings::ReadDeviceKind(const HT_Plotter_Definition& def)
{
    m_bColorDevice = is_color_device(configured_colors(def)) ? 1 : 0;
    // The device kind is copied to g_bColorDevice, which other code reads.
    g_bColorDevice = m_bColorDevice;
    configured_resolution(def, m_fDpiX, m_fDpiY);
}

void CDlgCustomSettings::ReleaseItems()
{
    // Every item is cleared so that a key not found this time leaves no item from an earlier read.
    for (auto* item : {&m_itemChangeColor,
                       &m_itemDraw2Black,
                       &m_itemConvertColor1,
                       &m_itemConvertColor2,
                       &m_itemConvertColor3,
                       &m_itemCompare1,
                       &m_itemCompare2,
                       &m_itemCompare3,
                       &m_itemSwap1,
                       &m_itemSwap2,
                       &m_itemSwap3,
                       &m_itemDeviceID,
                       &m_itemGammaMode,
                       &m_itemPaperKindMode,
                       &m_itemPaperKindModePk,
                       &m_itemBothSideProcess,
                       &m_itemColorCorrectMode,
                       &m_itemFeedOffset,
                       &m_itemInkDensity,
                       &m_itemInkDensity2,
                       &m_itemPaperThick,
                       &m_itemVacuumIndex,
                       &m_itemCartrigeOpt,
                       &m_itemColor4Mode,
                       &m_itemPageDryingTime,
                       &m_itemPlatenGapMode,
                       &m_itemRollTensionMode})
        item->reset();
}

// Each row starts disabled, with no custom colour and other index 0. A row whose key has an item
// is enabled and takes its long colour, if any. Its combo is filled for its kind, and the "other
// colours" index is set. The custom colour takes whatever m_nPendingColor holds after the fill.
void CDlgCustomSettings::ReadColorRows(const HT_Plotter_Definition& def)
{
    for (int row = 0; row < kColorRowCount; ++row) {
        ColorRow r = color_row(row);
        r.text->LoadString(kFirstColorNameId);
        *r.other_index = 0;
        m_nPendingColor = -1;
        r.combo->m_customColor = -1;
        r.combo->EnableWindow(FALSE);
        *r.item = find_setting_item(def, r.key);
        if (*r.item) {
            r.combo->EnableWindow(TRUE);
            if (auto data = HT_dynamic_pointer_cast<HT_Std_Long_Custom_Data>((*r.item)->get_data()))
                *r.colour = data->get_value();
            if (r.converted)
                FillConvertedColorCombo(r.combo, *r.colour, r.text);
            else
                FillOriginalColorCombo(r.combo, *r.colour, r.text);
            *r.other_index = kOtherColorsIndex;
        }
        *r.custom = m_nPendingColor;
    }
}

// Only boolean data is taken. A missing item or other data keeps the member's current value.
void CDlgCustomSettings::ReadFlags(const HT_Plotter_Definition& def)
{
    struct Flag {
        const wchar_t* key;
        int* value;
        HT_Smart_Pointer<HT_Custom_Config_Item>* item;
    };
    const Flag flags[] = {
        {sk::RASTER_ChangeColor, &m_bChangeColor, &m_itemChangeColor},
        {sk::RASTER_Draw2Black, &m_bDraw2Black, &m_itemDraw2Black},
        {sk::RASTER_ConvertColor1, &m_bConvertColor1, &m_itemConvertColor1},
        {sk::RASTER_ConvertColor2, &m_bConvertColor2, &m_itemConvertColor2},
        {sk::RASTER_ConvertColor3, &m_bConvertColor3, &m_itemConvertColor3},
    };
    for (const Flag& f : flags) {
        *f.item = find_setting_item(def, f.key);
        if (*f.item)
            if (auto data = HT_dynamic_pointer_cast<HT_Std_Boolean_Custom_Data>((*f.item)->get_data()))
                *f.value = data->get_value() ? 1 : 0;
    }
}

void CDlgCustomSettings::ReadDeviceKeys(const HT_Plotter_Definition& def)
{
    // The three values without a control go back only when they were read.
    if (!ReadLongKey(def, sk::Device_ID, m_nDeviceID, 0, m_itemDeviceID))
        m_itemDeviceID.reset();
    if (!ReadLongKey(def, sk::CartrigeOpt, m_nCartrigeOpt, 0, m_itemCartrigeOpt))
        m_itemCartrigeOpt.reset();
    if (!ReadLongKey(def, sk::Color4Mode, m_nColor4Mode, 0, m_itemColor4Mode))
        m_itemColor4Mode.reset();
    // The paper-kind items are kept even when the read fails, so OnOK still writes the paper kind
    // to an item that was found.
    ReadLongKey(def, m_bColorDevice ? sk::PaperKindMode_mk_color : sk::PaperKindMode_mk_mono, m_nPaperKind, 0,
                m_itemPaperKindMode);
    ReadLongKey(def, m_bColorDevice ? sk::PaperKindMode_pk_color : sk::PaperKindMode_pk_mono, m_nPaperKindPk, 0,
                m_itemPaperKindModePk);
}

void CDlgCustomSettings::FillPaperList()
{
    auto* paper_list = static_cast<CComboBox*>(GetDlgItem(IDC_PAPER_TYPE));
    paper_list->ResetContent();
    for (const PaperName* p = paper_type_names(m_nCartrigeOpt != 0, m_bColorDevice != 0); p->name[0]; ++p)
        paper_list->AddString(p->name);
    // The device prints a paper outside its list as the first paper: show
    // that paper, its print-mode row and its densities.
    if (m_nCartrigeOpt == 0 && (m_nPaperKind < 0 || m_nPaperKind >= paper_list->GetCount()))
        m_nPaperKind = 0;
    paper_list->SetCurSel(CurrentPaper());
}

void CDlgCustomSettings::ReadPaperValues(const HT_Plotter_Definition& def)
{
    // The keys of the configured resolution, not the paper blocks.
    for (const PaperValueRow& row : paper_value_rows())
        ReadLongKey(def, row.key(m_nResolutionMode), *row.value, row.fallback, *row.item);
    // The gamma list is filled after the read so that its selection is the m_nGamma just read.
    fill_named_list(GetDlgItem(IDC_GAMMA), gamma_table, std::size(gamma_table), m_nGamma);
    SetBidirectionalCheck();
}

void CDlgCustomSettings::OnOK()
{
    // A failed DDX validation keeps the dialog open with nothing written.
    if (!UpdateData(TRUE))
        return;
    g_bSettingsApplied = 1;

    for (int row = 0; row < kColorRowCount; ++row) {
        ColorRow r = color_row(row);
        // The combo gets back its saved custom colour.
        r.combo->m_customColor = *r.custom;
        if (*r.item) {
            const int selection = r.combo->GetCurSel();
            // The item data of the selected entry is the colour. For the "other colours" entry it
            // is the value OnCloseupColor stored there.
            WriteLong(*r.item, static_cast<LONG>(r.combo->GetItemData(selection)));
        }
    }
    WriteBool(m_itemChangeColor, m_bChangeColor != 0);
    WriteBool(m_itemDraw2Black, m_bDraw2Black != 0);
    WriteBool(m_itemConvertColor1, m_bConvertColor1 != 0);
    WriteBool(m_itemConvertColor2, m_bConvertColor2 != 0);
    WriteBool(m_itemConvertColor3, m_bConvertColor3 != 0);
    WriteLong(m_itemDeviceID, m_nDeviceID);
    WriteLong(m_itemPaperKindMode, m_nPaperKind);
    WriteLong(m_itemPaperKindModePk, m_nPaperKindPk);
    WriteLong(m_itemColorCorrectMode, m_nColorMode);
    WriteLong(m_itemCartrigeOpt, m_nCartrigeOpt);
    WriteLong(m_itemColor4Mode, m_nColor4Mode);
    // These write the shown values to the keys of the shown resolution, through items found by
    // ReadPaperValues.
    for (const PaperValueRow& row : paper_value_rows())
        WriteLong(*row.item, *row.value);

    // The current paper is stored first so that ComposeTextFromBlocks includes the values on
    // screen. A length of 0 skips the write and is reported.
    StorePaperSettings(CurrentPaper(), m_fDpiX, m_nCartrigeOpt, DialogValues(), m_bColorDevice);
    const std::size_t length = ComposeTextFromBlocks();
    if (length == 0 || !ReplaceFileContents(g_szDefinitionFilePath, g_DefinitionText, length))
        ShowError(L"The paper settings could not be saved.");

    // The other resolution's keys take the paper's block of that resolution.
    PaperValues other{};
    const float other_dpi = m_fDpiX == 300.0f ? 600.0f : 300.0f;
    // This runs only without the cartridge option and for an in-range paper, and only when the
    // other resolution's block was loaded. For example, at 600 dpi the 300 dpi block feeds mode
    // 0's keys.
    if (m_nCartrigeOpt == 0 && m_nPaperKind >= 0 && m_nPaperKind < paper_count(m_bColorDevice != 0) &&
        LoadPaperSettings(m_nPaperKind, other_dpi, 0, &other, m_bColorDevice)) {
        // TakeValues overwrites the members and shared globals, so after OK the globals hold the
        // other resolution's values.
        TakeValues(other);
        const int mode = other_dpi == 300.0f ? 0 : 1;
        for (const PaperValueRow& row : paper_value_rows()) {
            *row.item = find_setting_item(*m_pDefinition, row.key(mode));
            WriteLong(*row.item, *row.value);
        }
    }
    // EndDialog is called directly, so the UpdateData above is the only data exchange.
    EndDialog(IDOK);
}

void CDlgCustomSettings::OnCancel()
{
    // Cancel clears g_bSettingsApplied, so Export is refused until the dialog is closed with OK
    // again.
    g_bSettingsApplied = 0;
    CDialog::OnCancel();
}
