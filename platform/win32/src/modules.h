// The module records behind HMODULE values, shared by the module functions
// and the resource functions.
#ifndef VELKO_WIN32_MODULES_H
#define VELKO_WIN32_MODULES_H

#include <sys/types.h>
#include <windows.h>

#include <mutex>
#include <string>

#include "win32_resources.h"

namespace win32::detail {

using EntryPoint = BOOL (*)(HINSTANCE, DWORD, LPVOID);

struct Module {
    std::wstring path;  // full Windows form
    void* handle;       // from dlopen
    dev_t device;
    ino_t inode;
    int count;
    ResourceTable resources;
    EntryPoint entry;  // null: the module has none
};

// Held while a module record is used; recursive because entry points may
// call back into the loader, as DllMain may on Windows.
std::recursive_mutex& module_lock();

// The record behind a handle, null for an unknown one; a null handle is the
// main program. Needs module_lock().
Module* find_module(HMODULE handle);

// Unix path of the file a module name designates: a bare name is looked for
// in the main program's folder, then in the system folder; anything else is
// a path. Empty when there is no such file.
std::string locate_module(const wchar_t* name);

}  // namespace win32::detail

#endif
