// Owner-drawn lists: the framework measures them once, paints the closed
// list's selection field at opening and whenever its look changes, reflects
// WM_DRAWITEM to the list's DrawItem, paints any entry on request, and
// records and prints what was painted. GDI objects are found from their
// handles.
#include "probe_fixture.h"

#include <afxwin.h>
#include <mfc_script.h>
#include <win32_host.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One DrawItem call as seen by the list. RECT has no ==, so operator== compares its four fields
// one by one.
struct DrawCall {
    int item;
    UINT state;
    RECT rect;
    DWORD_PTR data;
    bool operator==(const DrawCall& o) const
    {
        return item == o.item && state == o.state && rect.left == o.rect.left && rect.top == o.rect.top &&
               rect.right == o.rect.right && rect.bottom == o.rect.bottom && data == o.data;
    }
};

std::ostream& operator<<(std::ostream& out, const DrawCall& c)
{
    // Used in googletest failure messages, with the state in hexadecimal and then switched back to
    // decimal.
    return out << "{" << c.item << ", 0x" << std::hex << c.state << std::dec << ", " << c.rect.left << "," << c.rect.top
               << "-" << c.rect.right << "," << c.rect.bottom << ", " << c.data << "}";
}

// Fills the entry with its item data as colour and writes its text.
class SwatchList : public CComboBox {
public:
    std::vector<DrawCall> calls;
    int measured = 0;
    UINT height_answer = 0;

    // Every call is recorded, including item -1, which paints an empty selection field. Such a
    // call returns before drawing, because there is no entry text to fetch.
    void DrawItem(LPDRAWITEMSTRUCT item) override
    {
        calls.push_back({static_cast<int>(item->itemID), item->itemState, item->rcItem, item->itemData});
        if (static_cast<int>(item->itemID) < 0)
            return;
        CDC* dc = CDC::FromHandle(item->hDC);
        // Each entry's item data holds its colour, so the fill shows which entry was painted.
        CBrush brush(static_cast<COLORREF>(item->itemData));
        dc->FillRect(&item->rcItem, &brush);
        CString text;
        GetLBText(static_cast<int>(item->itemID), text);
        dc->ExtTextOut(0, 0, 0, nullptr, text);
    }
    // Counts the measuring calls. A height_answer of 0 leaves the height as the framework gave it,
    // 16 pixels in the tests.
    void MeasureItem(LPMEASUREITEMSTRUCT item) override
    {
        ++measured;
        if (height_answer)
            item->itemHeight = height_answer;
    }
};

class PaintProbe : public CDialog {
public:
    PaintProbe() : CDialog(200) {}

    SwatchList m_list;
    int selection = 0;
    bool subclass = true;

    // The list is filled after the base call, which has already subclassed it onto m_list when
    // subclass is true.
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        auto* list = static_cast<CComboBox*>(GetDlgItem(70));
        static const struct {
            const wchar_t* text;
            COLORREF colour;
        } entries[] = {{L"Alpha", 0x0000FF}, {L"Beta", 0x00FF00}, {L"Gamma", 0xFF0000}};
        for (const auto& e : entries)
            list->SetItemData(list->AddString(e.text), e.colour);
        // A selection of -1 leaves the list with no entry chosen, so its field is painted as item
        // -1.
        list->SetCurSel(selection);
        return TRUE;
    }

protected:
    void DoDataExchange(CDataExchange* dx) override
    {
        // With subclass false, m_list stays unattached and its DrawItem is never reached, as
        // AListWithoutItsObjectIsNotPainted expects.
        if (subclass)
            DDX_Control(dx, 70, m_list);
    }
    // Changes the data of Gamma, which is not selected. The first test still expects the field to
    // be painted again after it.
    void OnGo() { m_list.SetItemData(2, 0x808080); }
    void OnOff() { m_list.EnableWindow(FALSE); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PaintProbe, CDialog)
ON_BN_CLICKED(50, &PaintProbe::OnGo)
ON_BN_CLICKED(60, &PaintProbe::OnOff)
END_MESSAGE_MAP()

class OwnerDraw : public ProbeFixture {
protected:
    // Returns list 70 from the last recorded dialog. When the list is absent, it records a failure
    // and returns an empty state.
    mfc::ControlState list_state() const
    {
        const mfc::DialogState last = last_dialog();
        for (const mfc::ControlState& c : last.controls)
            if (c.id == 70)
                return c;
        ADD_FAILURE() << "no list";
        return mfc::ControlState{};
    }
};

// The flag that marks a paint of the closed list's selection field, as opposed to an entry painted
// on request.
const UINT kEdit = ODS_COMBOBOXEDIT;

