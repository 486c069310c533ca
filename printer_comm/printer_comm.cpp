// The link's steps from finding the printer to unloading the library; the
// SNMP message itself is built and read in snmp_message.cpp.
#include "printer_comm.h"

#include <winspool.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>

// Process-wide table of the bound library's entry points, indexed by RQEntryPoint. It starts all
// null, Bind fills it and Unbind nulls it again, so any call made while no library is bound finds
// a null slot and answers -1.
FARPROC g_RQEntryPoints[kRQEntryPointCount];

namespace {

// Pairs a table slot with the export name Bind looks up for it.
struct EntryName {
    RQEntryPoint slot;
    const char* name;
};

// One row per slot below kRQEntryPointCount; Bind walks these rows in this order to fill
// g_RQEntryPoints.
static const EntryName kEntryNames[] = {
    {kRQInitialize, "RQInitialize"},
    {kRQRelease, "RQRelease"},
    {kRQGetDeviceID, "RQGetDeviceID"},
    {kRQGetAvailableChannel, "RQGetAvailableChannel"},
    {kRQOpenChannel, "RQOpenChannel"},
    {kRQCloseChannel, "RQCloseChannel"},
    {kRQSend, "RQSend"},
    {kRQReceive, "RQReceive"},
    {kRQGetStatus, "RQGetStatus"},
};

const wchar_t kDriverDataSection[] = L"PrinterDriverData";
const wchar_t kLibraryKey[] = L"RQAPIB6Namex86";
const wchar_t kCommunityKey[] = L"RQSnmpCommunity";
// Used at construction and whenever the data file has no community key.
const wchar_t kDefaultCommunity[] = L"harbor";
// Size in wide characters of each profile value read from the data file, and in bytes of the
// narrow community buffer.
constexpr int kProfileValueSize = 128;
// Passed as the first argument of RQGetAvailableChannel and RQOpenChannel.
constexpr int32_t kSpooler = 1;

template <typename Fn>
Fn entry(RQEntryPoint slot)
{
    // A null slot stays null after the cast, so callers test the result before calling it.
    return reinterpret_cast<Fn>(g_RQEntryPoints[slot]);
}

// A zero-filled LocalAlloc block, freed on every path.
struct LocalBlock {
    HLOCAL memory;
    // LPTR asks for zero-filled memory; memory is null when the allocation fails, so callers check
    // it before using bytes().
    explicit LocalBlock(DWORD size) : memory(LocalAlloc(LPTR, size)) {}
    ~LocalBlock() { LocalFree(memory); }
    LocalBlock(const LocalBlock&) = delete;
    LocalBlock& operator=(const LocalBlock&) = delete;
    LPBYTE bytes() const { return static_cast<LPBYTE>(memory); }
};

// Wide text in the ANSI code page, whole or not at all: false when it needs
// more than `size` bytes with its terminator or holds a character the code
// page lacks.
bool to_ansi(const wchar_t* text, char* out, int size)
{
    BOOL lossy = FALSE;
    // With -1 the count includes the terminator, so a buffer too small for the whole text makes
    // the call answer 0 rather than cut it.
    const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, out, size, nullptr, &lossy);
    return n > 0 && !lossy;
}

// The community as the link keeps it: empty when the text cannot be used.
std::string community_in_ansi(const wchar_t* community)
{
    char narrow[kProfileValueSize];
    // A community needing more than 127 bytes comes back empty, and BuildSnmpGetRequest refuses an
    // empty community, so no SNMP request is sent with a cut one.
    return to_ansi(community, narrow, sizeof narrow) ? narrow : "";
}

bool ansi_to_wide(const char* text, std::wstring& out)
{
    // The first call only measures, terminator included; MB_ERR_INVALID_CHARS makes bytes that are
    // invalid in the code page fail instead of being replaced. An empty text measures 1 and ends
    // as an empty string with true.
    const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (n <= 0)
        return false;
    out.assign(static_cast<std::size_t>(n), L'\0');
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, -1, out.data(), n) != n)
        return false;
    // Drops the terminator the conversion wrote.
    out.resize(static_cast<std::size_t>(n) - 1);
    return true;
}

// A library name from the data file is used only as a plain file name in
// the driver's folder. A value that fills the whole buffer may have been
// cut, so it names some other file and is refused too.
bool is_plain_file_name(const wchar_t* name, DWORD length)
{
    // `length` is the character count GetPrivateProfileStringW returned. With a 128-character
    // buffer a value it had to cut comes back as 127, so 127 and more are refused along with an
    // empty value.
    if (length == 0 || length >= kProfileValueSize - 1)
        return false;
    if (std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0)
        return false;
    // Control characters, path separators and ':' are refused, so the name cannot climb out of the
    // folder, name a drive or name a stream.
    for (DWORD i = 0; i < length; ++i)
        if (name[i] < 0x20 || name[i] == L'\\' || name[i] == L'/' || name[i] == L':')
            return false;
    return true;
}

