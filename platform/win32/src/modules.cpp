// LoadLibraryW and friends on top of dlopen. A module is an ELF shared
// object; its entry point (the ELF header's e_entry) is called like DllMain,
// and the same file loaded again only raises its count, as on Windows.
#include "modules.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <memory>
#include <vector>

#include "module_file.h"
#include "paths.h"
#include "text.h"
#include "win32_host.h"

namespace {

using win32::detail::Module;

// The process-wide module table, guarded by lock: program is the main executable's record and is
// never in loaded, and loaded owns each record created by LoadLibraryW.
struct Registry {
    std::recursive_mutex lock;
    Module program{};
    std::string program_folder;
    std::string system_folder;
    std::vector<std::unique_ptr<Module>> loaded;

    // readlink does not add a terminator, so the returned length bounds the string; when it fails,
    // or the executable sits directly under "/", program_folder is empty and locate_module skips
    // it.
    Registry()
    {
        std::vector<char> buffer(4096);
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
        const std::string exe = length > 0 ? std::string(buffer.data(), length) : std::string();
        program_folder = exe.substr(0, exe.rfind('/'));
        program.path = win32::windows_path(exe);
        // dlopen(nullptr) gives the main program's handle, so GetProcAddress on the program
        // searches its global symbols; its count of 1 is never lowered, because FreeLibrary
        // returns early for it.
        program.handle = dlopen(nullptr, RTLD_NOW);
        program.count = 1;
    }
};

// Never destroyed: modules may still be freed from other libraries' exit code.
Registry& registry()
{
    // Built on first call; a function-local static is initialised only once, even when threads
    // race.
    static Registry* const instance = new Registry;
    return *instance;
}

// An HMODULE is the record's address, which stays put because loaded holds unique_ptrs and growing
// the vector moves only the pointers.
HMODULE handle_of(Module* module) { return reinterpret_cast<HMODULE>(module); }

template <typename T>
T fail(DWORD error, T result)
{
    SetLastError(error);
    return result;
}

// "C:x.dll" and "sub/x.dll" are paths; only a name with no backslash, slash or colon is bare.
bool is_bare_name(const wchar_t* name) { return std::wcspbrk(name, L"\\/:") == nullptr; }

// A name without an extension means a .dll; a trailing dot means none.
std::wstring with_default_extension(const wchar_t* name)
{
    std::wstring file = name;
    const std::size_t tail = file.find_last_of(L"\\/:");
    const std::size_t dot = file.rfind(L'.');
    // Examples: "plugin" becomes "plugin.dll"; "dir.v2\\plugin" also gains ".dll", because its
    // only dot comes before the last separator; "plugin." becomes "plugin"; "a.ocx" stays as it
    // is.
    if (dot == std::wstring::npos || (tail != std::wstring::npos && dot < tail))
        file += L".dll";
    else if (dot == file.size() - 1)
        file.pop_back();
    return file;
}

bool is_regular_file(const std::string& path, struct stat& info)
{
    // stat follows links, so a link to a regular file counts; info is filled for the caller's
    // device and inode test.
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The module's entry point, read from the ELF header of its mapped image.
bool entry_point(void* handle, win32::detail::EntryPoint& entry)
{
    struct link_map* map = nullptr;
    // The link map's l_addr is where the ELF header is read; the magic is checked before the
    // header is copied, and a nonzero e_entry is taken relative to l_addr.
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr)
        return false;
    const auto* image = reinterpret_cast<const unsigned char*>(map->l_addr);
    if (std::memcmp(image, ELFMAG, SELFMAG) != 0)
        return false;
    ElfW(Ehdr) header;
    std::memcpy(&header, image, sizeof header);
    entry = header.e_entry == 0 ? nullptr : reinterpret_cast<win32::detail::EntryPoint>(map->l_addr + header.e_entry);
    return true;
}

// Windows file names compare without regard to case.
bool same_name(const std::wstring& a, const std::wstring& b)
{
    // Only ASCII letters are folded: "Plugin.DLL" equals "plugin.dll", but accented letters must
    // match exactly.
    const auto fold = [](wchar_t c) { return c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c; };
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

// Drops a module's record and unmaps it.
void forget(Registry& table, Module* module)
{
    for (auto it = table.loaded.begin(); it != table.loaded.end(); ++it) {
        if (it->get() == module) {
            // The handle is saved first because erase destroys the record, so the record is gone
            // before dlclose unmaps the file.
            void* const image = module->handle;
            table.loaded.erase(it);
            dlclose(image);
            return;
        }
    }
}

std::wstring file_name_of(const std::wstring& path)
{
    // "C:\\x\\b.dll" gives "b.dll"; a name without separators is returned whole.
    const std::size_t tail = path.find_last_of(L"\\/");
    return tail == std::wstring::npos ? path : path.substr(tail + 1);
}

}  // namespace

namespace win32 {

namespace detail {

std::recursive_mutex& module_lock() { return registry().lock; }

Module* find_module(HMODULE handle)
{
    Registry& table = registry();
    // A null handle and the program's own handle both give the program record; others are found by
    // a linear search of loaded.
    if (handle == nullptr)
        return &table.program;
    if (handle == handle_of(&table.program))
        return &table.program;
    for (const std::unique_ptr<Module>& module : table.loaded)
        if (handle_of(module.get()) == handle)
            return module.get();
    return nullptr;
}

std::string locate_module(const wchar_t* name)
{
    // A path is only mapped through the drives here; its existence is checked by the caller.
    if (!is_bare_name(name))
        return unix_path(name);
    std::string file;
    if (!wide_to_utf8(with_default_extension(name), file))
        return std::string();
    Registry& table = registry();
    std::lock_guard<std::recursive_mutex> guard(table.lock);
    struct stat info;
    // The program's folder is searched before the system folder, and the first regular file found
    // wins.
    for (const std::string* folder : {&table.program_folder, &table.system_folder}) {
        if (folder->empty())
            continue;
        const std::string candidate = *folder + "/" + file;
        if (is_regular_file(candidate, info))
            return candidate;
    }
    return std::string();
}

}  // namespace detail

void set_system_folder(const std::string& folder)
{
    Registry& table = registry();
    std::lock_guard<std::recursive_mutex> guard(table.lock);
    // An empty folder turns off the search there.
    table.system_folder = folder;
}

int loaded_module_count()
{
    Registry& table = registry();
    std::lock_guard<std::recursive_mutex> guard(table.lock);
    return static_cast<int>(table.loaded.size());
}

}  // namespace win32

extern "C" {

HMODULE WINAPI LoadLibraryW(LPCWSTR name)
{
    if (name == nullptr)
        return fail<HMODULE>(ERROR_INVALID_PARAMETER, nullptr);
    Registry& table = registry();
    // The lock is held through the whole load, entry call included; being recursive, it lets the
    // entry point call back into these functions.
    std::lock_guard<std::recursive_mutex> guard(table.lock);
    const std::string file = win32::detail::locate_module(name);
    struct stat info;
    if (!is_regular_file(file, info))
        return fail<HMODULE>(ERROR_MOD_NOT_FOUND, nullptr);
    for (const std::unique_ptr<Module>& module : table.loaded) {
        // Device and inode identify the file, so the same file reached by another name or through
        // a link gets the existing record with its count raised.
        if (module->device == info.st_dev && module->inode == info.st_ino) {
            ++module->count;
            return handle_of(module.get());
        }
    }

    // RTLD_LOCAL keeps the module's symbols out of the global scope; they are reached through
    // GetProcAddress.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return fail<HMODULE>(ERROR_MOD_NOT_FOUND, nullptr);
    auto module = std::make_unique<Module>();
    module->handle = handle;
    module->device = info.st_dev;
    module->inode = info.st_ino;
    module->count = 1;
    const win32::detail::ModuleFile read = win32::detail::read_module_resources(file, module->resources);
    // A failed resource read or entry lookup unmaps the image and registers nothing: missing gives
    // ERROR_MOD_NOT_FOUND, anything else ERROR_BAD_EXE_FORMAT.
    if (read != win32::detail::ModuleFile::ok || !entry_point(handle, module->entry)) {
        dlclose(handle);
        return fail<HMODULE>(read == win32::detail::ModuleFile::missing ? ERROR_MOD_NOT_FOUND : ERROR_BAD_EXE_FORMAT,
                             nullptr);
    }
    // A bare name records the Windows form of the file found in the search; a path records the
    // full form of the name as the caller gave it.
    if (is_bare_name(name))
        module->path = win32::windows_path(file);
    else
        win32::detail::full_windows_path(name, module->path);

    // Registered before the entry runs, so it can ask for its own file name.
    Module* const record = module.get();
    table.loaded.push_back(std::move(module));
    const HMODULE result = handle_of(record);
    // An entry that returns FALSE for DLL_PROCESS_ATTACH gets DLL_PROCESS_DETACH, then its record
    // is dropped and the image unmapped.
    if (record->entry != nullptr && !record->entry(result, DLL_PROCESS_ATTACH, nullptr)) {
        record->entry(result, DLL_PROCESS_DETACH, nullptr);
        forget(table, record);
        return fail<HMODULE>(ERROR_DLL_INIT_FAILED, nullptr);
    }
    return result;
}

BOOL WINAPI FreeLibrary(HMODULE handle)
{
    Registry& table = registry();
    std::lock_guard<std::recursive_mutex> guard(table.lock);
    // A null handle is refused here, though find_module would map it to the program.
    Module* const module = handle == nullptr ? nullptr : win32::detail::find_module(handle);
    if (module == nullptr)
        return fail<BOOL>(ERROR_INVALID_HANDLE, FALSE);
    // The main program stays loaded.
    if (module == &table.program || --module->count > 0)
        return TRUE;
    // At a count of 0 the entry gets DLL_PROCESS_DETACH before the image goes, and the handle no
    // longer names a record afterwards.
    if (module->entry != nullptr)
        module->entry(handle, DLL_PROCESS_DETACH, nullptr);
    forget(table, module);
    return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE handle, LPCSTR name)
{
    if (handle == nullptr)
        return fail<FARPROC>(ERROR_INVALID_HANDLE, nullptr);
    // Values below 0x10000 are export ordinals, which ELF modules do not have.
    if (reinterpret_cast<std::uintptr_t>(name) < 0x10000)
        return fail<FARPROC>(ERROR_PROC_NOT_FOUND, nullptr);
    std::lock_guard<std::recursive_mutex> guard(win32::detail::module_lock());
    Module* const module = win32::detail::find_module(handle);
    if (module == nullptr)
        return fail<FARPROC>(ERROR_INVALID_HANDLE, nullptr);
    // For the program record this searches the handle from dlopen(nullptr).
    void* const symbol = dlsym(module->handle, name);
    if (symbol == nullptr)
        return fail<FARPROC>(ERROR_PROC_NOT_FOUND, nullptr);
    return reinterpret_cast<FARPROC>(symbol);
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR name)
{
    Registry& table = registry();
    // A null name returns the program without taking the lock or touching any count.
    if (name == nullptr)
        return handle_of(&table.program);
    std::lock_guard<std::recursive_mutex> guard(table.lock);
    // A path names one file; a bare name matches any module's file name.
    std::wstring wanted;
    if (is_bare_name(name))
        wanted = with_default_extension(name);
    else if (!win32::detail::full_windows_path(with_default_extension(name).c_str(), wanted))
        return fail<HMODULE>(ERROR_MOD_NOT_FOUND, nullptr);
    const bool by_path = !is_bare_name(name);
    const auto matches = [&](const Module& module) {
        // A bare name is compared with the file name only: "plugin" matches a module recorded as
        // "C:\\x\\Plugin.DLL".
        return same_name(by_path ? module.path : file_name_of(module.path), wanted);
    };
    // The program is checked first, so it wins over a loaded module with the same name.
    if (matches(table.program))
        return handle_of(&table.program);
    for (const std::unique_ptr<Module>& module : table.loaded)
        if (matches(*module))
            return handle_of(module.get());
    return fail<HMODULE>(ERROR_MOD_NOT_FOUND, nullptr);
}

DWORD WINAPI GetModuleFileNameW(HMODULE handle, LPWSTR buffer, DWORD size)
{
    std::lock_guard<std::recursive_mutex> guard(win32::detail::module_lock());
    // A null handle gives the program's path.
    const Module* const module = win32::detail::find_module(handle);
    if (module == nullptr)
        return fail<DWORD>(ERROR_MOD_NOT_FOUND, 0);
    if (size == 0)
        return fail<DWORD>(ERROR_INSUFFICIENT_BUFFER, 0);
    if (buffer == nullptr)
        return fail<DWORD>(ERROR_INVALID_PARAMETER, 0);
    const std::wstring& path = module->path;
    // Example: a 10-character path with size 11 is copied whole and returns 10; with size 10 it
    // gets 9 characters and a terminator, and returns 10 with ERROR_INSUFFICIENT_BUFFER.
    if (path.size() < size) {
        std::wmemcpy(buffer, path.c_str(), path.size() + 1);
        return static_cast<DWORD>(path.size());
    }
    // Too long: as much as fits with its terminator, the size, and an error.
    std::wmemcpy(buffer, path.c_str(), size - 1);
    buffer[size - 1] = 0;
    return fail<DWORD>(ERROR_INSUFFICIENT_BUFFER, size);
}

}  // extern "C"