TEST_F(OwnerDraw, TheSelectionFieldIsPaintedWhenItsLookChanges)
{
    PaintProbe dialog;
    run(dialog,
        "click 10\n"        // focus elsewhere: the list looks the same
        "select 70 beta\n"  // new selection, and the focus
        "click 10\n"        // the focus leaves
        "click 50\n"        // another entry's item data changes
        "repaint 40\n"      // nothing of the list changes
        "click 60\n"        // disabled
        "cancel\n");
    // 40 dialog units wide, the default 16 pixels high.
    const RECT field{0, 0, 70, 16};
    // Trace of the paints: the opening paints entry 0; the selection adds the focus flag; the
    // focus leaving paints without it; Gamma's data change paints again; the disabling paints with
    // ODS_DISABLED. The first click and the repaint of 40 give no call.
    EXPECT_EQ(dialog.m_list.calls, (std::vector<DrawCall>{{0, kEdit, field, 0x0000FF},
                                                          {1, kEdit | ODS_FOCUS, field, 0x00FF00},
                                                          {1, kEdit, field, 0x00FF00},
                                                          {1, kEdit, field, 0x00FF00},
                                                          {1, kEdit | ODS_DISABLED, field, 0x00FF00}}));
    EXPECT_EQ(dialog.m_list.measured, 1);

    const mfc::ControlState list = list_state();
    EXPECT_TRUE(list.owner_drawn);
    // The record keeps the last paint only: the fill with Beta's colour, then its text.
    ASSERT_EQ(list.painted.drawn.size(), 2u);
    EXPECT_EQ(list.painted.drawn[0].kind, win32::DrawKind::fill);
    EXPECT_EQ(list.painted.drawn[0].brush, 0x00FF00u);
    EXPECT_EQ(list.painted.drawn[1].text, L"Beta");
    EXPECT_NE(mfc::describe(last_dialog())
                  .find("  70 COMBOBOX selection \"Beta\" of [Alpha, Beta, Gamma] swatch 0x00FF00 \"Beta\" disabled\n"),
              std::string::npos);
}

TEST_F(OwnerDraw, AnyEntryPaintsOnRequestAtTheMeasuredHeight)
{
    PaintProbe dialog;
    dialog.selection = -1;
    dialog.m_list.height_answer = 20;
    std::vector<mfc::ItemPaint> painted;
    // Runs once the dialog is shown, which the script's "show" line waits for. It paints Gamma as
    // selected and asks the same of list 30, which is not owner-drawn.
    mfc::on_show([&](CWnd* shown) {
        painted.push_back(mfc::paint_item(shown, 70, 2, ODS_SELECTED));
        painted.push_back(mfc::paint_item(shown, 30, 0, 0));  // no owner-drawn list
    });
    run(dialog, "show\ncancel\n");
    const RECT item{0, 0, 70, 20};
    // The field's item -1 carries data 0, and both rectangles take the 20 pixels that MeasureItem
    // answered.
    EXPECT_EQ(dialog.m_list.calls, (std::vector<DrawCall>{{-1, kEdit, item, 0}, {2, ODS_SELECTED, item, 0xFF0000}}));
    ASSERT_EQ(painted.size(), 2u);
    ASSERT_EQ(painted[0].drawn.size(), 2u);
    EXPECT_EQ(painted[0].drawn[0].brush, 0xFF0000u);
    EXPECT_EQ(painted[0].drawn[1].text, L"Gamma");
    EXPECT_TRUE(painted[1].drawn.empty());
    // The record of list 70 is still the last paint of its field, item -1, which drew nothing.
    EXPECT_NE(mfc::describe(last_dialog()).find("Gamma] nothing painted\n"), std::string::npos);
}

TEST_F(OwnerDraw, AListWithoutItsObjectIsNotPainted)
{
    PaintProbe dialog;
    dialog.subclass = false;
    run(dialog, "select 70 gamma\ncancel\n");
    EXPECT_TRUE(dialog.m_list.calls.empty());
    EXPECT_TRUE(list_state().painted.drawn.empty());
}

TEST_F(OwnerDraw, FromHandleFindsTheOwnerElseATemporaryThatLeavesTheHandle)
{
    CBrush red(RGB(255, 0, 0));
    // FromHandle on an object's own handle returns that object, and on a null handle returns null.
    EXPECT_EQ(CBrush::FromHandle(red), &red);
    EXPECT_EQ(CDC::FromHandle(nullptr), nullptr);

    LOGPALETTE one{0x300, 1, {{1, 2, 3, 0}}};
    HPALETTE handle = CreatePalette(&one);
    CPalette* temporary = CPalette::FromHandle(handle);
    ASSERT_NE(temporary, nullptr);
    EXPECT_EQ(static_cast<HPALETTE>(*temporary), handle);
    // An unknown handle gets a temporary wrapper, and asking again before idle time returns the
    // same one.
    EXPECT_EQ(CPalette::FromHandle(handle), temporary);
    // A modal loop's idle time frees the temporary, not the palette.
    PaintProbe dialog;
    run(dialog, "cancel\n");
    EXPECT_EQ(win32::palette_entries(handle).size(), 1u);
    EXPECT_TRUE(DeleteObject(handle));
}

TEST(WindowDC, EachGetDCTakesANewContextThatReleaseDCGivesBack)
{
    HWND handle = mfc::create_host_window();
    CWnd window;
    ASSERT_TRUE(window.Attach(handle));
    const int before = win32::live_window_dcs();
    CDC* first = window.GetDC();
    CDC* second = window.GetDC();
    ASSERT_TRUE(first && second);
    // Each GetDC returns a separate context, counted by live_window_dcs until ReleaseDC gives it
    // back, and each release returns 1.
    EXPECT_NE(first->m_hDC, second->m_hDC);
    EXPECT_EQ(win32::live_window_dcs(), before + 2);
    EXPECT_EQ(window.ReleaseDC(first), 1);
    EXPECT_EQ(window.ReleaseDC(second), 1);
    EXPECT_EQ(win32::live_window_dcs(), before);
    window.Detach();
    mfc::destroy_host_window(handle);
}

}  // namespace
