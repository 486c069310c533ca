// Fixed colour entries, the palette table by its hue/shade rule, how a
// list paints an entry, and the fill and selection functions of the colour
// lists.
#include "color_combo.h"
#include "shared_values.h"

#include <cmath>

namespace {

// list_value is what fill stores as item data and what fixed_entry_of searches; swatch is what
// DrawItem paints and what fills palette entries 0 to 7.
struct FixedColor {
    int list_value;
    COLORREF swatch;
};

// Entries 0 to 7 of every colour list, named by strings 3 to 10.
static const FixedColor kFixedColors[] = {
    {0x000000, 0xFFFFFF},  // White
    {0x0000FF, 0x0000FF},  // Red
    {0x00FFFF, 0x00FFFF},  // Yellow
    {0x00FF00, 0x00FF00},  // Green
    {0xFFFF00, 0xFFFF00},  // Cyan
    {0xFF0000, 0xFF0000},  // Blue
    {0xFF00FF, 0xFF00FF},  // Magenta
    {0xFFFFFF, 0x000000},  // Black
};

// The array is wrapped in a struct so that build_palette_table can return it by value into the
// function static below.
struct PaletteTable {
    COLORREF entries[256];
};

// HSV to COLORREF, each channel floor(255 x component).
COLORREF hsv(double hue, double saturation, double value)
{
    // The hues used here are 15 x h for h 0 to 23, so sector runs 0 to 5 and f is the fraction
    // inside it; hue 75 gives sector 1, f 0.25, so r = q, g = value and b = p.
    const int sector = static_cast<int>(std::floor(hue / 60.0));
    const double f = hue / 60.0 - sector;
    const double p = value * (1 - saturation), q = value * (1 - saturation * f), t = value * (1 - saturation * (1 - f));
    double r = 0, g = 0, b = 0;
    switch (sector % 6) {
    case 0:
        r = value;
        g = t;
        b = p;
        break;
    case 1:
        r = q;
        g = value;
        b = p;
        break;
    case 2:
        r = p;
        g = value;
        b = t;
        break;
    case 3:
        r = p;
        g = q;
        b = value;
        break;
    case 4:
        r = t;
        g = p;
        b = value;
        break;
    default:
        r = value;
        g = p;
        b = q;
        break;
    }
    // Red goes in the low byte and blue in bits 16 to 23; value 0.65 gives floor(165.75) = 165.
    auto channel = [](double c) { return static_cast<COLORREF>(std::floor(255.0 * c)); };
    return channel(r) | channel(g) << 8 | channel(b) << 16;
}

// Entries 0 to 7 are the list swatches, 8 and 9 are near-whites, and 10 to 249 are 24 hues x 5
// shades x 2 saturations at 10 + 10h + 2k + s; for example h 2, k 1, s 1 gives entry 33. Entries
// 250 to 255 are greys.
PaletteTable build_palette_table()
{
    static const double kShadeValues[] = {1.0, 0.65, 0.5, 0.3, 0.15};
    static const COLORREF kGreys[] = {0x545454, 0x767676, 0x989898, 0xBABABA, 0xDCDCDC, 0xFCFCFC};
    PaletteTable t{};
    for (int i = 0; i < 8; ++i)
        t.entries[i] = kFixedColors[i].swatch;
    t.entries[8] = 0xFEFEFE;
    t.entries[9] = 0xFDFDFD;
    for (int h = 0; h < 24; ++h)
        for (int k = 0; k < 5; ++k)
            for (int s = 0; s < 2; ++s)
                t.entries[10 + 10 * h + 2 * k + s] = hsv(15.0 * h, s ? 0.5 : 1.0, kShadeValues[k]);
    // The pure hues must not equal a list colour: their zero channels become 1.
    for (int index : {10, 50, 90, 130, 170, 210}) {
        COLORREF c = t.entries[index];
        for (int shift : {0, 8, 16})
            if (((c >> shift) & 0xFF) == 0)
                c |= 1u << shift;
        t.entries[index] = c;
    }
    for (int i = 0; i < 6; ++i)
        t.entries[250 + i] = kGreys[i];
    return t;
}

// The table is built on the first call only; later calls return the same table.
const PaletteTable& palette_table()
{
    static const PaletteTable table = build_palette_table();
    return table;
}

CString color_name(UINT id)
{
    CString text;
    text.LoadString(id);
    return text;
}

// The strings start at id 3, so nine entries end with id 11, "Other Colors". Only the first eight
// entries get their item data here, so entries must be at least 8.
void fill(CComboBox* combo, int entries)
{
    combo->ResetContent();
    for (int i = 0; i < entries; ++i)
        combo->AddString(color_name(kFirstColorNameId + static_cast<UINT>(i)));
    for (int i = 0; i < kFixedColorCount; ++i)
        combo->SetItemData(i, static_cast<DWORD_PTR>(kFixedColors[i].list_value));
}

}  // namespace

