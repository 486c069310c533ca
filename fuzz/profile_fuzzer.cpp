// Any bytes as the printer list and a printer driver's data file: the input's
// first part is the list, the part after a "%%" line the data file P:\data.ini
// the list may name. The spooler, GetPrivateProfileStringW, the plug-in's
// printer lookup and the communication library's reading of both must keep
// to the buffers they are given.
#include "fuzz_files.h"
#include "printer_comm.h"

#include <rqapi.h>
#include <win32_host.h>
#include <windows.h>
#include <winspool.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

namespace {

RQGetAvailableChannelFn get_channels = nullptr;
RQGetDeviceIDFn get_device_id = nullptr;

struct Installed {
    std::wstring name, driver;
};

// Exact-size blocks, so that a write past the size given is caught.
std::unique_ptr<BYTE[]> block(DWORD size) { return std::unique_ptr<BYTE[]>(new BYTE[size ? size : 1]); }

bool inside(const void* text, const BYTE* begin, DWORD size)
{
    const auto* p = static_cast<const BYTE*>(text);
    if (p == nullptr)
        return true;
    if (p < begin || p >= begin + size)
        return false;
    const std::size_t room = static_cast<std::size_t>(begin + size - p) / sizeof(wchar_t);
    return wcsnlen(static_cast<const wchar_t*>(text), room) < room;
}

std::string ansi(const std::wstring& text)
{
    char out[CPrinterComm::kPrinterNameSize * 2];
    BOOL lossy = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, out, sizeof out, nullptr, &lossy);
    return n > 0 && !lossy ? std::string(out) : std::string();
}

std::vector<Installed> enumerate()
{
    std::vector<Installed> printers;
    DWORD needed = 0, count = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    if (needed == 0)
        return printers;
    std::unique_ptr<BYTE[]> buffer = block(needed);
    if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.get(), needed, &needed, &count))
        std::abort();
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.get());
    for (DWORD i = 0; i < count; ++i) {
        if (!inside(info[i].pPrinterName, buffer.get(), needed) || !inside(info[i].pPortName, buffer.get(), needed) ||
            !inside(info[i].pDriverName, buffer.get(), needed) || info[i].pPrinterName == nullptr ||
            info[i].pDriverName == nullptr)
            std::abort();
        printers.push_back({info[i].pPrinterName, info[i].pDriverName});
    }
    return printers;
}

// The printer's data file. The list may name any file, but only those on
// P: are read further (not a device that never ends).
std::wstring read_driver(const std::wstring& name)
{
    HANDLE printer = nullptr;
    std::wstring copy = name;
    // A name holding a null character is listed only up to it, so it does
    // not open; "-" is no file on P: and skips the printer.
    if (!OpenPrinterW(copy.data(), &printer, nullptr))
        return L"-";
    DWORD needed = 0;
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
    std::unique_ptr<BYTE[]> buffer = block(needed);
    if (!GetPrinterDriverW(printer, nullptr, 2, buffer.get(), needed, &needed))
        std::abort();
    const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(buffer.get());
    if (!inside(info->pName, buffer.get(), needed) || !inside(info->pDataFile, buffer.get(), needed) ||
        !inside(info->pDriverPath, buffer.get(), needed) || !inside(info->pConfigFile, buffer.get(), needed))
        std::abort();
    const std::wstring data_file = info->pDataFile != nullptr ? info->pDataFile : L"";
    ClosePrinter(printer);
    return data_file;
}

// Every form of GetPrivateProfileStringW at several buffer sizes; answers
// must stay below the size and leave the text terminated.
void read_profile(const std::wstring& file, const wchar_t* section, const wchar_t* key)
{
    for (DWORD size : {1u, 2u, 3u, 16u, 128u}) {
        std::unique_ptr<wchar_t[]> buffer(new wchar_t[size]);
        const DWORD n = GetPrivateProfileStringW(section, key, L"none ", buffer.get(), size, file.c_str());
        if (n >= size || buffer[n] != 0)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    win32::map_drive(L'P', fuzz_files::folder());
    HMODULE library = LoadLibraryW(win32::windows_path(VELKO_FUZZ_RQCOMM).c_str());
    auto initialize = reinterpret_cast<RQInitializeFn>(GetProcAddress(library, "RQInitialize"));
    get_channels = reinterpret_cast<RQGetAvailableChannelFn>(GetProcAddress(library, "RQGetAvailableChannel"));
    get_device_id = reinterpret_cast<RQGetDeviceIDFn>(GetProcAddress(library, "RQGetDeviceID"));
    if (initialize == nullptr || get_channels == nullptr || get_device_id == nullptr || initialize() != RQ_OK)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 16384)
        return 0;
    const std::vector<std::string> parts = fuzz_files::split_parts(data, size);
    const std::string list = fuzz_files::write("printers.ini", parts[0]);
    fuzz_files::write("data.ini", parts.size() > 1 ? parts[1] : std::string());
    win32::set_printer_list(list);

    CPrinterComm link;
    for (const Installed& printer : enumerate()) {
        const std::wstring data_file = read_driver(printer.name);
        if (!data_file.empty() &&
            (wcsncasecmp(data_file.c_str(), L"P:", 2) != 0 || data_file.find(L"..") != data_file.npos))
            continue;
        const std::string name = ansi(printer.name);
        const std::string driver = ansi(printer.driver);
        char found[CPrinterComm::kPrinterNameSize];
        if (!driver.empty() && link.FindPrinterByDriverAndPort(driver.c_str(), "", found) > 0 &&
            std::memchr(found, 0, sizeof found) == nullptr)
            std::abort();
        if (name.empty())
            continue;
        link.GetCommLibraryPath(name.c_str());
        int32_t bytes = 0;
        if (get_channels(1, name.c_str(), nullptr, &bytes) == RQ_MORE_DATA && bytes >= 0 && bytes <= 4096) {
            std::unique_ptr<unsigned char[]> channels(new unsigned char[bytes ? bytes : 1]);
            int32_t room = bytes;
            get_channels(1, name.c_str(), channels.get(), &room);
            if (room > bytes)
                std::abort();
        }
        char id[64];
        int32_t id_size = sizeof id;
        get_device_id(1, name.c_str(), id, &id_size);
    }

    const std::wstring data_file = L"P:\\data.ini";
    read_profile(data_file, nullptr, nullptr);
    read_profile(data_file, L"PrinterDriverData", nullptr);
    for (const wchar_t* key : {L"RQAPIB6Namex86", L"RQChannels", L"RQSnmpCommunity"})
        read_profile(data_file, L"PrinterDriverData", key);
    read_profile(L"P:\\printers.ini", L" first ", L"Port");
    win32::set_printer_list(std::string());
    return 0;
}
