// Finding a printer through the spooler and reading where it listens and
// which channels its driver offers.
#include "printer_link.h"

#include <arpa/inet.h>
#include <winspool.h>

#include <cwchar>
#include <cwctype>
#include <memory>

#include <safeio.h>

#include "rqapi.h"

namespace rqcomm {

namespace {

// GetPrivateProfileStringW in find_printer reads this key from this section of the driver's data
// file.
const wchar_t kSection[] = L"PrinterDriverData";
const wchar_t kChannelsKey[] = L"RQChannels";
// Stands for a missing key: no channel list can read like this.
const wchar_t kNoValue[] = L"?";

// Strips spaces and tabs from both ends; text of nothing but blanks gives an empty string, e.g. L"
// 7\t" gives L"7".
std::wstring trimmed(const std::wstring& text)
{
    const std::size_t begin = text.find_first_not_of(L" \t");
    if (begin == std::wstring::npos)
        return std::wstring();
    // The last non-blank position cannot be npos here, because a first one was found.
    return text.substr(begin, text.find_last_not_of(L" \t") - begin + 1);
}

// Always answers at least one piece, empty pieces included: L"a,,b" gives "a", "", "b", and L""
// gives a single "".
std::vector<std::wstring> split_commas(const std::wstring& text)
{
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(L',', start);
        // For the last piece comma is npos, so comma - start is huge and substr takes the rest of
        // the text.
        parts.push_back(trimmed(text.substr(start, comma - start)));
        if (comma == std::wstring::npos)
            return parts;
        start = comma + 1;
    }
}

// Takes the text before the first colon as a dotted IPv4 host and the text after it as a port. The
// link is changed only when both are accepted, so a rejected port leaves earlier settings as they
// were.
bool parse_address(const std::wstring& text, PrinterLink& link)
{
    const std::size_t colon = text.find(L':');
    const std::wstring host = text.substr(0, colon);
    std::string narrow;
    for (wchar_t c : host) {
        if (c >= 0x80)
            return false;
        narrow += static_cast<char>(c);
    }
    in_addr address{};
    if (inet_pton(AF_INET, narrow.c_str(), &address) != 1)
        return false;
    std::uint16_t port = 0;
    if (colon != std::wstring::npos) {
        const std::wstring digits = text.substr(colon + 1);
        // Five digits at most keeps value within 99999, far below overflow.
        if (digits.empty() || digits.size() > 5)
            return false;
        unsigned long value = 0;
        for (wchar_t c : digits) {
            if (c < L'0' || c > L'9')
                return false;
            value = value * 10 + static_cast<unsigned long>(c - L'0');
        }
        if (value == 0 || value > 65535)
            return false;
        port = static_cast<std::uint16_t>(value);
    }
    link.has_address = true;
    link.address = address.s_addr;
    if (port != 0)
        link.snmp_port = link.raw_port = port;
    return true;
}

// Holds a zero-filled LocalAlloc block and frees it on every return path of spooler_entry.
struct LocalBlock {
    HLOCAL memory;
    explicit LocalBlock(std::size_t size) : memory(LocalAlloc(LPTR, size)) {}
    ~LocalBlock() { LocalFree(memory); }
    LPBYTE bytes() const { return static_cast<LPBYTE>(memory); }
};

// The printer's port name and driver data file; false when not installed.
bool spooler_entry(const std::wstring& name, std::wstring& port, std::wstring& data_file)
{
    DWORD needed = 0, count = 0;
    // The first call passes no buffer and only learns the size needed; a size of 0 means there is
    // nothing to enumerate.
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    if (needed == 0)
        return false;
    LocalBlock printers(needed);
    if (printers.memory == nullptr ||
        !EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, printers.bytes(), needed, &needed, &count))
        return false;
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(printers.bytes());
    std::wstring found;
    // Stops at the first name that matches without regard to case.
    for (DWORD i = 0; i < count && found.empty(); ++i) {
        if (info[i].pPrinterName != nullptr && wcscasecmp(info[i].pPrinterName, name.c_str()) == 0) {
            found = info[i].pPrinterName;
            port = info[i].pPortName != nullptr ? info[i].pPortName : L"";
        }
    }
    if (found.empty())
        return false;

