// Resources of loaded modules for the other stand-ins (dialog templates and
// bitmaps for the MFC stand-in), and the resource-script parser itself.
// RESOURCES.md beside this library describes the script.
#ifndef VELKO_WIN32_RESOURCES_H
#define VELKO_WIN32_RESOURCES_H

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace win32 {

struct DialogControl {
    unsigned id;
    std::wstring cls, text;
    int x, y, cx, cy;
    unsigned style;
};

struct DialogTemplate {
    unsigned id;
    std::wstring caption;
    int x, y, cx, cy;
    unsigned style;
    std::vector<DialogControl> controls;
};

struct BitmapResource {
    unsigned id;
    int width, height;
};

struct ResourceTable {
    std::map<unsigned, std::wstring> strings;
    std::map<unsigned, DialogTemplate> dialogs;
    std::map<unsigned, BitmapResource> bitmaps;
    // The module has a version block; its translation entries are the raw
    // little-endian bytes (language word, then code page word, per entry).
    bool has_version = false;
    std::vector<unsigned char> translation;
};

// Null when the module is not loaded or has no such resource. The pointer
// stays valid until the module is freed.
const DialogTemplate* find_dialog(HMODULE module, unsigned id);
const BitmapResource* find_bitmap(HMODULE module, unsigned id);

// Parses a UTF-8 resource script in [begin, end). On failure returns false,
// leaves `out` untouched and, when `error` is given, says which line failed
// and why ("line 3: ...").
bool parse_resource_script(const char* begin, const char* end, ResourceTable& out, std::string* error);

}  // namespace win32

#endif
