// Initialisation files: the reader shared with the spooler and
// GetPrivateProfileStringW with the Windows rules (names without regard to
// case, trimmed values, results cut to the caller's buffer, lists of names
// ending in two terminators).
#include "profile.h"

#include <windows.h>

#include <safeio.h>

#include <algorithm>
#include <cwchar>

#include "text.h"
#include "win32_host.h"

namespace {

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\v' || c == L'\f'; }

std::wstring trimmed(const std::wstring& text)
{
    std::size_t begin = 0, end = text.size();
    while (begin < end && is_blank(text[begin]))
        ++begin;
    while (end > begin && is_blank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

wchar_t fold(wchar_t c)
{
    if (c >= L'A' && c <= L'Z')
        return static_cast<wchar_t>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<wchar_t>(c + 32);
    return c;
}

// Text of a UTF-8 file; undecodable bytes become U+FFFD.
std::wstring decode(const std::string& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    if (end - p >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        p += 3;
    std::wstring text;
    while (p < end) {
        const win32::detail::Utf8Step step = win32::detail::utf8_step(p, end);
        text += static_cast<wchar_t>(step.code_point);
        p += step.length;
    }
    return text;
}

std::wstring unquoted(const std::wstring& value)
{
    if (value.size() >= 2 && (value[0] == L'"' || value[0] == L'\'') && value.back() == value[0])
        return value.substr(1, value.size() - 2);
    return value;
}

// Copies text into the caller's buffer, cut to size - 1 characters; answers
// the number of characters stored without the terminator.
DWORD copy_cut(const std::wstring& text, LPWSTR buffer, DWORD size)
{
    const std::size_t count = std::min<std::size_t>(text.size(), size - 1);
    std::wmemcpy(buffer, text.data(), count);
    buffer[count] = 0;
    return static_cast<DWORD>(count);
}

// A list of names, each with its terminator, then one more terminator. When
// it does not fit, the buffer ends with two terminators and the answer is
// size - 2, as on Windows.
DWORD copy_list(const std::vector<std::wstring>& names, LPWSTR buffer, DWORD size)
{
    std::wstring list;
    for (const std::wstring& name : names) {
        list += name;
        list += L'\0';
    }
    if (list.size() + 1 <= size) {
        std::wmemcpy(buffer, list.data(), list.size());
        buffer[list.size()] = 0;
        return static_cast<DWORD>(list.size());
    }
    if (size < 2) {
        buffer[0] = 0;
        return 0;
    }
    std::wmemcpy(buffer, list.data(), size - 2);
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    return size - 2;
}

}  // namespace

namespace win32::detail {

bool same_name_nocase(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

bool read_profile(const std::string& unix_path, Profile& out)
{
    out.clear();
    // Only a regular file, opened once and read within what a printer list
    // or a data file can hold: a device or a pipe may never end.
    std::string bytes, error;
    if (safeio::read_input(unix_path, safeio::Kind::file, win32::kMaxProfileBytes, bytes, error) != safeio::Read::read)
        return false;
    const std::wstring text = decode(bytes);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t stop = text.find(L'\n', start);
        if (stop == std::wstring::npos)
            stop = text.size();
        const std::wstring line = trimmed(text.substr(start, stop - start));
        start = stop + 1;
        if (line.empty() || line[0] == L';')
            continue;
        if (line[0] == L'[') {
            const std::size_t close = line.find(L']');
            const std::size_t end = close == std::wstring::npos ? line.size() : close;
            out.push_back({trimmed(line.substr(1, end - 1)), {}});
            continue;
        }
        const std::size_t equals = line.find(L'=');
        if (out.empty() || equals == std::wstring::npos)
            continue;
        out.back().entries.push_back({trimmed(line.substr(0, equals)), unquoted(trimmed(line.substr(equals + 1)))});
    }
    return true;
}

const ProfileSection* find_section(const Profile& profile, const std::wstring& name)
{
    for (const ProfileSection& section : profile)
        if (same_name_nocase(section.name, name))
            return &section;
    return nullptr;
}

const ProfileEntry* find_entry(const ProfileSection& section, const std::wstring& key)
{
    for (const ProfileEntry& entry : section.entries)
        if (same_name_nocase(entry.key, key))
            return &entry;
    return nullptr;
}

}  // namespace win32::detail

extern "C" {

DWORD WINAPI GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR default_value, LPWSTR buffer, DWORD size,
                                      LPCWSTR file)
{
    using namespace win32::detail;
    if (buffer == nullptr || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Profile profile;
    const std::string path = file != nullptr ? win32::unix_path(file) : std::string();
    const bool readable = !path.empty() && read_profile(path, profile);
    SetLastError(readable ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);

    if (section == nullptr) {
        std::vector<std::wstring> names;
        for (const ProfileSection& s : profile)
            names.push_back(s.name);
        return copy_list(names, buffer, size);
    }
    const ProfileSection* found = find_section(profile, trimmed(section));
    if (key == nullptr) {
        std::vector<std::wstring> keys;
        if (found != nullptr)
            for (const ProfileEntry& entry : found->entries)
                keys.push_back(entry.key);
        return copy_list(keys, buffer, size);
    }
    const ProfileEntry* entry = found != nullptr ? find_entry(*found, trimmed(key)) : nullptr;
    if (entry != nullptr)
        return copy_cut(entry->value, buffer, size);
    // Windows reports a missing key like a missing file; the default loses
    // its trailing blanks.
    std::wstring fallback = default_value != nullptr ? default_value : L"";
    while (!fallback.empty() && fallback.back() == L' ')
        fallback.pop_back();
    SetLastError(ERROR_FILE_NOT_FOUND);
    return copy_cut(fallback, buffer, size);
}

}  // extern "C"
