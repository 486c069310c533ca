// The Paper Config dialog (template 133): black and colour ink density of
// the current paper, each a slider and an edit that follow each other.
#pragma once

#include <afxcmn.h>
#include <afxwin.h>

// Row of the paper-setting defaults for a paper index, resolution,
// cartridge option and colour flag (exactly 600 dpi is the upper half; a
// paper outside its list takes the first paper's row, as the device does).
int ComputePaperSettingRow(int paper, float dpi, int pk, int colour);

class CDlgDetailSetting : public CDialog {
public:
    explicit CDlgDetailSetting(CWnd* parent = nullptr);
    ~CDlgDetailSetting() override;

    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;

    void OnResetToDefaults();
    void OnOutOfMemoryBlackSlider(NMHDR* header, LRESULT* result);
    void OnReleasedCaptureBlackSlider(NMHDR* header, LRESULT* result);
    void OnUpdateBlackEdit();
    void OnCustomDrawBlackSlider(NMHDR* header, LRESULT* result);
    void OnOutOfMemoryColorSlider(NMHDR* header, LRESULT* result);
    void OnReleasedCaptureColorSlider(NMHDR* header, LRESULT* result);
    void OnUpdateColorEdit();
    void OnCustomDrawColorSlider(NMHDR* header, LRESULT* result);

    DECLARE_MESSAGE_MAP()

private:
    struct Row {
        CSliderCtrl* slider;
        int edit;
        int* value;
        CString* text;
    };
    Row black_row();
    Row color_row();
    static void SetUpSlider(CSliderCtrl& slider, int position);
    void SliderMoved(const Row& row, LRESULT* result);
    void ValidateEdit(const Row& row);

public:
    CSliderCtrl m_sliderBlack;
    CString m_strBlackLabel;
    CString m_strBlack;
    int m_nBlack;
    CSliderCtrl m_sliderColor;
    CString m_strColorLabel;
    CString m_strColor;
    int m_nColor;
};
