// GetPrivateProfileStringW with the Windows rules, and fixed LocalAlloc blocks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <string>

#include "support.h"

namespace {

using win32_test::ScratchFolder;

// Holds a comment line, blanks and a \r\n around a key, a quoted and a half-quoted value, a
// repeated key, a line without =, and a second section named like the first in lower case.
const char kProfile[] =
    "; driver data\n"
    "[PrinterDriverData]\n"
    "  RQAPIB6Namex86 =  VKRQAPI.DLL  \r\n"
    "Quoted=\"  spaced  \"\n"
    "Half=\"open\n"
    "Long=abcdefghij\n"
    "Long=second\n"
    "no equals sign here\n"
    "[Other]\n"
    "Key=other section\n"
    "[printerdriverdata]\n"
    "Hidden=the first section of a name wins\n";

// The profile is written without the array's final NUL, and the file is addressed through its Z:
// path as a Windows program would address it.
class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        win32_test::write_bytes(folder_.file("data.ini"),
                                std::vector<unsigned char>(kProfile, kProfile + sizeof kProfile - 1));
        path_ = win32_test::on_z(folder_.file("data.ini"));
    }

    ScratchFolder folder_;
    std::wstring path_;
};

struct Lookup {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* fallback;
    DWORD size;
    const wchar_t* expected;
};

class ProfileLookupTest : public ProfileTest, public ::testing::WithParamInterface<Lookup> {};

// The buffer starts as '#', so a missing terminator would show as trailing '#'. The return must
// equal the length of what is copied.
TEST_P(ProfileLookupTest, AnswersTheValueCutToTheBuffer)
{
    const Lookup& c = GetParam();
    wchar_t buffer[64];
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    const DWORD n = GetPrivateProfileStringW(c.section, c.key, c.fallback, buffer, c.size, path_.c_str());
    EXPECT_EQ(std::wstring(buffer), c.expected);
    EXPECT_EQ(n, std::wcslen(c.expected));
}

// Traced: names match case-insensitively with surrounding blanks trimmed, and paired quotes are
// stripped while an unpaired one is kept. The first Long wins; size 5 holds four characters plus
// the terminator and size 1 only the terminator. The fallback loses its trailing blanks. Hidden is
// only in the later section of the same name, so with a null fallback the answer is empty.
static const Lookup kLookups[] = {
    {L"PrinterDriverData", L"RQAPIB6Namex86", L"", 64, L"VKRQAPI.DLL"},
    {L"PRINTERDRIVERDATA", L"rqapib6namex86", L"", 64, L"VKRQAPI.DLL"},
    {L"  PrinterDriverData ", L" RQAPIB6Namex86 ", L"", 64, L"VKRQAPI.DLL"},
    {L"PrinterDriverData", L"Quoted", L"", 64, L"  spaced  "},
    {L"PrinterDriverData", L"Half", L"", 64, L"\"open"},
    {L"PrinterDriverData", L"Long", L"", 64, L"abcdefghij"},
    {L"PrinterDriverData", L"Long", L"", 5, L"abcd"},
    {L"PrinterDriverData", L"Long", L"", 1, L""},
    {L"PrinterDriverData", L"Key", L"fallback  ", 64, L"fallback"},
    {L"PrinterDriverData", L"Hidden", nullptr, 64, L""},
    {L"Other", L"Key", L"", 64, L"other section"},
    {L"Missing", L"Key", L"dflt", 3, L"df"},
};

INSTANTIATE_TEST_SUITE_P(Values, ProfileLookupTest, ::testing::ValuesIn(kLookups));

// With a null section, the names come out each with its terminator plus one more. n counts neither
// final terminator, so n + 1 characters cover everything, and both sections with the same name are
// listed. Cut at 8, the result is six characters and then two terminators.
TEST_F(ProfileTest, ListsSectionAndKeyNamesWithTwoTerminators)
{
    wchar_t buffer[64];
    DWORD n = GetPrivateProfileStringW(nullptr, nullptr, L"", buffer, 64, path_.c_str());
    EXPECT_EQ(std::wstring(buffer, n + 1), std::wstring(L"PrinterDriverData\0Other\0printerdriverdata\0", 43));
    n = GetPrivateProfileStringW(L"other", nullptr, L"", buffer, 64, path_.c_str());
    EXPECT_EQ(std::wstring(buffer, n + 1), std::wstring(L"Key\0\0", 5));
    // Cut: size - 2 characters, then two terminators.
    n = GetPrivateProfileStringW(nullptr, nullptr, L"", buffer, 8, path_.c_str());
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(std::wstring(buffer, 8), std::wstring(L"Printe\0\0", 8));
}

