// MultiByteToWideChar and WideCharToMultiByte: round trips through UTF-8
// and Windows-1252, size queries, and the failures callers rely on.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>

namespace {

// Asks for the size first, with a null buffer and a length of 0, then fills a string of exactly
// that size whose '#' filler would show any character left unwritten; the second call must report
// the same count. A refused conversion reports 0, so the result is then empty and the caller's
// comparison fails instead of reading garbage.
std::wstring to_wide(UINT code_page, const std::string& bytes, DWORD flags = 0)
{
    const int size = MultiByteToWideChar(code_page, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'#');
    if (size > 0) {
        EXPECT_EQ(MultiByteToWideChar(code_page, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), size),
                  size);
    }
    return out;
}

// Works as to_wide does in the other direction; the default character and the used flag are both
// null, so unmappable characters take the code page's own default.
std::string to_bytes(UINT code_page, const std::wstring& text)
{
    const int size =
        WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '#');
    if (size > 0) {
        EXPECT_EQ(WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                                      nullptr, nullptr),
                  size);
    }
    return out;
}

// One conversion case whose bytes and text must each convert exactly into the other, so every row
// is checked in both directions.
struct RoundTrip {
    UINT code_page;
    std::string bytes;
    std::wstring text;
};

// In the first UTF-8 row the bytes are 1 + 2 + 3 + 4 = 10 for four characters. In the 1252 rows,
// the five bytes the code page leaves undefined map to the control characters of the same value
// and back. The CP_ACP row expects 0x80 to give the euro sign and 0x85 the ellipsis, which holds
// only if the ANSI code page here converts as 1252.
static const RoundTrip kRoundTrips[] = {
    {CP_UTF8, "plain", L"plain"},
    {CP_UTF8, "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", L"A\u00e9\u20ac\U0001F600"},
    {1252, "\x80\x8a\x99\x9f\xe9\xff", L"\u20ac\u0160\u2122\u0178\u00e9\u00ff"},
    {1252, "\x81\x8d\x8f\x90\x9d", L"\u0081\u008d\u008f\u0090\u009d"},  // undefined in 1252
    {1252, "\x7f\xa0\xa4", L"\u007f\u00a0\u00a4"},
    {CP_ACP, "\x80\x85", L"\u20ac\u2026"},
};

class RoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(RoundTripTest, ConvertsBothWays)
{
    EXPECT_EQ(to_wide(GetParam().code_page, GetParam().bytes), GetParam().text);
    EXPECT_EQ(to_bytes(GetParam().code_page, GetParam().text), GetParam().bytes);
}

// A length of -1 makes the source end at its first NUL and counts that NUL in the answer: "plain"
// gives 6 in both directions, and the sixth unit written is the terminator.
TEST_P(RoundTripTest, LengthMinusOneIncludesTheTerminator)
{
    const RoundTrip& c = GetParam();
    const int wide_size = static_cast<int>(c.text.size()) + 1;
    EXPECT_EQ(MultiByteToWideChar(c.code_page, 0, c.bytes.c_str(), -1, nullptr, 0), wide_size);
    std::wstring wide(static_cast<std::size_t>(wide_size), L'#');
    EXPECT_EQ(MultiByteToWideChar(c.code_page, 0, c.bytes.c_str(), -1, wide.data(), wide_size), wide_size);
    EXPECT_EQ(wide, c.text + L'\0');

    const int byte_size = static_cast<int>(c.bytes.size()) + 1;
    EXPECT_EQ(WideCharToMultiByte(c.code_page, 0, c.text.c_str(), -1, nullptr, 0, nullptr, nullptr), byte_size);
    std::string bytes(static_cast<std::size_t>(byte_size), '#');
    EXPECT_EQ(WideCharToMultiByte(c.code_page, 0, c.text.c_str(), -1, bytes.data(), byte_size, nullptr, nullptr),
              byte_size);
    EXPECT_EQ(bytes, c.bytes + '\0');
}

INSTANTIATE_TEST_SUITE_P(Texts, RoundTripTest, ::testing::ValuesIn(kRoundTrips));

// All 256 byte values go through in one call, including 0x00, which counts as a character here
// because an explicit length is passed.
TEST(CodePage1252, EveryByteSurvivesARoundTrip)
{
    std::string all;
    for (int byte = 0; byte < 256; ++byte)
        all += static_cast<char>(byte);
    const std::wstring wide = to_wide(1252, all);
    ASSERT_EQ(wide.size(), 256u);
    EXPECT_EQ(to_bytes(1252, wide), all);
    int unlike_latin1 = 0;
    // Of the 32 bytes 0x80-0x9F, 27 map to characters other than their own value and the five
    // undefined ones map to themselves, as the kRoundTrips row shows.
    for (int byte = 0x80; byte <= 0x9F; ++byte)
        unlike_latin1 += wide[byte] != byte;
    EXPECT_EQ(unlike_latin1, 27);  // all of 0x80-0x9F but the five undefined bytes
}

