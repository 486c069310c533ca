// The headless windows behind HWND values: a record per window with the
// state of the control it is, shared by the window classes, the dialogs and
// the script player.
#pragma once

#include "afxwin.h"
#include "mfc_script.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mfc::detail {

enum class Kind { host, dialog, button, checkbox, groupbox, text, edit, combobox, trackbar, picture };

struct Window {
    Kind kind;
    std::wstring cls;
    int id = 0;
    std::wstring text;
    unsigned style = 0;
    bool enabled = true, visible = true;
    Window* parent = nullptr;
    std::vector<std::unique_ptr<Window>> children;
    CWnd* bound = nullptr;            // the object attached to it
    std::unique_ptr<CWnd> temporary;  // FromHandle's object for an unbound window

    int check = 0;
    struct Item {
        std::wstring text;
        DWORD_PTR data;
        bool operator==(const Item& o) const { return text == o.text && data == o.data; }
    };
    std::vector<Item> items;
    int selection = -1;
    int range_min = 0, range_max = 100, position = 0;
    bool needs_paint = false;
    int limit = 0;  // edits: 0 = no limit

    // Owner-drawn lists: width in pixels, item height (0 until measured),
    // what the selection field showed when it was last painted and what
    // that paint drew.
    struct Look {
        int selection;
        std::vector<Item> items;
        bool enabled, focused;
        bool operator==(const Look& o) const
        {
            return selection == o.selection && items == o.items && enabled == o.enabled && focused == o.focused;
        }
    };
    int width = 0;
    int item_height = 0;
    std::optional<Look> painted_look;
    mfc::ItemPaint last_paint{};

    // Dialogs: running a modal loop, ended, and with which value; the
    // control the user's last action went to.
    bool ended = false;
    int result = 0;
    Window* focus = nullptr;
};

inline Window* window_of(HWND handle) { return reinterpret_cast<Window*>(handle); }
inline HWND handle_of(Window* window) { return reinterpret_cast<HWND>(window); }

// Whether a handle names a live window.
bool alive(HWND handle);
void register_window(Window* window);
void unregister_tree(Window* window);

// Messages a control answers by itself (text, checks, lists, trackbars).
LRESULT control_message(Window& window, UINT message, WPARAM wparam, LPARAM lparam);
// Sends a control's notification to its parent.
void notify_parent(Window& control, UINT code);

Window* child(Window& parent, int id);

// The modal loop: plays script actions on the dialog until it ends.
void run_modal(Window& dialog);
// Paints the trackbars and owner-drawn lists whose look changed since
// their last paint (paint.cpp).
void paint(Window& dialog);
bool owner_drawn(const Window& window);
// One entry of an owner-drawn list through its parent's WM_DRAWITEM.
ItemPaint paint_entry(Window& list, int item, UINT state);
// Frees the temporary objects FromHandle made: the framework is idle.
void free_temporaries();
DialogState snapshot(const Window& dialog, int result);
void record_state(const DialogState& state);

}  // namespace mfc::detail

namespace mfc::detail {
// When the script's next line answers a message box, queues that answer.
void prime_message_answer();
// Records a refused action or a helper without an answer; stops the script.
void script_error(const std::string& text);
}  // namespace mfc::detail