const COLORREF (&palette_color_table)[256] = palette_table().entries;

int fixed_entry_of(int list_value)
{
    for (int i = 0; i < kFixedColorCount; ++i)
        if (kFixedColors[i].list_value == list_value)
            return i;
    return -1;
}

CColorComboBox::CColorComboBox() : m_customColor(-1) {}

CColorComboBox::~CColorComboBox() = default;

// An itemID of -1 means there is no item to paint. The palette selected here is restored at the
// end.
void CColorComboBox::DrawItem(LPDRAWITEMSTRUCT item)
{
    if (static_cast<int>(item->itemID) == -1)
        return;
    CDC* dc = CDC::FromHandle(item->hDC);
    if (!dc)
        return;
    CPalette* previous = nullptr;
    if (g_pColorPalette) {
        previous = dc->SelectPalette(g_pColorPalette, FALSE);
        dc->RealizePalette();
    }

    const bool disabled = (item->itemState & ODS_DISABLED) != 0;
    dc->SetTextColor(GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
    dc->SetBkColor(GetSysColor(disabled ? COLOR_BTNFACE : COLOR_WINDOW));

    const CRect rect(item->rcItem);
    CString text;
    GetLBText(static_cast<int>(item->itemID), text);
    const int height = rect.Height();
    // With an item height of 20, the square spans left+2 to left+18 and the text starts at
    // left+21.
    const int side = height - 4;
    const CSize extent = dc->GetTextExtent(text);
    dc->ExtTextOut(rect.left + 5 + side, rect.top + (height - extent.cy) / 2, ETO_OPAQUE | ETO_CLIPPED, &rect, text);

    const int index = ColorNameToIndex(text);
    // The swatch follows the text, not the item data. Casting -1 gives 0xFFFFFFFF, whose low three
    // bytes paint white.
    const COLORREF swatch =
        index < 0 ? static_cast<COLORREF>(m_customColor) : kFixedColors[static_cast<std::size_t>(index)].swatch;
    const CRect square(rect.left + 2, rect.top + 2, rect.left + 2 + side, rect.bottom - 2);
    CBrush fill(PALETTERGB(GetRValue(swatch), GetGValue(swatch), GetBValue(swatch)));
    dc->FillRect(&square, &fill);
    dc->FrameRect(&square, CBrush::FromHandle(static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));

    if (item->itemState & ODS_FOCUS)
        dc->DrawFocusRect(&rect);
    if (g_pColorPalette)
        dc->SelectPalette(previous, FALSE);
}

int CColorComboBox::ColorNameToIndex(const CString& text) const
{
    for (int i = 0; i < kFixedColorCount; ++i)
        if (text == color_name(kFirstColorNameId + static_cast<UINT>(i)))
            return i;
    return -1;
}

// A colour with no fixed entry leaves the list with no selection and *text unchanged.
void FillOriginalColorCombo(CComboBox* combo, int colour, CString* text)
{
    fill(combo, kFixedColorCount);
    const int entry = fixed_entry_of(colour);
    if (entry < 0)
        return;
    *text = color_name(kFirstColorNameId + static_cast<UINT>(entry));
    combo->SetCurSel(entry);
}

void FillConvertedColorCombo(CComboBox* combo, int colour, CString* text)
{
    fill(combo, kFixedColorCount + 1);
    // The "Other Colors" entry keeps the caller's colour as its item data.
    combo->SetItemData(kOtherColorsIndex, static_cast<DWORD_PTR>(static_cast<std::uint32_t>(colour)));
    const int entry = fixed_entry_of(colour);
    if (entry >= 0) {
        *text = color_name(kFirstColorNameId + static_cast<UINT>(entry));
        combo->SetCurSel(entry);
    } else {
        *text = color_name(kOtherColorsNameId);
        combo->SetCurSel(kOtherColorsIndex);
    }
}

void SelectColorEntry(CComboBox* combo, int colour)
{
    const int entry = fixed_entry_of(colour);
    if (entry >= 0)
        combo->SetCurSel(entry);
}

// Fixed entries come first, so list value 0 (White) returns 0 even though palette entry 0 holds
// 0xFFFFFF. Otherwise the first matching palette index from 1 is returned; for example, 0x0101FF
// gives 10. With no match the result is 0.
int ColorToPaletteIndex(int colour)
{
    const int entry = fixed_entry_of(colour);
    if (entry >= 0)
        return entry;
    for (int i = 1; i < 256; ++i)
        if (palette_color_table[i] == static_cast<COLORREF>(colour))
            return i;
    return 0;
}
