// Headless windows: dialogs made from the resource templates of a loaded
// module and progress-bar controls, kept as a model that the host program
// and the tests read. Nothing is drawn; messages change the model and tell
// the observer.
#include <windows.h>

#include "win32_resources.h"
#include "win32_windows.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace {

// Holds every window made since the last clear_windows, destroyed ones included. The lock is
// recursive because DestroyWindow calls itself and the observer runs while the lock is held.
struct Windows {
    std::recursive_mutex lock;
    std::vector<std::unique_ptr<win32::WindowState>> all;
    std::function<void(const win32::WindowState&)> observer;
    // Each handle is next after adding 0x10, so the first is 0x1010, then 0x1020. clear_windows
    // does not reset it, so handles keep rising.
    std::uintptr_t next = 0x1000;
};

Windows& state()
{
    static Windows windows;
    return windows;
}

// The live window behind a handle; null for an unknown or destroyed one.
win32::WindowState* find(HWND handle)
{
    for (auto& w : state().all)
        if (w->handle == handle && !w->destroyed)
            return w.get();
    return nullptr;
}

// Called only with the lock held; the new handle is the new value of next.
win32::WindowState& make()
{
    Windows& s = state();
    s.all.push_back(std::make_unique<win32::WindowState>());
    s.next += 0x10;
    s.all.back()->handle = reinterpret_cast<HWND>(s.next);
    return *s.all.back();
}

// Runs the observer synchronously under the caller's lock, so it sees each change in order and may
// call back into these functions on the same thread.
void changed(const win32::WindowState& window)
{
    if (state().observer)
        state().observer(window);
}

bool is_progress_bar(const win32::WindowState& w) { return w.class_name == L"msctls_progress32"; }

}  // namespace

namespace win32 {

// The copies include destroyed windows, so the caller can still read them after the lock is
// released.
std::vector<WindowState> windows()
{
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    std::vector<WindowState> copy;
    for (const auto& w : state().all)
        copy.push_back(*w);
    return copy;
}

void clear_windows()
{
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    // Handles given out before this are unknown to find afterwards: SendMessageW to them returns
    // 0, and the others return FALSE.
    state().all.clear();
}

void set_window_observer(std::function<void(const WindowState&)> observer)
{
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    state().observer = std::move(observer);
}

}  // namespace win32

// A headless process has no active window.
HWND WINAPI GetActiveWindow(void) { return nullptr; }

