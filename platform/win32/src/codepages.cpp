// MultiByteToWideChar and WideCharToMultiByte for the two code pages the
// plug-in meets: Windows-1252 (also the ANSI code page here) and UTF-8.
#include <windows.h>

#include <climits>
#include <cstring>
#include <cwchar>
#include <string>

#include "text.h"

namespace {

// Unknown stands for any code page other than the two supported ones; both conversions reject it
// with ERROR_INVALID_PARAMETER before reading any text.
enum class Page { unknown, western, utf8 };

// CP_ACP and 1252 both land on the western table, so ANSI text here is always treated as
// Windows-1252.
Page page_of(UINT code_page)
{
    if (code_page == CP_ACP || code_page == 1252)
        return Page::western;
    if (code_page == CP_UTF8)
        return Page::utf8;
    return Page::unknown;
}

// Windows-1252 differs from Latin-1 only in 0x80-0x9F. The five bytes it
// leaves undefined convert to the C1 control of the same value, both ways.
struct HighByte {
    // Rows are indexed by byte minus 0x80, so the table must hold all 32 rows in byte order.
    unsigned char byte;
    wchar_t wide;
};

// clang-format off
static const HighByte kHighBytes[] = {
    {0x80, 0x20AC},
    {0x81, 0x0081},
    {0x82, 0x201A},
    {0x83, 0x0192},
    {0x84, 0x201E},
    {0x85, 0x2026},
    {0x86, 0x2020},
    {0x87, 0x2021},
    {0x88, 0x02C6},
    {0x89, 0x2030},
    {0x8A, 0x0160},
    {0x8B, 0x2039},
    {0x8C, 0x0152},
    {0x8D, 0x008D},
    {0x8E, 0x017D},
    {0x8F, 0x008F},
    {0x90, 0x0090},
    {0x91, 0x2018},
    {0x92, 0x2019},
    {0x93, 0x201C},
    {0x94, 0x201D},
    {0x95, 0x2022},
    {0x96, 0x2013},
    {0x97, 0x2014},
    {0x98, 0x02DC},
    {0x99, 0x2122},
    {0x9A, 0x0161},
    {0x9B, 0x203A},
    {0x9C, 0x0153},
    {0x9D, 0x009D},
    {0x9E, 0x017E},
    {0x9F, 0x0178},
};
// clang-format on

wchar_t western_to_wide(unsigned char byte)
{
    // Only 0x80-0x9F need the table (0x8A reads row 10); every other byte is its own character
    // value.
    if (byte >= 0x80 && byte <= 0x9F)
        return kHighBytes[byte - 0x80].wide;
    return byte;
}

// False when 1252 has no byte for the character.
bool wide_to_western(wchar_t c, char& byte)
{
    // The lower bound matters because a wchar_t cast from a negative value must fail rather than
    // become a byte.
    if ((c >= 0 && c < 0x80) || (c >= 0xA0 && c <= 0xFF)) {
        byte = static_cast<char>(c);
        return true;
    }
    // A linear search over the 32 rows; since the C1 rows map to themselves, those five bytes
    // survive a round trip unchanged.
    for (const HighByte& row : kHighBytes) {
        if (row.wide == c) {
            byte = static_cast<char>(row.byte);
            return true;
        }
    }
    return false;
}

// Zero is the failure result Windows callers test; the reason goes to GetLastError.
int fail(DWORD error)
{
    SetLastError(error);
    return 0;
}

// Hands a converted text to the caller with the Windows rules: length 0
// asks for the size, a short buffer is an error.
template <typename Char>
int deliver(const std::basic_string<Char>& text, Char* target, int target_length)
{
    // A length beyond INT_MAX cannot be returned as an int count.
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        return fail(ERROR_INVALID_PARAMETER);
    const int length = static_cast<int>(text.size());
    // A zero length only reports the size needed, so the target may be null and is not touched.
    if (target_length == 0)
        return length;
    // A short buffer gets nothing at all, not a partial copy.
    if (length > target_length)
        return fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(target, text.data(), text.size() * sizeof(Char));
    return length;
}

}  // namespace