// U+0100 has no byte in 1252, so it becomes the default '?'; a caller-given "#" replaces each
// unmappable character instead.
TEST(CodePage1252, UnmappableCharactersBecomeTheDefaultCharacter)
{
    char out[8] = {};
    BOOL used = FALSE;
    EXPECT_EQ(WideCharToMultiByte(1252, 0, L"A\u0100B", 3, out, 8, nullptr, &used), 3);
    EXPECT_EQ(std::string(out, 3), "A?B");
    EXPECT_TRUE(used);
    EXPECT_EQ(WideCharToMultiByte(1252, 0, L"\u4e2d\U0001F600", 2, out, 8, "#", &used), 2);
    EXPECT_EQ(std::string(out, 2), "##");
    EXPECT_TRUE(used);
    // The euro sign maps to 0x80, so nothing is replaced; used was TRUE from the call before, so
    // FALSE shows the call writes the flag on every conversion and does not only set it.
    EXPECT_EQ(WideCharToMultiByte(1252, 0, L"\u20acx", 2, out, 8, nullptr, &used), 2);
    EXPECT_EQ(std::string(out, 2), "\x80x");
    EXPECT_FALSE(used);
}

// Invalid UTF-8: refused under MB_ERR_INVALID_CHARS, else one U+FFFD per
// longest valid start of a sequence.
struct BadUtf8 {
    std::string bytes;
    std::wstring replaced;
};

// Worked rows: "\xe2\x82" is a three-byte start cut short, one U+FFFD, while "z" after it
// survives. 0xC0 and 0xE0 0x80 can never begin a valid sequence, so each byte is replaced alone.
// 0xED cannot be followed by 0xA0 (that would give a surrogate), 0xF4 not by 0x90, and 0xF8 starts
// nothing, so those rows give one replacement per byte.
static const BadUtf8 kBadUtf8[] = {
    {"a\xff"
     "b",
     L"a\uFFFDb"},
    {"\x80", L"\uFFFD"},
    {"\xc3", L"\uFFFD"},
    {"\xe2\x82", L"\uFFFD"},
    {"\xe2\x82z", L"\uFFFDz"},
    {"\xf0\x9f\x98", L"\uFFFD"},
    {"\xc0\x80", L"\uFFFD\uFFFD"},                      // overlong
    {"\xe0\x80\x80", L"\uFFFD\uFFFD\uFFFD"},            // overlong
    {"\xed\xa0\x80", L"\uFFFD\uFFFD\uFFFD"},            // surrogate
    {"\xf4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
    {"\xf8\x88\x80\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
};

class BadUtf8Test : public ::testing::TestWithParam<BadUtf8> {};

TEST_P(BadUtf8Test, ReplacedOrRefused)
{
    // Under MB_ERR_INVALID_CHARS even the size query with a null buffer must return 0, and
    // SetLastError(0) just before it keeps a stale error from passing the check.
    EXPECT_EQ(to_wide(CP_UTF8, GetParam().bytes), GetParam().replaced);
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, GetParam().bytes.data(),
                                  static_cast<int>(GetParam().bytes.size()), nullptr, 0),
              0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

INSTANTIATE_TEST_SUITE_P(Sequences, BadUtf8Test, ::testing::ValuesIn(kBadUtf8));

TEST(Utf8, CharactersUtf8CannotCarry)
{
    const wchar_t lone_surrogate[] = {static_cast<wchar_t>(0xD800), L'x'};
    const wchar_t too_large[] = {static_cast<wchar_t>(0x110000)};
    char out[8];
    // A lone surrogate becomes U+FFFD, three bytes in UTF-8 (EF BF BD), and the following 'x' adds
    // one byte: 4 in all. A value above U+10FFFF is likewise three bytes of replacement.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone_surrogate, 2, out, 8, nullptr, nullptr), 4);
    EXPECT_EQ(std::string(out, 4), "\xef\xbf\xbdx");
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, too_large, 1, out, 8, nullptr, nullptr), 3);
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone_surrogate, 2, out, 8, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

// Calls Windows refuses, with the error it sets. An output size above 0
// passes a buffer of that size.
struct ToWideRefusal {
    // A source_length of -1 reads up to the NUL; a target_length of 0 is a size query made with a
    // null buffer.
    const char* what;
    UINT code_page;
    DWORD flags;
    const char* source;
    int source_length;
    int target_length;
    DWORD error;
};

// "short buffer" needs 3 units and gets 2; "no room for the terminator" needs 4 because -1 counts
// the NUL, and gets 3.
static const ToWideRefusal kToWideRefusals[] = {
    {"unknown code page", 437, 0, "a", 1, 0, ERROR_INVALID_PARAMETER},
    {"empty input", CP_UTF8, 0, "a", 0, 0, ERROR_INVALID_PARAMETER},
    {"null input", CP_UTF8, 0, nullptr, 1, 0, ERROR_INVALID_PARAMETER},
    {"length below -1", CP_UTF8, 0, "a", -2, 0, ERROR_INVALID_PARAMETER},
    {"negative output size", CP_UTF8, 0, "a", 1, -1, ERROR_INVALID_PARAMETER},
    {"unknown flag", CP_UTF8, 0x1000, "a", 1, 0, ERROR_INVALID_FLAGS},
    {"short buffer", CP_UTF8, 0, "abc", 3, 2, ERROR_INSUFFICIENT_BUFFER},
    {"no room for the terminator", 1252, 0, "abc", -1, 3, ERROR_INSUFFICIENT_BUFFER},
};

class ToWideRefusalTest : public ::testing::TestWithParam<ToWideRefusal> {};

TEST_P(ToWideRefusalTest, FailsWithTheError)
{
    const ToWideRefusal& c = GetParam();
    // A negative target length yields an empty string, and a buffer is passed only for a positive
    // length, so the call sees exactly the pointer and size each row describes.
    std::wstring target(static_cast<std::size_t>(std::max(c.target_length, 0)), L'#');
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(c.code_page, c.flags, c.source, c.source_length,
                                  c.target_length > 0 ? target.data() : nullptr, c.target_length),
              0)
        << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Calls, ToWideRefusalTest, ::testing::ValuesIn(kToWideRefusals));

