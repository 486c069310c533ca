// The Custom Properties dialog ("VELKO Custom Properties", template 101):
// colour substitution, paper type, bidirectional printing, colour mode,
// gamma, Paper Config, import and export of the advanced definitions.
// It reads the settings items when it opens and writes them on OK.
#pragma once

#include "color_combo.h"
#include "definition_file.h"

#include <afxwin.h>
#include <plotcfg.h>

#include <array>
#include <cstdint>

class CDlgCustomSettings : public CDialog {
public:
    CDlgCustomSettings(HT_Smart_Pointer<HT_Plotter_Definition> definition, CWnd* parent);
    ~CDlgCustomSettings() override;

    BOOL Create(LPCWSTR class_name, LPCWSTR window_name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                LPVOID context = nullptr) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    BOOL OnHelpInfo(HELPINFO* info);

protected:
    void DoDataExchange(CDataExchange* dx) override;

    void OnBnClickedHelp();
    void OnBnClickedApplyColorConversion();
    void OnBnClickedConvertAllToBlack();
    void OnBnClickedSubstApply1();
    void OnBnClickedSubstApply2();
    void OnBnClickedSubstApply3();
    void OnCbnCloseupOriginalColor1();
    void OnCbnCloseupOriginalColor2();
    void OnCbnCloseupOriginalColor3();
    void OnCbnCloseupConvertedColor1();
    void OnCbnCloseupConvertedColor2();
    void OnCbnCloseupConvertedColor3();
    void OnCbnEditchangeColorMode();
    void OnCbnEditupdateColorMode();
    void OnCbnSelchangeColorMode();
    void OnCbnEditchangeGamma();
    void OnCbnEditupdateGamma();
    void OnCbnSelchangeGamma();
    void OnCbnEditchangePaperType();
    void OnCbnEditupdatePaperType();
    void OnCbnSelchangePaperType();
    void OnBnClickedPaperConfig();
    void OnBnClickedExport();
    void OnBnClickedImport();
    void OnBnClickedBidirectional();

    DECLARE_MESSAGE_MAP()

private:
    // One substitution list with its text, colour value, "Other Colors"
    // position and custom colour.
    struct ColorRow {
        int id;
        const wchar_t* key;
        bool converted;  // a converted-colour list (with "Other Colors")
        CColorComboBox* combo;
        CString* text;
        int* colour;
        int* other_index;
        int* custom;
        HT_Smart_Pointer<HT_Custom_Config_Item>* item;
    };
    static constexpr int kColorRowCount = 6;
    ColorRow color_row(int row);

    // One of the ten per-paper values: its key at each resolution (0 Speed,
    // 1 Quality), its field of a paper block, where the dialog keeps it, its
    // item and its default.
    struct PaperValueRow {
        const wchar_t* speed_key;
        const wchar_t* quality_key;
        std::int32_t PaperValues::*field;
        int* value;
        HT_Smart_Pointer<HT_Custom_Config_Item>* item;
        int fallback;
        const wchar_t* key(int mode) const { return mode == 0 ? speed_key : quality_key; }
    };
    using PaperValueRows = std::array<PaperValueRow, kPaperValueCount>;
    PaperValueRows paper_value_rows();

    // The steps of OnInitDialog.
    void OpenWorkingFile();
    void ReadDeviceKind(const HT_Plotter_Definition& def);
    void ReleaseItems();
    void ReadColorRows(const HT_Plotter_Definition& def);
    void ReadFlags(const HT_Plotter_Definition& def);
    void ReadDeviceKeys(const HT_Plotter_Definition& def);
    void FillPaperList();
    void ReadPaperValues(const HT_Plotter_Definition& def);

    void OnCloseupColor(int row);
    void ApplySubstitutionRule();
    void EnableRowCombos(int row, bool enable);
    void ApplyColorModeList(int paper);
    void SetBidirectionalCheck();
    int CurrentPaper() const;
    PaperValues DialogValues();
    void TakeValues(const PaperValues& values);
    // The key's value, or `fallback`; true only when the value came from
    // the item (capability and item present, long data).
    bool ReadLongKey(const HT_Plotter_Definition& definition, const wchar_t* key, int& value, int fallback,
                     HT_Smart_Pointer<HT_Custom_Config_Item>& item);
    void WriteLong(const HT_Smart_Pointer<HT_Custom_Config_Item>& item, LONG value);
    void WriteBool(const HT_Smart_Pointer<HT_Custom_Config_Item>& item, bool value);
    void ShowError(const wchar_t* text);

public:
    HMODULE m_hColorDll;
    int m_bChangeColor;
    int m_bDraw2Black;
    int m_bConvertColor1, m_bConvertColor2, m_bConvertColor3;

    CColorComboBox m_comboCompare1;
    CString m_strCompare1;
    int m_nCompare1;
    int m_nOtherIndexCompare1;
    CColorComboBox m_comboCompare2;
    CString m_strCompare2;
    int m_nCompare2;
    int m_nOtherIndexCompare2;
    CColorComboBox m_comboCompare3;
    CString m_strCompare3;
    int m_nCompare3;
    int m_nOtherIndexCompare3;
    CColorComboBox m_comboSwap1;
    CString m_strSwap1;
    int m_nSwap1;
    int m_nOtherIndexSwap1;
    CColorComboBox m_comboSwap2;
    CString m_strSwap2;
    int m_nSwap2;
    int m_nOtherIndexSwap2;
    CColorComboBox m_comboSwap3;
    CString m_strSwap3;
    int m_nSwap3;
    int m_nOtherIndexSwap3;

    int m_bColorDevice;
    CString m_strColorMode;
    int m_nColorMode;
    CString m_strGamma;
    int m_nGamma;
    CString m_strPaperType;
    int m_nPaperKind;
    int m_nPaperKindPk;
    int m_bBidirectional;
    int m_nCartrigeOpt;
    int m_nColor4Mode;
    int m_nDeviceID;
    int m_nResolutionMode;
    int m_nPrintModeRow;
    int m_bColorModeEnabled;
    float m_fDpiX, m_fDpiY;
    int m_nPendingColor;
    int m_customCompare1, m_customCompare2, m_customCompare3;
    int m_customSwap1, m_customSwap2, m_customSwap3;

    HT_Smart_Pointer<HT_Plotter_Definition> m_pDefinition;
    HT_Smart_Pointer<HT_Custom_Config_Item> m_itemChangeColor, m_itemDraw2Black, m_itemConvertColor1,
        m_itemConvertColor2, m_itemConvertColor3, m_itemCompare1, m_itemCompare2, m_itemCompare3, m_itemSwap1,
        m_itemSwap2, m_itemSwap3, m_itemDeviceID, m_itemGammaMode, m_itemPaperKindMode, m_itemPaperKindModePk,
        m_itemBothSideProcess, m_itemColorCorrectMode, m_itemFeedOffset, m_itemInkDensity, m_itemInkDensity2,
        m_itemPaperThick, m_itemVacuumIndex, m_itemCartrigeOpt, m_itemColor4Mode, m_itemPageDryingTime,
        m_itemPlatenGapMode, m_itemRollTensionMode;
};
