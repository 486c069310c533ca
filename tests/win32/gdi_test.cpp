// Recorded drawing: a window's device context keeps every drawing call with
// the colours and palette in force at the time, brushes and palettes are
// told apart when deleted, stock objects outlive DeleteObject, and the
// system colours and the stand-in font answer their fixed values.
#include <win32_host.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// GetDC takes any window handle; these stand for two windows.
HWND const kWindow = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x4000));
// A second window handle whose log must stay empty, showing that drawing is logged per window and
// not globally.
HWND const kOtherWindow = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x5000));

// RECT has no equality operator, so records are compared to the expected rectangles field by
// field.
bool same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class Drawing : public ::testing::Test {
protected:
    // Recorded drawing is cleared before and after each test, so no test sees records left by
    // another.
    void SetUp() override { win32::clear_drawing(); }
    void TearDown() override { win32::clear_drawing(); }
};

TEST_F(Drawing, AWindowsContextRecordsEachCallWithTheStateOfTheTime)
{
    HDC dc = GetDC(kWindow);
    ASSERT_NE(dc, nullptr);
    // A fresh context writes black on white.
    EXPECT_EQ(SetTextColor(dc, RGB(1, 2, 3)), 0x000000u);
    // Each colour setter returns the colour it replaces as a COLORREF, 0x00BBGGRR, so the RGB(1,
    // 2, 3) set just before comes back as 0x030201.
    EXPECT_EQ(SetTextColor(dc, RGB(128, 128, 128)), 0x030201u);
    // RGB(212, 208, 200) is stored as 0xC8D0D4, the background the first three records carry.
    EXPECT_EQ(SetBkColor(dc, RGB(212, 208, 200)), 0xFFFFFFu);

    const RECT item{0, 0, 140, 16}, swatch{2, 2, 14, 14};
    // The count of 3 cuts the string, so only "Red" is recorded, at the origin (17, 1) with the
    // item rectangle.
    ASSERT_TRUE(ExtTextOutW(dc, 17, 1, ETO_OPAQUE | ETO_CLIPPED, &item, L"Redder", 3, nullptr));
    // PALETTERGB sets the 0x02 flag byte above the colour, so this brush records as 0x020000FF
    // rather than plain red 0x0000FF.
    HBRUSH red = CreateSolidBrush(PALETTERGB(255, 0, 0));

    LOGPALETTE palette{0x300, 1, {{9, 8, 7, PC_NOCOLLAPSE}}};
    HPALETTE logical = CreatePalette(&palette);
    // A fresh context has no palette selected, so the first selection returns null; from here each
    // fill and frame records this palette.
    EXPECT_EQ(SelectPalette(dc, logical, FALSE), nullptr);
    EXPECT_NE(FillRect(dc, &swatch, red), 0);
    EXPECT_NE(FrameRect(dc, &swatch, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);
    // Deselecting hands back the palette in force, and the focus rectangle drawn after it records
    // no palette.
    EXPECT_EQ(SelectPalette(dc, nullptr, FALSE), logical);
    // The background changes between calls, so only the focus record sees white while the earlier
    // three keep 0xC8D0D4.
    SetBkColor(dc, RGB(255, 255, 255));
    EXPECT_TRUE(DrawFocusRect(dc, &item));

    const auto ops = win32::drawn(dc);
    ASSERT_EQ(ops.size(), 4u);
    EXPECT_EQ(ops[0].kind, win32::DrawKind::text);
    EXPECT_TRUE(same(ops[0].rect, item));
    EXPECT_EQ(ops[0].text, L"Red");
    EXPECT_EQ(ops[0].x, 17);
    EXPECT_EQ(ops[0].y, 1);
    // Options 6 is ETO_OPAQUE (2) combined with ETO_CLIPPED (4).
    EXPECT_EQ(ops[0].options, 6u);
    // The text was drawn before the palette was selected, so its record holds none.
    EXPECT_EQ(ops[0].palette, nullptr);

    EXPECT_EQ(ops[1].kind, win32::DrawKind::fill);
    EXPECT_TRUE(same(ops[1].rect, swatch));
    EXPECT_EQ(ops[1].brush, 0x020000FFu);
    EXPECT_EQ(ops[1].palette, logical);
    EXPECT_EQ(ops[2].kind, win32::DrawKind::frame);
    EXPECT_EQ(ops[2].brush, 0x000000u);
    EXPECT_EQ(ops[2].palette, logical);
    // All three were drawn after the grey text and button-face background were set, so each record
    // holds both.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ops[i].text_colour, 0x808080u) << i;
        EXPECT_EQ(ops[i].background, 0xC8D0D4u) << i;
    }
    EXPECT_EQ(ops[3].kind, win32::DrawKind::focus);
    EXPECT_TRUE(same(ops[3].rect, item));
    EXPECT_EQ(ops[3].background, 0xFFFFFFu);
    EXPECT_EQ(ops[3].palette, nullptr);

    // The window's log keeps them past the release; another window's is apart.
    EXPECT_EQ(ReleaseDC(kOtherWindow, dc), 0);
    EXPECT_EQ(ReleaseDC(kWindow, dc), 1);
    // The released context's own log is gone, but the window's log keeps all four records until
    // clear_drawing, which empties window logs too.
    EXPECT_TRUE(win32::drawn(dc).empty());
    EXPECT_EQ(win32::drawn_on(kWindow).size(), 4u);
    EXPECT_TRUE(win32::drawn_on(kOtherWindow).empty());
    win32::clear_drawing();
    EXPECT_TRUE(win32::drawn_on(kWindow).empty());
    EXPECT_TRUE(DeleteObject(red));
    EXPECT_TRUE(DeleteObject(logical));
}

