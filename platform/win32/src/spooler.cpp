// The print spooler over a list of installed printers: one section per
// printer in an initialisation file (platform/win32/PRINTERS.md). The list
// is read anew by every call, so a test may rewrite it between calls.
#include <winspool.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "profile.h"
#include "win32_host.h"

namespace {

// Fields taken from one list section; a key that is absent leaves its field empty.
struct Printer {
    std::wstring name, port, driver, driver_path, data_file, config_file;
};

// lock guards both list_path and open; open holds the heap copies that are handed out as printer
// handles.
struct Spooler {
    std::mutex lock;
    std::string list_path;
    std::set<const Printer*> open;  // printer handles not yet closed
};

Spooler& spooler()
{
    static Spooler state;
    return state;
}

const wchar_t kEnvironment[] = L"Windows NT x86";

// A path given through set_printer_list takes precedence over VELKO_PRINTER_LIST; the lock is
// released before the environment is read.
std::string list_path()
{
    Spooler& state = spooler();
    {
        std::lock_guard<std::mutex> guard(state.lock);
        if (!state.list_path.empty())
            return state.list_path;
    }
    const char* from_environment = std::getenv("VELKO_PRINTER_LIST");
    return from_environment != nullptr ? from_environment : "";
}

std::wstring value_of(const win32::detail::ProfileSection& section, const wchar_t* key)
{
    // Keys match without regard to case; with duplicate keys the first one wins.
    const win32::detail::ProfileEntry* entry = win32::detail::find_entry(section, key);
    return entry != nullptr ? entry->value : std::wstring();
}

// The installed printers in list order; a section without a driver is not one.
std::vector<Printer> installed_printers()
{
    std::vector<Printer> printers;
    const std::string path = list_path();
    win32::detail::Profile profile;
    // A list that is unset or unreadable yields no printers rather than an error.
    if (path.empty() || !win32::detail::read_profile(path, profile))
        return printers;
    for (const win32::detail::ProfileSection& section : profile) {
        Printer printer{section.name,
                        value_of(section, L"Port"),
                        value_of(section, L"Driver"),
                        value_of(section, L"DriverPath"),
                        value_of(section, L"DataFile"),
                        value_of(section, L"ConfigFile")};
        // Duplicate names are kept; OpenPrinterW then opens the first of them.
        if (!printer.name.empty() && !printer.driver.empty())
            printers.push_back(printer);
    }
    return printers;
}

template <typename T>
T fail(DWORD error, T result)
{
    SetLastError(error);
    return result;
}

// Bytes including the terminator, e.g. "LPT1" takes (4 + 1) * sizeof(wchar_t).
std::size_t text_bytes(const std::wstring& text) { return (text.size() + 1) * sizeof(wchar_t); }

// Places texts after the records of a caller's buffer.
class TextArea {
public:
    // Does no bounds check: callers must size the buffer with text_bytes first. put returns the
    // copy's address inside the buffer.
    explicit TextArea(LPBYTE start) : next_(start) {}
    LPWSTR put(const std::wstring& text)
    {
        auto* out = reinterpret_cast<LPWSTR>(next_);
        std::memcpy(out, text.c_str(), text_bytes(text));
        next_ += text_bytes(text);
        return out;
    }

private:
    LPBYTE next_;
};

}  // namespace

namespace win32 {

void set_printer_list(const std::string& path)
{
    Spooler& state = spooler();
    std::lock_guard<std::mutex> guard(state.lock);
    state.list_path = path;
}

std::string printer_list() { return list_path(); }

}  // namespace win32

