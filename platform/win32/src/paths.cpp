// The one mapping between Windows paths and this machine's folders. Each
// drive letter names a folder (Z: is "/" until changed); every function of
// the stand-in that touches a file goes through here. Also the C runtime's
// _wsplitpath_s and _wfopen.
#include "paths.h"

#include <windows.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <optional>
#include <vector>

#include "text.h"
#include "win32_host.h"

namespace {

using Parts = std::vector<std::string>;
using WideParts = std::vector<std::wstring>;

struct Drives {
    std::mutex lock;
    std::optional<Parts> folders[26];  // Unix components of each drive's folder
    Drives() { folders['Z' - 'A'] = Parts{}; }
};

Drives& drives()
{
    static Drives table;
    return table;
}

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

int drive_index(wchar_t letter)
{
    if (letter >= L'a' && letter <= L'z')
        return letter - L'a';
    if (letter >= L'A' && letter <= L'Z')
        return letter - L'A';
    return -1;
}

// Characters Windows refuses in a file name (the separators aside).
bool is_name_char(wchar_t c)
{
    return c >= 0x20 && std::wcschr(L"<>:\"|?*\\/", c) == nullptr &&
           win32::detail::is_scalar_value(static_cast<char32_t>(c));
}

std::string current_folder()
{
    std::vector<char> buffer(256);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// Appends one component to a path being walked: "." stays, ".." climbs (never above the root).
template <typename String>
void walk(std::vector<String>& parts, const String& part)
{
    if (part.empty() || (part.size() == 1 && part[0] == '.'))
        return;
    if (part.size() == 2 && part[0] == '.' && part[1] == '.') {
        if (!parts.empty())
            parts.pop_back();
        return;
    }
    parts.push_back(part);
}

// Components of an absolute Unix path; a relative one starts at the current folder.
bool unix_parts(const std::string& path, Parts& parts)
{
    parts.clear();
    std::string full = path;
    if (path.empty() || path[0] != '/') {
        const std::string cwd = current_folder();
        if (cwd.empty())
            return false;
        full = cwd + "/" + path;
    }
    std::size_t start = 0;
    while (start <= full.size()) {
        std::size_t stop = full.find('/', start);
        if (stop == std::string::npos)
            stop = full.size();
        walk(parts, full.substr(start, stop - start));
        start = stop + 1;
    }
    return true;
}

// Windows form of Unix components, through the drive with the longest
// folder (ties: the lower letter). Needs the drive lock.
bool to_windows(const Drives& table, const Parts& parts, wchar_t& drive, WideParts& out)
{
    int best = -1;
    for (int i = 0; i < 26; ++i) {
        const std::optional<Parts>& folder = table.folders[i];
        if (!folder || folder->size() > parts.size())
            continue;
        if (best >= 0 && folder->size() <= table.folders[best]->size())
            continue;
        if (std::equal(folder->begin(), folder->end(), parts.begin()))
            best = i;
    }
    if (best < 0)
        return false;
    drive = static_cast<wchar_t>(L'A' + best);
    out.clear();
    for (std::size_t i = table.folders[best]->size(); i < parts.size(); ++i) {
        std::wstring name;
        if (!win32::detail::utf8_to_wide(parts[i].data(), parts[i].data() + parts[i].size(), name))
            return false;
        for (wchar_t c : name)
            if (!is_name_char(c))
                return false;
        out.push_back(name);
    }
    return true;
}

// Splits a Windows path into its drive and normalised components; a path
// without a drive, or with a drive but no root, starts where Windows starts
// it. UNC and device paths have no mapping. Needs the drive lock.
bool parse_windows(const Drives& table, const wchar_t* path, wchar_t& drive, WideParts& parts)
{
    if (path == nullptr || path[0] == 0)
        return false;
    if (is_separator(path[0]) && is_separator(path[1]))
        return false;
    parts.clear();
    const wchar_t* p = path;
    const bool has_drive = drive_index(p[0]) >= 0 && p[1] == L':';
    if (has_drive) {
        drive = static_cast<wchar_t>(L'A' + drive_index(p[0]));
        p += 2;
    }
    if (!has_drive || !is_separator(*p)) {
        Parts cwd_parts;
        wchar_t cwd_drive = 0;
        WideParts cwd_windows;
        const bool cwd_known =
            unix_parts(current_folder(), cwd_parts) && to_windows(table, cwd_parts, cwd_drive, cwd_windows);
        if (!has_drive) {
            if (!cwd_known)
                return false;
            drive = cwd_drive;
            if (!is_separator(*p))
                parts = cwd_windows;
        } else if (cwd_known && cwd_drive == drive) {
            parts = cwd_windows;
        }
    }
    while (*p != 0) {
        while (is_separator(*p))
            ++p;
        const wchar_t* start = p;
        while (*p != 0 && !is_separator(*p)) {
            if (!is_name_char(*p))
                return false;
            ++p;
        }
        walk(parts, std::wstring(start, p));
    }
    return true;
}

std::wstring format_windows(wchar_t drive, const WideParts& parts)
{
    std::wstring out{drive, L':', L'\\'};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += L'\\';
        out += parts[i];
    }
    return out;
}

}  // namespace