    HANDLE printer = nullptr;
    // Opens the printer by the spooler's own spelling of its name, not the caller's.
    if (!OpenPrinterW(found.data(), &printer, nullptr))
        return false;
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
    LocalBlock driver(needed);
    const bool read = needed != 0 && driver.memory != nullptr &&
                      GetPrinterDriverW(printer, nullptr, 2, driver.bytes(), needed, &needed);
    // The handle is closed before read is checked, so it is released on both outcomes.
    ClosePrinter(printer);
    if (!read)
        return false;
    const auto* files = reinterpret_cast<const DRIVER_INFO_2W*>(driver.bytes());
    data_file = files->pDataFile != nullptr ? files->pDataFile : L"";
    return true;
}

}  // namespace

bool parse_port_name(const std::wstring& port_name, PrinterLink& link)
{
    for (const std::wstring& port : split_commas(port_name)) {
        if (port.size() > 3 && std::towupper(port[0]) == L'I' && std::towupper(port[1]) == L'P' && port[2] == L'_' &&
            parse_address(port.substr(3), link))
            return true;
    }
    return false;
}

std::vector<std::int32_t> parse_channel_list(const std::wstring& value)
{
    std::vector<std::int32_t> kinds;
    // find_printer passes kNoValue as the default, so a missing key gives the SNMP channel alone.
    if (value == kNoValue)
        return {RQ_CHANNEL_SNMP};
    if (trimmed(value).empty())
        return kinds;
    for (const std::wstring& word : split_commas(value)) {
        // A kind has no sign; "010" is ten, as everywhere else.
        std::string narrow;
        for (wchar_t c : word)
            narrow += c > 0 && c < 0x80 ? static_cast<char>(c) : '?';
        long long number = 0;
        // parse_integer would accept a sign, so "+5" and "-1" are refused here; the range
        // 0..0xFFFFFFFF allows every 32-bit kind.
        if (narrow.empty() || narrow[0] == '-' || narrow[0] == '+' ||
            safeio::parse_integer(narrow, 0, 0xFFFFFFFFll, number, true) != safeio::Number::ok)
            continue;
        // Goes through uint32 so that the kind's 32 bits are kept, e.g. for 0xFFFFFFFF.
        kinds.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(number)));
    }
    return kinds;
}

std::int32_t find_printer(const char* name, PrinterLink& link)
{
    if (name == nullptr)
        return RQ_ERR_PARAM;
    // With length -1 the count includes the terminator; MB_ERR_INVALID_CHARS makes bytes that are
    // invalid in the code page fail, which gives RQ_ERR_PARAM.
    const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name, -1, nullptr, 0);
    if (length <= 0)
        return RQ_ERR_PARAM;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name, -1, wide.data(), length);
    // Drops the terminator that the conversion wrote.
    wide.resize(static_cast<std::size_t>(length) - 1);

    std::wstring port, data_file;
    if (!spooler_entry(wide, port, data_file))
        return RQ_ERR_NO_PRINTER;
    // The link is reset only once the printer is found; on RQ_ERR_NO_PRINTER the caller's link is
    // untouched.
    link = PrinterLink();
    // The result is ignored, so a printer with no IP port is still found, with has_address false.
    parse_port_name(port, link);
    wchar_t value[256];
    // Values longer than the 256-character buffer come back cut short.
    GetPrivateProfileStringW(kSection, kChannelsKey, kNoValue, value, 256, data_file.c_str());
    link.channels = parse_channel_list(value);
    return RQ_OK;
}

}  // namespace rqcomm