HWND WINAPI CreateDialogParamW(HINSTANCE module, LPCWSTR template_name, HWND parent, DLGPROC procedure,
                               intptr_t init_param)
{
    // A name above 0xFFFF is a string pointer rather than an integer ID; only integer IDs are
    // looked up.
    const std::uintptr_t id = reinterpret_cast<std::uintptr_t>(template_name);
    if (id > 0xFFFF) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const win32::DialogTemplate* dialog = win32::find_dialog(module, static_cast<unsigned>(id));
    if (dialog == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    HWND handle;
    {
        std::lock_guard<std::recursive_mutex> guard(state().lock);
        // The dialog gets no class name, so SendMessageW treats it as a non-progress window and
        // returns 0.
        win32::WindowState& w = make();
        w.parent = parent;
        w.template_id = dialog->id;
        w.caption = dialog->caption;
        w.x = dialog->x;
        w.y = dialog->y;
        w.width = dialog->cx;
        w.height = dialog->cy;
        w.style = dialog->style;
        // Controls with ID -1 get no text slot, so SetDlgItemTextW cannot reach them.
        for (const win32::DialogControl& c : dialog->controls)
            if (static_cast<int>(c.id) != -1)
                w.item_texts[static_cast<int>(c.id)] = c.text;
        handle = w.handle;
        changed(w);
    }
    // The procedure runs outside the lock: it creates and changes windows.
    if (procedure != nullptr)
        procedure(handle, WM_INITDIALOG, 0, init_param);
    return handle;
}

HWND WINAPI CreateWindowExW(DWORD, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU, HINSTANCE, LPVOID)
{
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    // A null parent makes a top-level window; a non-null parent must be live.
    if (class_name == nullptr || (parent != nullptr && find(parent) == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    win32::WindowState& w = make();
    w.class_name = class_name;
    w.caption = window_name != nullptr ? window_name : L"";
    w.style = style;
    w.parent = parent;
    w.x = x;
    w.y = y;
    w.width = width;
    w.height = height;
    changed(w);
    return w.handle;
}

intptr_t WINAPI SendMessageW(HWND window, UINT message, uintptr_t wparam, intptr_t lparam)
{
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    win32::WindowState* w = find(window);
    // Any window other than a progress bar, and any message the bar does not know, returns 0
    // without telling the observer.
    if (w == nullptr || !is_progress_bar(*w))
        return 0;
    const int before = w->position;
    intptr_t result = 0;
    auto clamp = [w] {
        if (w->position < w->range_min)
            w->position = w->range_min;
        if (w->position > w->range_max)
            w->position = w->range_max;
    };
    switch (message) {
    case PBM_SETRANGE:
        // Returns the old range packed with min in the low word and max in the high word: 0 to 100
        // gives 0x00640000.
        result = static_cast<intptr_t>(static_cast<std::uint32_t>(w->range_min & 0xFFFF) |
                                       static_cast<std::uint32_t>(w->range_max & 0xFFFF) << 16);
        // Both halves are read as signed 16-bit, so a low word of 0xFFFF sets min to -1.
        w->range_min = static_cast<std::int16_t>(lparam & 0xFFFF);
        w->range_max = static_cast<std::int16_t>((lparam >> 16) & 0xFFFF);
        clamp();
        break;
    case PBM_SETRANGE32:
        // Returns 0; the current position is pulled into the new range.
        w->range_min = static_cast<int>(wparam);
        w->range_max = static_cast<int>(lparam);
        clamp();
        break;
    case PBM_SETPOS:
        w->position = static_cast<int>(wparam);
        clamp();
        result = before;
        break;
    case PBM_DELTAPOS:
        w->position += static_cast<int>(wparam);
        clamp();
        result = before;
        break;
    case PBM_SETSTEP:
        result = w->step;
        w->step = static_cast<int>(wparam);
        break;
    case PBM_STEPIT:
        // A bar that passes its end starts again from the beginning.
        w->position += w->step;
        if (w->position > w->range_max)
            w->position = w->range_min + (w->position - w->range_max);
        if (w->position > w->range_max)
            w->position = w->range_min;
        result = before;
        break;
    default:
        return 0;
    }
    changed(*w);
    return result;
}

BOOL WINAPI SetWindowTextW(HWND window, LPCWSTR text)
{
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    win32::WindowState* w = find(window);
    if (w == nullptr)
        return FALSE;
    w->caption = text != nullptr ? text : L"";
    changed(*w);
    return TRUE;
}

BOOL WINAPI SetDlgItemTextW(HWND dialog, int item, LPCWSTR text)
{
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    win32::WindowState* w = find(dialog);
    // Only items the template gave an ID have a slot; this call never adds one.
    if (w == nullptr || w->item_texts.count(item) == 0)
        return FALSE;
    w->item_texts[item] = text != nullptr ? text : L"";
    changed(*w);
    return TRUE;
}

// Destroys the window and the windows it owns.
BOOL WINAPI DestroyWindow(HWND window)
{
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    win32::WindowState* w = find(window);
    if (w == nullptr)
        return FALSE;
    // The recursive call re-locks the recursive mutex and marks each live child, and its own
    // children, as destroyed, telling the observer for each.
    for (auto& child : state().all)
        if (child->parent == window && !child->destroyed)
            DestroyWindow(child->handle);
    // The window is marked after its children, so the observer hears about the children first.
    w->destroyed = true;
    changed(*w);
    return TRUE;
}