// The default comes back even when the file is missing. With size 0, nothing is copied and 0 is
// returned.
TEST_F(ProfileTest, MissingFileGivesTheDefault)
{
    wchar_t buffer[16];
    const std::wstring missing = win32_test::on_z(folder_.file("none.ini"));
    EXPECT_EQ(GetPrivateProfileStringW(L"S", L"K", L"dflt", buffer, 16, missing.c_str()), 4u);
    EXPECT_EQ(std::wstring(buffer), L"dflt");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetPrivateProfileStringW(L"S", L"K", L"dflt", buffer, 0, missing.c_str()), 0u);
}

TEST_F(ProfileTest, FolderReadsAsAMissingFile)
{
    wchar_t buffer[16];
    const std::wstring folder = win32_test::on_z(folder_.path());
    EXPECT_EQ(GetPrivateProfileStringW(L"S", L"K", L"dflt", buffer, 16, folder.c_str()), 4u);
    EXPECT_EQ(std::wstring(buffer), L"dflt");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, L"", buffer, 16, folder.c_str()), 0u);
    EXPECT_EQ(buffer[0], L'\0');
}

// A device, a pipe or a file far larger than any printer list or data file
// reads as missing at once: none is read to its end (a pipe without a
// writer is not even opened, which would wait).
TEST_F(ProfileTest, OnlyRegularFilesOfAProfileSizeAreRead)
{
    // Each of /dev/zero, a FIFO and a 2 MiB file must give the default. truncate pads the huge
    // file with zero bytes after the profile text, so only its size keeps it from being read.
    ASSERT_EQ(mkfifo(folder_.file("pipe.ini").c_str(), 0600), 0);
    // The section is there, and 2 MiB of blanks after it.
    win32_test::write_bytes(folder_.file("huge.ini"),
                            std::vector<unsigned char>(kProfile, kProfile + sizeof kProfile - 1));
    ASSERT_EQ(truncate(folder_.file("huge.ini").c_str(), 2 << 20), 0);
    for (const std::string& unix_path :
         {std::string("/dev/zero"), folder_.file("pipe.ini"), folder_.file("huge.ini")}) {
        wchar_t buffer[16];
        const std::wstring path = win32_test::on_z(unix_path);
        EXPECT_EQ(GetPrivateProfileStringW(L"Other", L"Key", L"dflt", buffer, 16, path.c_str()), 4u) << unix_path;
        EXPECT_EQ(std::wstring(buffer), L"dflt");
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    }
    // Up to the bound is read, one byte more is not.
    const std::wstring path = win32_test::on_z(folder_.file("huge.ini"));
    // The file is cut back to just under, exactly at and just over 1 MiB, keeping the profile at
    // its start. "other section" has 13 characters and "dflt" has 4.
    for (const int size : {(1 << 20) - 1, 1 << 20, (1 << 20) + 1}) {
        ASSERT_EQ(truncate(folder_.file("huge.ini").c_str(), size), 0);
        wchar_t buffer[16];
        const bool read = size <= (1 << 20);
        EXPECT_EQ(GetPrivateProfileStringW(L"Other", L"Key", L"dflt", buffer, 16, path.c_str()), read ? 13u : 4u)
            << size;
        EXPECT_EQ(std::wstring(buffer), read ? L"other section" : L"dflt") << size;
    }
}

// LPTR asks for a fixed, zeroed block, and LocalFree returns null on success.
TEST(LocalAllocTest, ZeroInitialisedFixedBlocks)
{
    auto* block = static_cast<unsigned char*>(LocalAlloc(LPTR, 300));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(block[i], 0) << i;
    EXPECT_EQ(LocalFree(block), nullptr);
    // Moveable blocks (LMEM_MOVEABLE) would need LocalLock: refused.
    EXPECT_EQ(LocalAlloc(0x0002, 16), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