struct ToBytesRefusal {
    const char* what;
    UINT code_page;
    DWORD flags;
    const wchar_t* source;
    int source_length;
    int target_length;
    const char* default_char;
    bool ask_used;  // pass a "default character used" flag
    DWORD error;
};

// A UTF-8 conversion takes neither a default character nor a used flag, each refused on its own;
// WC_ERR_INVALID_CHARS is a UTF-8 flag, so 1252 refuses it as an invalid flag. "short buffer"
// gives é, which takes two UTF-8 bytes, a one-byte buffer.
static const ToBytesRefusal kToBytesRefusals[] = {
    {"unknown code page", 850, 0, L"a", 1, 0, nullptr, false, ERROR_INVALID_PARAMETER},
    {"empty input", 1252, 0, L"a", 0, 0, nullptr, false, ERROR_INVALID_PARAMETER},
    {"null input", 1252, 0, nullptr, 1, 0, nullptr, false, ERROR_INVALID_PARAMETER},
    {"short buffer", CP_UTF8, 0, L"\u00e9", 1, 1, nullptr, false, ERROR_INSUFFICIENT_BUFFER},
    {"default character with UTF-8", CP_UTF8, 0, L"a", 1, 0, "?", false, ERROR_INVALID_PARAMETER},
    {"used flag with UTF-8", CP_UTF8, 0, L"a", 1, 0, nullptr, true, ERROR_INVALID_PARAMETER},
    {"UTF-8 flag with 1252", 1252, WC_ERR_INVALID_CHARS, L"a", 1, 0, nullptr, false, ERROR_INVALID_FLAGS},
};

class ToBytesRefusalTest : public ::testing::TestWithParam<ToBytesRefusal> {};

TEST_P(ToBytesRefusalTest, FailsWithTheError)
{
    const ToBytesRefusal& c = GetParam();
    std::string target(static_cast<std::size_t>(std::max(c.target_length, 0)), '#');
    // The used flag is passed only in the row that asks for it, since for UTF-8 its mere presence
    // must be refused.
    BOOL used = FALSE;
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(c.code_page, c.flags, c.source, c.source_length,
                                  c.target_length > 0 ? target.data() : nullptr, c.target_length, c.default_char,
                                  c.ask_used ? &used : nullptr),
              0)
        << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Calls, ToBytesRefusalTest, ::testing::ValuesIn(kToBytesRefusals));

}  // namespace