// "X:\...\" of a full driver path; empty for anything else.
std::wstring driver_folder(const wchar_t* driver_path)
{
    if (driver_path == nullptr)
        return std::wstring();
    const std::wstring path = driver_path;
    const bool full = path.size() >= 3 &&
                      ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
                      path[1] == L':' && path[2] == L'\\';
    if (!full)
        return std::wstring();
    // Keeps everything up to and including the last backslash, for example "C:\drv\x.dll" gives
    // "C:\drv\". The check above guarantees a backslash at index 2, so rfind always finds one.
    return path.substr(0, path.rfind(L'\\') + 1);
}

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

// Each comma-separated part is trimmed of spaces and tabs, then compared with `port`. The part is
// returned as listed, service port included; parts are tried in list order and the first match
// wins.
std::wstring port_in_list(const wchar_t* ports, const std::wstring& port)
{
    if (ports == nullptr || port.empty())
        return std::wstring();
    const std::wstring list = ports;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(L',', start);
        std::size_t begin = start;
        std::size_t end = comma == std::wstring::npos ? list.size() : comma;
        while (begin < end && is_blank(list[begin]))
            ++begin;
        while (end > begin && is_blank(list[end - 1]))
            --end;
        const std::wstring part = list.substr(begin, end - begin);
        // A part shorter than `port` compares unequal, and min below keeps substr in range even
        // so.
        if (part.compare(0, port.size(), port) == 0) {
            const std::wstring rest = part.substr(std::min(port.size(), part.size()));
            const bool service_port =
                rest.size() > 1 && rest[0] == L':' && rest.find_first_not_of(L"0123456789", 1) == std::wstring::npos;
            if (part.size() == port.size() || service_port)
                return part;
        }
        if (comma == std::wstring::npos)
            return std::wstring();
        start = comma + 1;
    }
}

// The community holds the default until GetCommLibraryPath reads the driver's data file.
CPrinterComm::CPrinterComm()
    : m_hCommLib(nullptr),
      m_pszPrinterName(nullptr),
      m_nChannelType(0),
      m_expectedOid{},
      m_nExpectedOidLen(0),
      m_community(community_in_ansi(kDefaultCommunity))
{
}

int CPrinterComm::FindPrinterByDriverAndPort(const char* model, const char* port, char (&out)[kPrinterNameSize],
                                             FoundPrinter* found)
{
    if (model == nullptr || port == nullptr)
        return -1;
    std::wstring wide_port;
    // An empty ANSI port becomes an empty wide port, which matches any printer below.
    if (!ansi_to_wide(port, wide_port))
        return -1;
    DWORD needed = 0, count = 0;
    // The first call only sizes the list; needed stays 0 when there is nothing to list or the call
    // failed outright.
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    if (needed == 0)
        return -1;
    LocalBlock printers(needed);
    if (printers.memory == nullptr ||
        !EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, printers.bytes(), needed, &needed, &count))
        return -1;
    // The PRINTER_INFO_2W records lie at the start of the block and their strings inside it, so
    // they are read only while `printers` lives.
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(printers.bytes());
    for (DWORD i = 0; i < count; ++i) {
        // A driver name longer than the buffer cannot equal the model.
        char driver[kPrinterNameSize];
        if (info[i].pDriverName == nullptr || !to_ansi(info[i].pDriverName, driver, sizeof driver) ||
            std::strcmp(driver, model) != 0)
            continue;
        // With no port asked for, the printer's whole port list is reported as the matching part.
        const std::wstring part = wide_port.empty()
                                      ? std::wstring(info[i].pPortName != nullptr ? info[i].pPortName : L"")
                                      : port_in_list(info[i].pPortName, wide_port);
        if (!wide_port.empty() && part.empty())
            continue;
        // A name that does not fit whole is skipped rather than copied cut.
        char name[kPrinterNameSize];
        if (info[i].pPrinterName == nullptr || !to_ansi(info[i].pPrinterName, name, sizeof name))
            continue;
        // Copies the whole 128-byte buffer; the name and its terminator are at its start.
        std::memcpy(out, name, sizeof name);
        if (found != nullptr)
            *found = FoundPrinter{info[i].pPrinterName, part};
        return static_cast<int>(std::strlen(name)) + 1;
    }
    return -1;
}