TEST_F(Drawing, DeleteObjectTellsPalettesFromBrushesAndSparesStockObjects)
{
    HDC dc = CreateCompatibleDC(nullptr);
    const RECT r{0, 0, 4, 4};
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    LOGPALETTE one{0x300, 1, {{1, 2, 3, 0}}};
    HPALETTE palette = CreatePalette(&one);

    // A brush is no palette and a palette no brush.
    EXPECT_EQ(SelectPalette(dc, reinterpret_cast<HPALETTE>(brush), FALSE), nullptr);
    EXPECT_EQ(FillRect(dc, &r, reinterpret_cast<HBRUSH>(palette)), 0);

    EXPECT_TRUE(DeleteObject(brush));
    // A second delete of the same brush fails, and filling with the deleted handle returns 0
    // without a record.
    EXPECT_FALSE(DeleteObject(brush));
    EXPECT_EQ(FillRect(dc, &r, brush), 0);
    // palette_entries lists a live palette's entries and is empty once the palette is deleted.
    EXPECT_EQ(win32::palette_entries(palette).size(), 1u);
    EXPECT_TRUE(DeleteObject(palette));
    EXPECT_TRUE(win32::palette_entries(palette).empty());

    for (int stock : {WHITE_BRUSH, BLACK_BRUSH}) {
        HBRUSH b = static_cast<HBRUSH>(GetStockObject(stock));
        // DeleteObject reports success on a stock brush, yet the brush still fills afterwards.
        EXPECT_TRUE(DeleteObject(b));
        EXPECT_NE(FillRect(dc, &r, b), 0) << stock;
    }
    const auto ops = win32::drawn(dc);
    // Only the two stock fills were recorded; the refused fills on the palette and the deleted
    // brush left nothing.
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].brush, 0xFFFFFFu);
    EXPECT_EQ(ops[1].brush, 0x000000u);
    EXPECT_TRUE(DeleteDC(dc));
    // A context can be deleted once; after that its setters answer CLR_INVALID.
    EXPECT_FALSE(DeleteDC(dc));
    EXPECT_EQ(SetTextColor(dc, 0), CLR_INVALID);
}