extern "C" {

// Works in two passes: it totals the needed bytes, checks the buffer, then writes every record and
// places all strings after the record array.
BOOL WINAPI EnumPrintersW(DWORD flags, LPWSTR name, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                          LPDWORD returned)
{
    if (needed == nullptr || returned == nullptr)
        return fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    *needed = 0;
    *returned = 0;
    if (level != 2)
        return fail<BOOL>(ERROR_INVALID_LEVEL, FALSE);
    // Only this machine's printers exist here.
    if (name != nullptr && name[0] != 0)
        return fail<BOOL>(ERROR_INVALID_NAME, FALSE);
    std::vector<Printer> printers;
    // Without PRINTER_ENUM_LOCAL the list is empty, and the call succeeds with needed and returned
    // both 0.
    if ((flags & PRINTER_ENUM_LOCAL) != 0)
        printers = installed_printers();

    // Summed in 64 bits so the total cannot wrap before the 32-bit check.
    std::uint64_t total = static_cast<std::uint64_t>(printers.size()) * sizeof(PRINTER_INFO_2W);
    for (const Printer& p : printers)
        total += text_bytes(p.name) + text_bytes(p.port) + text_bytes(p.driver);
    if (total > 0xFFFFFFFFu)
        return fail<BOOL>(ERROR_NOT_ENOUGH_MEMORY, FALSE);
    *needed = static_cast<DWORD>(total);
    // A total of 0 succeeds even with a null buffer.
    if (size < total || (total > 0 && buffer == nullptr))
        return fail<BOOL>(ERROR_INSUFFICIENT_BUFFER, FALSE);

    auto* records = reinterpret_cast<PRINTER_INFO_2W*>(buffer);
    TextArea texts(buffer + printers.size() * sizeof(PRINTER_INFO_2W));
    for (std::size_t i = 0; i < printers.size(); ++i) {
        PRINTER_INFO_2W& record = records[i];
        // Cleared so every field not set below reads as zero or null.
        std::memset(&record, 0, sizeof record);
        record.pPrinterName = texts.put(printers[i].name);
        record.pPortName = texts.put(printers[i].port);
        record.pDriverName = texts.put(printers[i].driver);
        record.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    }
    *returned = static_cast<DWORD>(printers.size());
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI OpenPrinterW(LPWSTR name, LPHANDLE printer, LPPRINTER_DEFAULTSW)
{
    if (printer == nullptr)
        return fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    *printer = nullptr;
    if (name == nullptr)
        return fail<BOOL>(ERROR_INVALID_PRINTER_NAME, FALSE);
    // The list is read anew here; the handle is a heap copy, so rewriting the list later does not
    // change an open handle.
    for (const Printer& p : installed_printers()) {
        if (!win32::detail::same_name_nocase(p.name, name))
            continue;
        const Printer* opened = new Printer(p);
        Spooler& state = spooler();
        std::lock_guard<std::mutex> guard(state.lock);
        state.open.insert(opened);
        *printer = const_cast<Printer*>(opened);
        return TRUE;
    }
    return fail<BOOL>(ERROR_INVALID_PRINTER_NAME, FALSE);
}

// The record is copied out under the lock, so a ClosePrinter on another thread cannot free it
// while the buffer is filled.
BOOL WINAPI GetPrinterDriverW(HANDLE handle, LPWSTR environment, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed)
{
    if (needed == nullptr)
        return fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    *needed = 0;
    Printer printer;
    {
        Spooler& state = spooler();
        std::lock_guard<std::mutex> guard(state.lock);
        const auto found = state.open.find(static_cast<const Printer*>(handle));
        if (found == state.open.end())
            return fail<BOOL>(ERROR_INVALID_HANDLE, FALSE);
        printer = **found;
    }
    // The handle is checked before the level, so a bad handle is reported first.
    if (level != 2)
        return fail<BOOL>(ERROR_INVALID_LEVEL, FALSE);
    // A null environment is accepted; any other must match kEnvironment without regard to case.
    if (environment != nullptr && !win32::detail::same_name_nocase(environment, kEnvironment))
        return fail<BOOL>(ERROR_INVALID_ENVIRONMENT, FALSE);

    const std::uint64_t total = sizeof(DRIVER_INFO_2W) + text_bytes(printer.driver) + text_bytes(kEnvironment) +
                                text_bytes(printer.driver_path) + text_bytes(printer.data_file) +
                                text_bytes(printer.config_file);
    if (total > 0xFFFFFFFFu)
        return fail<BOOL>(ERROR_NOT_ENOUGH_MEMORY, FALSE);
    *needed = static_cast<DWORD>(total);
    // With a null or short buffer the call still reports needed.
    if (buffer == nullptr || size < total)
        return fail<BOOL>(ERROR_INSUFFICIENT_BUFFER, FALSE);
    auto* info = reinterpret_cast<DRIVER_INFO_2W*>(buffer);
    TextArea texts(buffer + sizeof(DRIVER_INFO_2W));
    info->cVersion = 3;
    info->pName = texts.put(printer.driver);
    info->pEnvironment = texts.put(kEnvironment);
    info->pDriverPath = texts.put(printer.driver_path);
    info->pDataFile = texts.put(printer.data_file);
    info->pConfigFile = texts.put(printer.config_file);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI ClosePrinter(HANDLE handle)
{
    Spooler& state = spooler();
    std::lock_guard<std::mutex> guard(state.lock);
    // Only handles still in the set are deleted; closing the same handle twice fails with
    // ERROR_INVALID_HANDLE because the first close erased it.
    const auto found = state.open.find(static_cast<const Printer*>(handle));
    if (found == state.open.end())
        return fail<BOOL>(ERROR_INVALID_HANDLE, FALSE);
    delete *found;
    state.open.erase(found);
    return TRUE;
}

}  // extern "C"
