// Painting as the message loop would do it between the user's actions:
// trackbars whose position changed are drawn again (NM_CUSTOMDRAW), and
// owner-drawn lists whose selection field would look different are
// painted through their parent's WM_DRAWITEM, which the framework reflects
// to the list's DrawItem. SCRIPT.md states the rules.
#include "window.h"

namespace mfc::detail {

namespace {

// Windows' item height for a list whose parent measures nothing.
constexpr UINT kDefaultItemHeight = 16;

Window::Look look_of(const Window& list)
{
    const Window* dialog = list.parent;
    return Window::Look{list.selection, list.items, list.enabled, dialog && dialog->focus == &list};
}

// WM_MEASUREITEM once, before the list is first painted.
int item_height(Window& list)
{
    if (list.item_height > 0)
        return list.item_height;
    MEASUREITEMSTRUCT measure{ODT_COMBOBOX,
                              static_cast<UINT>(list.id),
                              0,
                              static_cast<UINT>(list.width),
                              kDefaultItemHeight,
                              list.items.empty() ? 0 : list.items[0].data};
    list.parent->bound->WindowProc(WM_MEASUREITEM, static_cast<WPARAM>(list.id), reinterpret_cast<LPARAM>(&measure));
    list.item_height =
        measure.itemHeight > 0 ? static_cast<int>(measure.itemHeight) : static_cast<int>(kDefaultItemHeight);
    return list.item_height;
}

// The closed list's selection field.
void paint_selection_field(Window& list)
{
    const Window::Look look = look_of(list);
    UINT state = ODS_COMBOBOXEDIT;
    if (!look.enabled)
        state |= ODS_DISABLED;
    if (look.focused)
        state |= ODS_FOCUS;
    list.painted_look = look;
    list.last_paint = paint_entry(list, list.selection, state);
}

}  // namespace

bool owner_drawn(const Window& window)
{
    return window.kind == Kind::combobox && (window.style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0;
}

ItemPaint paint_entry(Window& list, int item, UINT state)
{
    ItemPaint result{{}, nullptr};
    if (!list.parent || !list.parent->bound)
        return result;
    HWND handle = handle_of(&list);
    const int height = item_height(list);
    const bool listed = item >= 0 && item < static_cast<int>(list.items.size());
    HDC dc = ::GetDC(handle);
    DRAWITEMSTRUCT draw{ODT_COMBOBOX,
                        static_cast<UINT>(list.id),
                        static_cast<UINT>(item),
                        ODA_DRAWENTIRE,
                        state,
                        handle,
                        dc,
                        RECT{0, 0, list.width, height},
                        listed ? list.items[static_cast<std::size_t>(item)].data : 0};
    list.parent->bound->WindowProc(WM_DRAWITEM, static_cast<WPARAM>(list.id), reinterpret_cast<LPARAM>(&draw));
    result.drawn = win32::drawn(dc);
    result.palette_left = win32::selected_palette(dc);
    ::ReleaseDC(handle, dc);
    return result;
}

void paint(Window& dialog)
{
    // A paint handler may change a control again; one that keeps its look
    // needs no further paint, so a few rounds settle it.
    for (int round = 0; round < 8; ++round) {
        bool painted = false;
        for (auto& c : dialog.children) {
            if (!c->visible)
                continue;
            if (c->kind == Kind::trackbar && c->needs_paint) {
                c->needs_paint = false;
                notify_parent(*c, NM_CUSTOMDRAW);
            } else if (owner_drawn(*c) && !(c->painted_look == look_of(*c))) {
                paint_selection_field(*c);
            } else {
                continue;
            }
            painted = true;
            if (!alive(handle_of(&dialog)) || dialog.ended)
                return;
        }
        if (!painted)
            return;
    }
}

}  // namespace mfc::detail

namespace mfc {

ItemPaint paint_item(CWnd* dialog, int id, int item, UINT state)
{
    if (!dialog || !detail::alive(dialog->m_hWnd))
        return ItemPaint{{}, nullptr};
    detail::Window* list = detail::child(*detail::window_of(dialog->m_hWnd), id);
    if (!list || !detail::owner_drawn(*list))
        return ItemPaint{{}, nullptr};
    return detail::paint_entry(*list, item, state);
}

}  // namespace mfc
