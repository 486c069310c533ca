// Resources of loaded modules (strings, dialogs, bitmaps) and the version
// information of module files, read from the file without loading it.
//
// The version block GetFileVersionInfoW hands out is our own layout: the
// tag "VLKV", the block size and the translation size (32-bit values), then
// the translation bytes. Callers only reach it through VerQueryValueW.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <vector>

#include "module_file.h"
#include "modules.h"
#include "win32_resources.h"

namespace {

const char kVersionTag[4] = {'V', 'L', 'K', 'V'};
constexpr std::size_t kVersionHeader = 12;

template <typename T>
T fail(DWORD error, T result)
{
    SetLastError(error);
    return result;
}

// The translation bytes of a module file's version block; false with the
// last error set when there are none.
bool read_translation(LPCWSTR file, std::vector<unsigned char>& translation)
{
    if (file == nullptr)
        return fail(ERROR_INVALID_PARAMETER, false);
    win32::ResourceTable table;
    switch (win32::detail::read_module_resources(win32::detail::locate_module(file), table)) {
    case win32::detail::ModuleFile::missing:
        return fail(ERROR_FILE_NOT_FOUND, false);
    case win32::detail::ModuleFile::bad_format:
        return fail(ERROR_BAD_EXE_FORMAT, false);
    case win32::detail::ModuleFile::ok:
        break;
    }
    if (!table.has_version)
        return fail(ERROR_RESOURCE_TYPE_NOT_FOUND, false);
    translation = table.translation;
    return true;
}

std::uint32_t read_u32(const unsigned char* p)
{
    std::uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

void write_u32(unsigned char* p, std::uint32_t value) { std::memcpy(p, &value, sizeof value); }

// Value names compare without regard to case, as on Windows.
bool same_text(const wchar_t* a, const wchar_t* b)
{
    const auto fold = [](wchar_t c) { return c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c; };
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (fold(*a) != fold(*b))
            return false;
    return *a == *b;
}

}  // namespace

namespace win32 {

const DialogTemplate* find_dialog(HMODULE module, unsigned id)
{
    std::lock_guard<std::recursive_mutex> guard(detail::module_lock());
    const detail::Module* const record = detail::find_module(module);
    if (record == nullptr)
        return nullptr;
    const auto it = record->resources.dialogs.find(id);
    return it == record->resources.dialogs.end() ? nullptr : &it->second;
}

const BitmapResource* find_bitmap(HMODULE module, unsigned id)
{
    std::lock_guard<std::recursive_mutex> guard(detail::module_lock());
    const detail::Module* const record = detail::find_module(module);
    if (record == nullptr)
        return nullptr;
    const auto it = record->resources.bitmaps.find(id);
    return it == record->resources.bitmaps.end() ? nullptr : &it->second;
}

}  // namespace win32

extern "C" {

int WINAPI LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int size)
{
    if (buffer == nullptr || size < 0)
        return fail(ERROR_INVALID_PARAMETER, 0);
    std::lock_guard<std::recursive_mutex> guard(win32::detail::module_lock());
    const win32::detail::Module* const record = win32::detail::find_module(module);
    if (record == nullptr)
        return fail(ERROR_MOD_NOT_FOUND, 0);
    const auto it = record->resources.strings.find(id);
    // String tables cannot hold an empty string: it reads as a missing one.
    if (it == record->resources.strings.end() || it->second.empty()) {
        if (size > 0)
            buffer[0] = 0;
        return fail(ERROR_RESOURCE_NAME_NOT_FOUND, 0);
    }
    const std::wstring& text = it->second;
    if (size == 0) {
        // The buffer receives a read-only pointer to the string itself.
        const wchar_t* const data = text.c_str();
        std::memcpy(buffer, &data, sizeof data);
        return static_cast<int>(text.size());
    }
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(size) - 1);
    std::wmemcpy(buffer, text.data(), count);
    buffer[count] = 0;
    return static_cast<int>(count);
}

DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR file, LPDWORD handle)
{
    if (handle != nullptr)
        *handle = 0;
    std::vector<unsigned char> translation;
    if (!read_translation(file, translation))
        return 0;
    return static_cast<DWORD>(kVersionHeader + translation.size());
}

BOOL WINAPI GetFileVersionInfoW(LPCWSTR file, DWORD, DWORD size, LPVOID data)
{
    if (data == nullptr)
        return fail(ERROR_INVALID_PARAMETER, FALSE);
    std::vector<unsigned char> translation;
    if (!read_translation(file, translation))
        return FALSE;
    const std::size_t total = kVersionHeader + translation.size();
    if (size < total)
        return fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
    auto* const block = static_cast<unsigned char*>(data);
    std::memcpy(block, kVersionTag, sizeof kVersionTag);
    write_u32(block + 4, static_cast<std::uint32_t>(total));
    write_u32(block + 8, static_cast<std::uint32_t>(translation.size()));
    if (!translation.empty())
        std::memcpy(block + kVersionHeader, translation.data(), translation.size());
    return TRUE;
}

BOOL WINAPI VerQueryValueW(LPCVOID block, LPCWSTR sub_block, LPVOID* value, PUINT length)
{
    if (block == nullptr || sub_block == nullptr || value == nullptr)
        return fail(ERROR_INVALID_PARAMETER, FALSE);
    const auto* const bytes = static_cast<const unsigned char*>(block);
    const std::uint32_t total = read_u32(bytes + 4);
    if (std::memcmp(bytes, kVersionTag, sizeof kVersionTag) != 0 || total < kVersionHeader ||
        read_u32(bytes + 8) > total - kVersionHeader)
        return fail(ERROR_INVALID_DATA, FALSE);
    if (!same_text(sub_block, L"\\VarFileInfo\\Translation"))
        return fail(ERROR_RESOURCE_TYPE_NOT_FOUND, FALSE);
    *value = const_cast<unsigned char*>(bytes + kVersionHeader);
    if (length != nullptr)
        *length = read_u32(bytes + 8);
    return TRUE;
}

}  // extern "C"
