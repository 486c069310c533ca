// The headless windows of the Windows stand-in as the host program and the
// tests see them: every window made since the last clear, with its
// template, texts and progress-bar state, and an observer told of each
// change.
#ifndef VELKO_WIN32_WINDOW_MODEL_H
#define VELKO_WIN32_WINDOW_MODEL_H

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace win32 {

struct WindowState {
    HWND handle = nullptr;
    HWND parent = nullptr;
    unsigned template_id = 0;  // the dialog template; 0 for CreateWindowExW
    std::wstring class_name;   // empty for a dialog
    std::wstring caption;
    std::map<int, std::wstring> item_texts;  // a dialog's items, by id
    int x = 0, y = 0, width = 0, height = 0;
    DWORD style = 0;
    // Progress bars: range, step and position.
    int range_min = 0, range_max = 100, step = 10, position = 0;
    bool destroyed = false;
};

// Every window made since the last clear, in creation order.
std::vector<WindowState> windows();
void clear_windows();
// Called after every change of a window; empty: none.
void set_window_observer(std::function<void(const WindowState&)> observer);

}  // namespace win32

#endif