namespace win32 {

namespace detail {

bool full_windows_path(const wchar_t* path, std::wstring& out)
{
    Drives& table = drives();
    std::lock_guard<std::mutex> guard(table.lock);
    wchar_t drive = 0;
    WideParts parts;
    if (!parse_windows(table, path, drive, parts))
        return false;
    out = format_windows(drive, parts);
    return true;
}

}  // namespace detail

std::string unix_path(const wchar_t* windows_path)
{
    Drives& table = drives();
    std::lock_guard<std::mutex> guard(table.lock);
    wchar_t drive = 0;
    WideParts parts;
    if (!parse_windows(table, windows_path, drive, parts))
        return std::string();
    const std::optional<Parts>& folder = table.folders[drive - L'A'];
    if (!folder)
        return std::string();
    std::string out;
    for (const std::string& part : *folder)
        out += "/" + part;
    for (const std::wstring& part : parts) {
        std::string name;
        if (!detail::wide_to_utf8(part, name))
            return std::string();
        out += "/" + name;
    }
    return out.empty() ? "/" : out;
}

std::wstring windows_path(const std::string& unix_path)
{
    Drives& table = drives();
    std::lock_guard<std::mutex> guard(table.lock);
    Parts parts;
    wchar_t drive = 0;
    WideParts windows;
    if (!unix_parts(unix_path, parts) || !to_windows(table, parts, drive, windows))
        return std::wstring();
    return format_windows(drive, windows);
}

void map_drive(wchar_t letter, const std::string& folder)
{
    const int index = drive_index(letter);
    Parts parts;
    if (index < 0 || !unix_parts(folder, parts))
        return;
    Drives& table = drives();
    std::lock_guard<std::mutex> guard(table.lock);
    table.folders[index] = parts;
}

void unmap_drive(wchar_t letter)
{
    const int index = drive_index(letter);
    if (index < 0)
        return;
    Drives& table = drives();
    std::lock_guard<std::mutex> guard(table.lock);
    table.folders[index].reset();
}

}  // namespace win32

extern "C" {

errno_t _wsplitpath_s(const wchar_t* path, wchar_t* drive, std::size_t drive_size, wchar_t* dir, std::size_t dir_size,
                      wchar_t* fname, std::size_t fname_size, wchar_t* ext, std::size_t ext_size)
{
    struct Part {
        wchar_t* buffer;
        std::size_t size;
        const wchar_t* begin;
        const wchar_t* end;
    };
    Part parts[] = {{drive, drive_size, nullptr, nullptr},
                    {dir, dir_size, nullptr, nullptr},
                    {fname, fname_size, nullptr, nullptr},
                    {ext, ext_size, nullptr, nullptr}};
    const auto fail = [&parts](errno_t error) {
        for (Part& part : parts)
            if (part.buffer != nullptr && part.size > 0)
                part.buffer[0] = 0;
        errno = error;
        return error;
    };
    bool valid = path != nullptr;
    for (const Part& part : parts)
        if ((part.buffer == nullptr) != (part.size == 0))
            valid = false;
    if (!valid)
        return fail(EINVAL);

    const wchar_t* end = path + std::wcslen(path);
    // Drive: the first two characters when the second is a colon.
    const wchar_t* rest = end - path >= 2 && path[1] == L':' ? path + 2 : path;
    // Folder: up to and with the last separator.
    const wchar_t* name = rest;
    for (const wchar_t* p = rest; p < end; ++p)
        if (is_separator(*p))
            name = p + 1;
    // Extension: from the last dot of the name.
    const wchar_t* dot = end;
    for (const wchar_t* p = name; p < end; ++p)
        if (*p == L'.')
            dot = p;
    parts[0].begin = path, parts[0].end = rest;
    parts[1].begin = rest, parts[1].end = name;
    parts[2].begin = name, parts[2].end = dot;
    parts[3].begin = dot, parts[3].end = end;

    for (const Part& part : parts)
        if (part.buffer != nullptr && static_cast<std::size_t>(part.end - part.begin) >= part.size)
            return fail(ERANGE);
    for (const Part& part : parts) {
        if (part.buffer == nullptr)
            continue;
        const std::size_t length = part.end - part.begin;
        std::wmemcpy(part.buffer, part.begin, length);
        part.buffer[length] = 0;
    }
    return 0;
}

FILE* _wfopen(const wchar_t* path, const wchar_t* mode)
{
    if (path == nullptr || mode == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    // Text mode is the only mode here, so 't' goes.
    std::string narrow_mode;
    for (const wchar_t* p = mode; *p != 0; ++p) {
        if (*p < 0x20 || *p >= 0x7F) {
            errno = EINVAL;
            return nullptr;
        }
        if (*p != L't')
            narrow_mode += static_cast<char>(*p);
    }
    const bool update = narrow_mode.find('+') != std::string::npos;
    int flags = O_CLOEXEC;
    switch (narrow_mode.empty() ? 0 : narrow_mode[0]) {
    case 'r':
        flags |= update ? O_RDWR : O_RDONLY;
        break;
    case 'w':
        flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        break;
    default:
        errno = EINVAL;
        return nullptr;
    }
    if (narrow_mode.find('x') != std::string::npos)
        flags |= O_EXCL;
    const std::string file = win32::unix_path(path);
    if (file.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    // Opened without waiting on a FIFO's other end (a pipe nobody writes
    // would hold the caller for ever); blocking again once open.
    const int fd = ::open(file.c_str(), flags | O_NONBLOCK, 0666);
    if (fd < 0)
        return nullptr;
    FILE* stream =
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0 ? fdopen(fd, narrow_mode.c_str()) : nullptr;
    if (stream == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return stream;
}

}  // extern "C"