std::wstring CPrinterComm::GetCommLibraryPath(const char* printer)
{
    std::wstring wide_name;
    if (printer == nullptr || !ansi_to_wide(printer, wide_name))
        return std::wstring();
    HANDLE handle = nullptr;
    // The handle is closed on every path past this point.
    if (!OpenPrinterW(wide_name.data(), &handle, nullptr))
        return std::wstring();
    std::wstring path;
    DWORD needed = 0;
    // Sizing call; a zero size skips the driver lookup, leaving the path empty and the community
    // unchanged.
    GetPrinterDriverW(handle, nullptr, 2, nullptr, 0, &needed);
    if (needed != 0) {
        LocalBlock driver(needed);
        if (driver.memory != nullptr && GetPrinterDriverW(handle, nullptr, 2, driver.bytes(), needed, &needed)) {
            const auto* files = reinterpret_cast<const DRIVER_INFO_2W*>(driver.bytes());
            const wchar_t* data_file = files->pDataFile != nullptr ? files->pDataFile : L"";
            wchar_t value[kProfileValueSize];
            const DWORD length =
                GetPrivateProfileStringW(kDriverDataSection, kLibraryKey, L"", value, kProfileValueSize, data_file);
            const std::wstring folder = driver_folder(files->pDriverPath);
            // Both a full driver folder and a plain file name are needed; otherwise the path stays
            // empty and Bind loads nothing.
            if (!folder.empty() && is_plain_file_name(value, length))
                path = folder + value;

            // The community is read even when no library name was usable, so it follows the
            // printer whose driver was last read.
            wchar_t community[kProfileValueSize];
            GetPrivateProfileStringW(kDriverDataSection, kCommunityKey, kDefaultCommunity, community, kProfileValueSize,
                                     data_file);
            m_community = community_in_ansi(community);
        }
    }
    ClosePrinter(handle);
    return path;
}

int CPrinterComm::Bind(const char* printer)
{
    if (printer == nullptr)
        return -1;
    // A link binds one library at a time: an earlier one, bound or left
    // loaded by a failed bind, is released before the next is loaded.
    if (m_hCommLib != nullptr)
        Unbind();
    // The name is copied before the library is looked up, so it is kept even when the load below
    // fails; Unbind or the next Bind frees it.
    delete[] m_pszPrinterName;
    const std::size_t size = std::strlen(printer) + 1;
    m_pszPrinterName = new char[size];
    std::memcpy(m_pszPrinterName, printer, size);

    const std::wstring path = GetCommLibraryPath(printer);
    m_hCommLib = path.empty() ? nullptr : LoadLibraryW(path.c_str());
    if (m_hCommLib == nullptr)
        return -1;
    // Every name is looked up even after one is missing. The library stays loaded with a partly
    // filled table until Unbind or the next Bind.
    bool complete = true;
    for (const EntryName& e : kEntryNames) {
        g_RQEntryPoints[e.slot] = GetProcAddress(m_hCommLib, e.name);
        complete = complete && g_RQEntryPoints[e.slot] != nullptr;
    }
    if (!complete)
        return -1;
    // RQInitialize's result is answered as it is.
    return entry<RQInitializeFn>(kRQInitialize)();
}

int CPrinterComm::OpenChannel(int32_t* handle)
{
    const auto available = entry<RQGetAvailableChannelFn>(kRQGetAvailableChannel);
    const auto open = entry<RQOpenChannelFn>(kRQOpenChannel);
    if (available == nullptr || open == nullptr || handle == nullptr)
        return -1;
    int32_t size = 0;
    // A null list asks only for its size; RQ_MORE_DATA is the one answer that carries it.
    const int32_t asked = available(kSpooler, m_pszPrinterName, nullptr, &size);
    // Any answer but "here is the size" ends here; 0 would read as success
    // although no handle was written.
    if (asked != RQ_MORE_DATA)
        return asked != 0 ? asked : -1;
    if (size < 0)
        return -1;
    // One byte more, so a size of 0 still gets a block; allocation failure answers -4.
    unsigned char* list = new (std::nothrow) unsigned char[static_cast<std::size_t>(size) + 1];
    if (list == nullptr)
        return -4;
    // The second call may rewrite `size`, so the allocated size is kept to bound the reading.
    const int32_t allocated = size;
    const int32_t count = available(kSpooler, m_pszPrinterName, list, &size);
    // Only whole entries inside both the returned size and the block are read.
    const int32_t within = (size < allocated ? size : allocated) / RQ_CHANNEL_ENTRY_SIZE;
    // For example, a count of 5 with room for only 3 whole entries reads 3; a negative count reads
    // none.
    const int32_t entries = count < within ? count : within;
    for (int32_t i = 0; i < entries; ++i) {
        const unsigned char* e = list + i * RQ_CHANNEL_ENTRY_SIZE;
        // The first four bytes of an entry are its kind, least significant first: 04 00 00 00 is
        // kind 4.
        const auto kind = static_cast<int32_t>(static_cast<uint32_t>(e[0]) | static_cast<uint32_t>(e[1]) << 8 |
                                               static_cast<uint32_t>(e[2]) << 16 | static_cast<uint32_t>(e[3]) << 24);
        if (kind == RQ_CHANNEL_SNMP || kind == RQ_CHANNEL_RAW) {
            // When no entry has either kind, m_nChannelType keeps its earlier value.
            m_nChannelType = kind;
            break;
        }
    }
    *handle = open(kSpooler, m_pszPrinterName, m_nChannelType);
    delete[] list;
    // Only a positive handle counts as an open channel.
    if (*handle > 0)
        return 0;
    return count != 0 ? count : -1;
}

