// How the host program and the tests play the user of headless dialogs: a
// script of actions (SCRIPT.md beside this library), what each modal dialog
// looked like when it ended (with what its owner-drawn lists painted), the
// file and colour dialogs it opened, and the host's own top-level window.
#pragma once

#include <windows.h>
#include <win32_host.h>

#include <functional>
#include <string>
#include <vector>

class CWnd;

namespace mfc {

// Replaces the script; false with "line N: ..." for a malformed line.
bool load_script(const std::string& text, std::string& error);
void clear_script();
// Actions not yet played.
std::size_t script_actions_left();
// Refused actions ("line 3: control 1005 is disabled"); after the first
// one no further action runs and every open dialog is closed.
std::vector<std::string> script_errors();

// Answers of the modal helpers: the next script line when it is an answer
// of that kind ("file", "color"); false (and nothing consumed) otherwise.
bool take_answer(const char* kind, std::wstring& value);

// One owner-drawn list entry painted through the control's DrawItem: what
// it drew, and the palette its device context had when DrawItem returned
// (null: the default one, as the context started).
struct ItemPaint {
    std::vector<win32::DrawOp> drawn;
    HPALETTE palette_left;
};

struct ControlState {
    int id;
    std::wstring cls, text;
    bool enabled, visible;
    int check;                           // check boxes
    std::vector<std::wstring> items;     // lists
    int selection;                       // lists: -1 none
    int position, range_min, range_max;  // trackbars
    bool owner_drawn;                    // lists drawn by their DrawItem
    ItemPaint painted;                   // such a list's last paint of its selection field
};

struct DialogState {
    unsigned template_id;
    std::wstring caption;
    int result;  // EndDialog's value; 0 for a "show" line
    std::vector<ControlState> controls;
};

// Each modal dialog as it ended, and each "show" line, in that order.
std::vector<DialogState> dialog_states();
void clear_dialog_states();
// Text form: one line for the dialog, one per control.
std::string describe(const DialogState& state);

// Paints entry `item` of the owner-drawn list `id` of a dialog as its open
// list does: WM_DRAWITEM with that item, `state` (ODS_ flags) and the item
// rectangle 0,0 to the list's width and item height (SCRIPT.md).
ItemPaint paint_item(CWnd* dialog, int id, int item, UINT state);
// Called with the running dialog at each "show" line, after its state is
// recorded, so that tests can look closer (paint_item); clear_script and an
// empty function remove it.
void on_show(std::function<void(CWnd* dialog)> watcher);

// What the modal helpers were asked ("file open: title ...", "color: start 3").
std::vector<std::string> events();
void record_event(const std::string& event);
void clear_events();

// A top-level window of the host's own, to parent dialogs on.
HWND create_host_window();
void destroy_host_window(HWND window);
bool is_window(HWND window);

}  // namespace mfc
