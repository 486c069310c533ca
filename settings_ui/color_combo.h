// The colour lists of the colour substitution rows: the owner-drawn combo
// box, the fixed list entries, the colour picker's palette table and the
// functions that fill the lists and find entries and palette indexes.
#pragma once

#include <afxwin.h>

#include <cstdint>

// The colour stored for a list entry: "White" 0 and "Black" 0xFFFFFF (the
// stored convention exchanges them), the others their COLORREF. The
// swatches are the named colours.
constexpr int kColorBlack = 0xFFFFFF;
constexpr int kFixedColorCount = 8;
constexpr int kOtherColorsIndex = 8;

// String ids of the entry texts: 3 "White" ... 10 "Black", 11 "Other Colors".
constexpr UINT kFirstColorNameId = 3;
constexpr UINT kOtherColorsNameId = 11;

// Index 0 to 7 of a list value, or -1.
int fixed_entry_of(int list_value);

// Colours of the colour picker's 256 palette indexes.
extern const COLORREF (&palette_color_table)[256];

class CColorComboBox : public CComboBox {
public:
    CColorComboBox();
    ~CColorComboBox() override;
    // One entry: a swatch square of the item's height less 4 pixels, then
    // the entry's text. "Other Colors" shows m_customColor (white when it
    // is -1), not the entry's item data.
    void DrawItem(LPDRAWITEMSTRUCT item) override;

    // The swatch of the "Other Colors" entry; -1 when none.
    int m_customColor;

    // 0 to 7 when the text is exactly the name of a fixed colour, else -1.
    int ColorNameToIndex(const CString& text) const;
};

void FillOriginalColorCombo(CComboBox* combo, int colour, CString* text);
void FillConvertedColorCombo(CComboBox* combo, int colour, CString* text);
void SelectColorEntry(CComboBox* combo, int colour);
int ColorToPaletteIndex(int colour);