TEST_F(Drawing, EachGetDCIsANewContextThatOnlyReleaseDCGivesBack)
{
    // Counted relative to the start, so contexts already open elsewhere don't change the check.
    const int before = win32::live_window_dcs();
    // Two GetDC calls on one window give two distinct contexts, and the screen context from a null
    // window is counted too.
    HDC first = GetDC(kWindow), second = GetDC(kWindow), screen = GetDC(nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(win32::live_window_dcs(), before + 3);
    // DeleteDC refuses a window context, leaving it live for the ReleaseDC that follows.
    EXPECT_FALSE(DeleteDC(first));
    EXPECT_EQ(ReleaseDC(kWindow, first), 1);
    // A context is given back once; the second release returns 0.
    EXPECT_EQ(ReleaseDC(kWindow, first), 0);
    EXPECT_EQ(ReleaseDC(kWindow, second), 1);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    EXPECT_EQ(win32::live_window_dcs(), before);

    // A memory context is deleted, never released, and not counted.
    HDC memory = CreateCompatibleDC(nullptr);
    EXPECT_EQ(win32::live_window_dcs(), before);
    EXPECT_EQ(ReleaseDC(nullptr, memory), 0);
    EXPECT_TRUE(DeleteDC(memory));
}

// A failed check must not leave the palette screen on for later tests.
class PaletteScreen : public ::testing::Test {
protected:
    // Reset here rather than at the end of the test, so a failed check still turns the palette
    // screen off.
    void TearDown() override { win32::set_palette_screen(false); }
};

TEST_F(PaletteScreen, AnswersForALiveContextOnlyNeverANullOne)
{
    win32::set_palette_screen(true);
    PALETTEENTRY entries[256] = {};
    // A null context answers 0 for both queries even while the palette screen is on.
    EXPECT_EQ(GetDeviceCaps(nullptr, RASTERCAPS), 0);
    EXPECT_EQ(GetSystemPaletteEntries(nullptr, 0, 256, entries), 0u);
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, RASTERCAPS), RC_PALETTE);
    ASSERT_EQ(GetSystemPaletteEntries(screen, 0, 256, entries), 256u);
    // The last of the bottom ten static colours (sky blue, 166,202,240)
    // and the first of the top ten (cream, 255,251,240).
    EXPECT_EQ(entries[9].peRed + 0, 166);
    EXPECT_EQ(entries[9].peGreen + 0, 202);
    EXPECT_EQ(entries[246].peRed + 0, 255);
    EXPECT_EQ(entries[246].peGreen + 0, 251);
    win32::set_palette_screen(false);
    // With the palette screen off, the same live screen context reports no entries.
    EXPECT_EQ(GetSystemPaletteEntries(screen, 0, 256, entries), 0u);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

// One system colour index paired with the COLORREF it must return.
struct SystemColour {
    int index;
    COLORREF colour;
};

class SystemColours : public ::testing::TestWithParam<SystemColour> {};

// Each instance checks one index against its fixed classic-scheme value.
TEST_P(SystemColours, AreTheClassicScheme) { EXPECT_EQ(GetSysColor(GetParam().index), GetParam().colour); }

INSTANTIATE_TEST_SUITE_P(Scheme, SystemColours,
                         ::testing::Values(SystemColour{COLOR_WINDOW, 0xFFFFFF},
                                           SystemColour{COLOR_WINDOWTEXT, 0x000000},
                                           SystemColour{COLOR_BTNFACE, 0xC8D0D4},  // 212, 208, 200
                                           SystemColour{COLOR_GRAYTEXT, 0x808080},
                                           SystemColour{COLOR_HIGHLIGHT, 0x6A240A},  // 10, 36, 106
                                           SystemColour{COLOR_HIGHLIGHTTEXT, 0xFFFFFF}));

TEST(TextExtent, IsSevenByThirteenPixelsACharacter)
{
    HDC dc = GetDC(nullptr);
    SIZE size{-1, -1};
    // Width is 7 pixels a character, so 12 characters give 84; height is 13 even for an empty
    // string.
    ASSERT_TRUE(GetTextExtentPoint32W(dc, L"Other Colors", 12, &size));
    EXPECT_EQ(size.cx, 84);
    EXPECT_EQ(size.cy, 13);
    ASSERT_TRUE(GetTextExtentPoint32W(dc, L"", 0, &size));
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, 13);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
    // Once released the context is gone, so measuring on it fails.
    EXPECT_FALSE(GetTextExtentPoint32W(dc, L"x", 1, &size));
}

}  // namespace