int CPrinterComm::Transact(int32_t handle, const unsigned char* request, int length, unsigned char* reply)
{
    const auto send = entry<RQSendFn>(kRQSend);
    const auto receive = entry<RQReceiveFn>(kRQReceive);
    if (send == nullptr || receive == nullptr)
        return -1;

    // On an SNMP channel the request bytes become the suffix of the identifier in a GetRequest.
    if (m_nChannelType == RQ_CHANNEL_SNMP) {
        unsigned char message[kSnmpReplySize];
        // BuildSnmpGetRequest also stores the identifier that ParseSnmpValue searches the reply
        // for, so the two stay paired per request.
        const int message_length = BuildSnmpGetRequest(request, length, message, kReplySize);
        if (message_length <= 0 || message_length > kReplySize)
            return -1;
        const int32_t sent = send(handle, message, message_length);
        // A failing result is passed on as it is; a positive but short send answers -1.
        if (sent != message_length)
            return sent <= 0 ? sent : -1;
        std::memset(message, 0, sizeof message);
        // Cleared so that no bytes of an earlier reply remain after a shorter one.
        if (reply != nullptr)
            std::memset(reply, 0, kReplySize);
        // `size` goes in as the buffer's capacity and may come back changed.
        int32_t size = kSnmpReplySize;
        const int32_t received = receive(handle, message, &size, kReplyTimeoutMs);
        if (received <= 0)
            return received;
        // Parse only bytes that were received and that the buffer holds.
        int parsed = received < size ? received : size;
        if (parsed > kSnmpReplySize)
            parsed = kSnmpReplySize;
        if (parsed <= 0)
            return -1;
        return ParseSnmpValue(message, parsed, reply);
    }

    if (request == nullptr || length <= 0)
        return -1;
    const int32_t sent = send(handle, request, length);
    if (sent != length)
        return sent <= 0 ? sent : -1;
    int32_t size = 0;
    // A null buffer asks only for the pending reply's size, which comes back through `size`.
    const int32_t pending = receive(handle, nullptr, &size, kReplyTimeoutMs);
    if (pending != RQ_MORE_DATA)
        return pending <= 0 ? pending : -1;
    if (reply == nullptr)
        return -4;
    // A reply the buffer cannot hold whole is refused, not cut.
    if (size <= 0 || size > kReplySize)
        return -1;
    std::memset(reply, 0, kReplySize);
    // The data gets the longer timeout.
    const int32_t received = receive(handle, reply, &size, kRawDataTimeoutMs);
    return received <= kReplySize ? received : -1;
}

int CPrinterComm::CloseChannel(int32_t handle)
{
    const auto close = entry<RQCloseChannelFn>(kRQCloseChannel);
    return close != nullptr ? close(handle) : -1;
}

void CPrinterComm::Unbind()
{
    // RQRelease is called whenever its slot was found, even when Bind failed later or RQInitialize
    // failed.
    if (const auto release = entry<RQReleaseFn>(kRQRelease))
        release();
    if (m_hCommLib != nullptr)
        FreeLibrary(m_hCommLib);
    delete[] m_pszPrinterName;
    m_pszPrinterName = nullptr;
    m_hCommLib = nullptr;
    // Clearing the table makes later calls on any link answer -1 instead of calling into the
    // unloaded library.
    for (FARPROC& e : g_RQEntryPoints)
        e = nullptr;
}
