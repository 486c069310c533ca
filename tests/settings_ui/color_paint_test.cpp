// The colour lists paint their entries: swatch, frame, text, colours,
// focus and palette, through the dialog the host opens. Every list is
// 80 dialog units wide (140 pixels) and 16 pixels high per entry, so an
// entry's rectangle is 0,0-140,16, its swatch 2,2-14,14 and its text, 13
// pixels high, stands at 17,1.
#include "dialog_fixture.h"

#include <afxwin.h>
#include <win32_host.h>

#include <cstdio>

namespace {

// Checks how the owner-drawn colour lists paint an entry by comparing recorded draw operations
// against the ones the list is expected to make. Each recorded win32::DrawOp is flattened into one
// readable line by text_of, and entry() builds the expected lines in the same format. The
// parameterized cases read the paint that a list recorded while the dialog was open. The other
// tests call mfc::paint_item from the on_show hook for chosen item indexes and states, or switch
// the host to a palette screen before running. configure_host must come before run, and each test
// reads the dialog's last state for template 101.
const RECT kItem{0, 0, 140, 16};
const RECT kSwatch{2, 2, 14, 14};
const COLORREF kWindow = 0xFFFFFF, kWindowText = 0x000000;
const COLORREF kButtonFace = 0xC8D0D4, kGrayText = 0x808080;  // RGB(212,208,200), RGB(128,128,128)

// Formats one draw operation as kind, rectangle, brush, text origin, ExtTextOut options,
// foreground and background, and whether a palette was selected. The op's text follows the fixed
// part, so a mismatch shows up as a readable string difference.
std::string text_of(const win32::DrawOp& op)
{
    // Indexed by the DrawKind value, so this order must follow the enum: fill, frame, text, focus.
    static const char* const kinds[] = {"fill", "frame", "text", "focus"};
    // snprintf truncates rather than overflows if the fixed part ever exceeds 160 characters.
    char line[160];
    std::snprintf(line, sizeof line, "%s %d,%d-%d,%d brush %08X at %d,%d options %u colours %06X on %06X%s ",
                  kinds[static_cast<int>(op.kind)], static_cast<int>(op.rect.left), static_cast<int>(op.rect.top),
                  static_cast<int>(op.rect.right), static_cast<int>(op.rect.bottom), static_cast<unsigned>(op.brush),
                  op.x, op.y, op.options, static_cast<unsigned>(op.text_colour), static_cast<unsigned>(op.background),
                  op.palette ? " with a palette" : "");
    std::string out = line;
    // Each wide character is narrowed on its own, which keeps the ASCII entry names such as "Other
    // Colors" intact.
    for (wchar_t c : op.text)
        out += static_cast<char>(c);
    return out;
}

std::vector<std::string> texts_of(const std::vector<win32::DrawOp>& ops)
{
    std::vector<std::string> out;
    for (const win32::DrawOp& op : ops)
        out.push_back(text_of(op));
    return out;
}

// One entry as the list's DrawItem paints it: the text (opaque, clipped
// to the entry), the swatch filled with the palette-relative colour and
// framed black, and the focus rectangle when the list has the focus.
std::vector<std::string> entry(const wchar_t* text, COLORREF swatch, bool enabled, bool focused)
{
    // An enabled entry is window text on window colour (black on white). A disabled one is grey
    // text on the button face.
    const COLORREF fg = enabled ? kWindowText : kGrayText, bg = enabled ? kWindow : kButtonFace;
    std::vector<win32::DrawOp> ops;
    // The text op covers the whole 140x16 entry, so ETO_OPAQUE also paints the entry's background.
    ops.push_back({win32::DrawKind::text, kItem, 0, text, 17, 1, ETO_OPAQUE | ETO_CLIPPED, fg, bg, nullptr});
    // Setting 0x02 in the high byte is what the PALETTERGB macro does. For a red swatch 0x0000FF
    // the expected brush is 0x020000FF.
    ops.push_back({win32::DrawKind::fill, kSwatch, 0x02000000u | swatch, L"", 0, 0, 0, fg, bg, nullptr});
    ops.push_back({win32::DrawKind::frame, kSwatch, 0x000000, L"", 0, 0, 0, fg, bg, nullptr});
    // The focus rectangle is drawn last and spans the whole entry, not the swatch.
    if (focused)
        ops.push_back({win32::DrawKind::focus, kItem, 0, L"", 0, 0, 0, fg, bg, nullptr});
    return texts_of(ops);
}

// Turns on colour changing and the first convert row. This enables the Swap1 list (1008), while a
// row with nothing enabling it, such as 1006, paints disabled.
const char kRowOne[] = "item.RASTER_ChangeColor = bool 1\nitem.RASTER_ConvertColor1 = bool 1\n";

struct ClosedList {
    const char* name;
    const char* config;
    const char* script;
    int id;
    const wchar_t* text;
    COLORREF swatch;
    bool enabled, focused;
};

class ClosedLists : public CustomDialogTest, public ::testing::WithParamInterface<ClosedList> {};

TEST_P(ClosedLists, PaintTheSelectedEntry)
{
    const ClosedList& p = GetParam();
    configure_host(std::string(kRowOne) + p.config);
    run(p.script);
    // Control 1008, 1004 or 1006 as it stood when dialog 101 last recorded its state, including
    // the last paint the list made of its selected entry.
    const mfc::ControlState list = control(last_state(101), p.id);
    ASSERT_TRUE(list.owner_drawn);
    EXPECT_EQ(texts_of(list.painted.drawn), entry(p.text, p.swatch, p.enabled, p.focused));
    // After painting, the list must not leave any palette behind that it selected into the device
    // context.
    EXPECT_EQ(list.painted.palette_left, nullptr);
}

// In stored_black, the stored 16777215 (0xFFFFFF) is shown as Black. That is the same value the
// picker-black test below expects Black to be stored as. In unknown_colour_is_white, a stored
// colour that is not in the list shows Other Colors with a white swatch. Clicking 1022 after
// picking moves the focus away, so focus_moved_on paints no focus rectangle.
INSTANTIATE_TEST_SUITE_P(
    Rows, ClosedLists,
    ::testing::Values(ClosedList{"fixed_colour", "item.RASTER_RGB_Swap1_IndexColor = long 255\n", "cancel\n", 1008,
                                 L"Red", 0x0000FF, true, false},
                      ClosedList{"stored_black", "item.RASTER_RGB_Compare1_IndexColor = long 16777215\n", "cancel\n",
                                 1004, L"Black", 0x000000, true, false},
                      ClosedList{"disabled_row", "", "cancel\n", 1006, L"White", 0xFFFFFF, false, false},
                      ClosedList{"unknown_colour_is_white", "item.RASTER_RGB_Swap1_IndexColor = long 1193046\n",
                                 "cancel\n", 1008, L"Other Colors", 0xFFFFFF, true, false},
                      ClosedList{"picked_colour_focused", "", "select 1008 other\ncolor 20\ncancel\n", 1008,
                                 L"Other Colors", 0x003FFF, true, true},
                      ClosedList{"focus_moved_on", "", "select 1008 other\ncolor 20\nclick 1022\ncancel\n", 1008,
                                 L"Other Colors", 0x003FFF, true, false}),
    [](const ::testing::TestParamInfo<ClosedList>& info) { return info.param.name; });

TEST_F(CustomDialogTest, OtherColorsKeepsTheCustomSwatchAfterAFixedPick)
{
    configure_host(kRowOne);
    struct Entry {
        int item;
        UINT state;
        std::vector<std::string> drawn;
    };
    // Item 8 is Other Colors and 1 is Red. Item 7 (Black) is painted with ODS_DISABLED and so in
    // grey on button face. The -1 item with ODS_COMBOBOXEDIT expects nothing drawn at all.
    const Entry entries[] = {
        {8, 0, entry(L"Other Colors", 0x003FFF, true, false)},
        {1, ODS_SELECTED | ODS_FOCUS, entry(L"Red", 0x0000FF, true, true)},
        {7, ODS_DISABLED, entry(L"Black", 0x000000, false, false)},
        {-1, ODS_COMBOBOXEDIT, {}},
    };
    std::vector<std::vector<std::string>> painted;
    // The hook runs when the script reaches "show", after the picker set colour 20 and Red was
    // selected. Each entry is painted with its own state while the dialog is up.
    mfc::on_show([&](CWnd* dialog) {
        for (const Entry& e : entries)
            painted.push_back(texts_of(mfc::paint_item(dialog, 1008, e.item, e.state).drawn));
    });
    // The script picks colour 20 through Other Colors, then selects Red, then paints and confirms
    // with OK.
    EXPECT_TRUE(run("select 1008 other\ncolor 20\nselect 1008 Red\nshow\nok\n"));
    // The entry's item data is red now; its swatch stays the picked colour.
    EXPECT_EQ(item_long(L"RASTER_RGB_Swap1_IndexColor"), 0x0000FF);
    ASSERT_EQ(painted.size(), 4u);
    for (std::size_t i = 0; i < painted.size(); ++i)
        EXPECT_EQ(painted[i], entries[i].drawn) << "entry " << entries[i].item;
}

TEST_F(CustomDialogTest, BlackFromThePickerIsStoredAsBlackAndPaintedBlack)
{
    configure_host(kRowOne);
    std::vector<std::string> other;
    // Painting item 8 with no state flags gives the unselected, unfocused Other Colors entry.
    mfc::on_show([&](CWnd* dialog) { other = texts_of(mfc::paint_item(dialog, 1008, 8, 0).drawn); });
    EXPECT_TRUE(run("select 1008 other\ncolor 7\nshow\nok\n"));
    // Picking colour 7 stores 0xFFFFFF while the entry paints its swatch as 0x000000.
    EXPECT_EQ(item_long(L"RASTER_RGB_Swap1_IndexColor"), 0xFFFFFF);
    EXPECT_EQ(other, entry(L"Other Colors", 0x000000, true, false));
}

TEST_F(CustomDialogTest, APaletteScreenPaintsThroughTheListsPaletteAndPutsItBack)
{
    // Only the painting during this run sees a palette screen. The flag is turned back off before
    // the recorded ops are inspected.
    win32::set_palette_screen(true);
    configure_host(kRowOne);
    run("show\ncancel\n");
    win32::set_palette_screen(false);
    const mfc::ItemPaint paint = control(last_state(101), 1008).painted;
    // Three ops are expected, with no focus rectangle because the list never gets the focus in
    // this script.
    ASSERT_EQ(paint.drawn.size(), 3u);
    for (const win32::DrawOp& op : paint.drawn) {
        ASSERT_NE(op.palette, nullptr);
        EXPECT_EQ(op.palette, paint.drawn[0].palette);
    }
    // The lists' palette: the colour cube's ends at 10 and 225.
    const auto entries = win32::palette_entries(paint.drawn[0].palette);
    ASSERT_EQ(entries.size(), 256u);
    // The RGB components of entry 10 summing to 0 means black, and those of entry 225 summing to
    // 765 means white.
    EXPECT_EQ(entries[10].peRed + entries[10].peGreen + entries[10].peBlue, 0);
    EXPECT_EQ(entries[225].peRed + entries[225].peGreen + entries[225].peBlue, 3 * 255);
    EXPECT_EQ(paint.palette_left, nullptr);
}

TEST_F(CustomDialogTest, ShowPrintsEachListsSwatchAndText)
{
    configure_host(std::string(kRowOne) + "item.RASTER_RGB_Swap1_IndexColor = long 65535\n");
    run("cancel\n");
    // describe renders every control of the last state as text, one line per control, with each
    // colour list's swatch and entry text.
    const std::string text = mfc::describe(last_state(101));
    EXPECT_NE(text.find("  1008 COMBOBOX selection \"Yellow\" of [White, Red, Yellow, Green, Cyan, Blue, Magenta, "
                        "Black, Other Colors] swatch 0x00FFFF \"Yellow\"\n"),
              std::string::npos)
        << text;
    // A row the configuration leaves off keeps White and is described as disabled.
    EXPECT_NE(text.find(" swatch 0xFFFFFF \"White\" disabled\n"), std::string::npos) << text;
}

}  // namespace