extern "C" {

int WINAPI MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR source, int source_length, LPWSTR target,
                               int target_length)
{
    const Page page = page_of(code_page);
    if (page == Page::unknown)
        return fail(ERROR_INVALID_PARAMETER);
    if ((flags & ~MB_ERR_INVALID_CHARS) != 0)
        return fail(ERROR_INVALID_FLAGS);
    // A zero source length is an error; -1 means the text runs to its terminator, which is then
    // converted and counted too.
    if (source == nullptr || source_length == 0 || source_length < -1 || target_length < 0 ||
        (target_length > 0 && target == nullptr))
        return fail(ERROR_INVALID_PARAMETER);

    // Length -1: the text and its terminator.
    const std::size_t count = source_length == -1 ? std::strlen(source) + 1 : static_cast<std::size_t>(source_length);
    // Read as unsigned so bytes from 0x80 up index the table instead of going negative.
    const auto* p = reinterpret_cast<const unsigned char*>(source);
    const auto* end = p + count;
    std::wstring text;
    if (page == Page::western) {
        for (; p < end; ++p)
            text += western_to_wide(*p);
    } else {
        while (p < end) {
            // Each step consumes step.length bytes; without MB_ERR_INVALID_CHARS an invalid
            // sequence still appends whatever code point the step reports.
            const win32::detail::Utf8Step step = win32::detail::utf8_step(p, end);
            if (!step.valid && (flags & MB_ERR_INVALID_CHARS) != 0)
                return fail(ERROR_NO_UNICODE_TRANSLATION);
            text += static_cast<wchar_t>(step.code_point);
            p += step.length;
        }
    }
    // For "abc" with length -1, count is 4 and the result is 4, terminator included.
    return deliver(text, target, target_length);
}

int WINAPI WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR source, int source_length, LPSTR target,
                               int target_length, LPCSTR default_char, LPBOOL used_default_char)
{
    const Page page = page_of(code_page);
    if (page == Page::unknown)
        return fail(ERROR_INVALID_PARAMETER);
    // Western conversion accepts no flags at all; UTF-8 accepts only WC_ERR_INVALID_CHARS.
    const DWORD allowed = page == Page::utf8 ? WC_ERR_INVALID_CHARS : 0;
    if ((flags & ~allowed) != 0)
        return fail(ERROR_INVALID_FLAGS);
    // UTF-8 can hold every character, so it takes no default character.
    if (page == Page::utf8 && (default_char != nullptr || used_default_char != nullptr))
        return fail(ERROR_INVALID_PARAMETER);
    if (source == nullptr || source_length == 0 || source_length < -1 || target_length < 0 ||
        (target_length > 0 && target == nullptr))
        return fail(ERROR_INVALID_PARAMETER);

    const std::size_t count = source_length == -1 ? std::wcslen(source) + 1 : static_cast<std::size_t>(source_length);
    std::string text;
    bool used = false;
    for (std::size_t i = 0; i < count; ++i) {
        const wchar_t c = source[i];
        if (page == Page::western) {
            char byte;
            if (!wide_to_western(c, byte)) {
                // Only the first byte of the default string is used, and '?' when none is given.
                byte = default_char != nullptr ? default_char[0] : '?';
                used = true;
            }
            text += byte;
        } else {
            const auto code_point = static_cast<char32_t>(c);
            // Values that are not Unicode scalar values either fail under WC_ERR_INVALID_CHARS or
            // become U+FFFD.
            if (win32::detail::is_scalar_value(code_point)) {
                win32::detail::append_utf8(text, code_point);
            } else if ((flags & WC_ERR_INVALID_CHARS) != 0) {
                return fail(ERROR_NO_UNICODE_TRANSLATION);
            } else {
                win32::detail::append_utf8(text, 0xFFFD);
            }
        }
    }
    // UTF-8 already refused a non-null pointer, so this is set only for the western page, FALSE
    // when every character had a byte.
    if (used_default_char != nullptr)
        *used_default_char = used ? TRUE : FALSE;
    return deliver(text, target, target_length);
}

}  // extern "C"
