// The mapping between Windows paths and folders, _wsplitpath_s and _wfopen.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <string>

#include "support.h"
#include "win32_host.h"

namespace {

// C: and D: map to nested folders, so D: is the longer root under C:'s.
class MappingTest : public ::testing::Test {
protected:
    // Maps C: to /srv/c, and D: through a lower-case letter and a root with a trailing slash; the
    // expected D:\f to /srv/c/deep/f shows that both forms are accepted and the slash is dropped.
    void SetUp() override
    {
        win32::map_drive(L'C', "/srv/c");
        win32::map_drive(L'd', "/srv/c/deep/");
    }
    // The drive table lives on between tests, so each test's changes are undone here. C:, D: and
    // E: are unmapped and Z: is put back on the root, because some tests unmap Z: and the
    // relative-path tests expect it.
    void TearDown() override
    {
        for (wchar_t letter : {L'C', L'D', L'E'})
            win32::unmap_drive(letter);
        win32::map_drive(L'Z', "/");
    }
};

// One forward case: a Windows path and the folder it must map to, where an empty expected folder
// means the path is refused.
struct ToUnixCase {
    const wchar_t* windows;
    const char* unix;
};

// The cases show the rules: either slash and either letter case are taken, and a trailing
// separator is dropped except at a root. "." and ".." are folded, with ".." stopping at the root,
// and doubled separators collapse. Non-ASCII comes out as UTF-8. An unmapped drive, a UNC name, an
// empty path, or a | or : inside a name gives nothing.
static const ToUnixCase kToUnixCases[] = {
    {L"Z:\\a\\b", "/a/b"},
    {L"z:/a/b", "/a/b"},
    {L"Z:\\", "/"},
    {L"Z:\\a\\b\\", "/a/b"},
    {L"C:\\x\\y.txt", "/srv/c/x/y.txt"},
    {L"c:/X/Y.TXT", "/srv/c/X/Y.TXT"},
    {L"C:\\", "/srv/c"},
    {L"D:\\f", "/srv/c/deep/f"},
    {L"Z:\\a\\.\\b\\..\\c", "/a/c"},
    {L"Z:\\..\\..\\a", "/a"},
    {L"Z:\\a\\\\b//c", "/a/b/c"},
    {L"Z:\\caf\u00e9", "/caf\xc3\xa9"},
    {L"C:rel\\x", "/srv/c/rel/x"},  // C: is not the current drive: from its root
    {L"Q:\\x", ""},                 // not mapped
    {L"\\\\server\\share\\x", ""},
    {L"//server/share", ""},
    {L"", ""},
    {L"Z:\\a|b", ""},
    {L"Z:\\a:b", ""},
};

class ToUnixTest : public MappingTest, public ::testing::WithParamInterface<ToUnixCase> {};

// Each case runs with the C: and D: mapping from MappingTest in place.
TEST_P(ToUnixTest, Maps) { EXPECT_EQ(win32::unix_path(GetParam().windows), GetParam().unix); }

INSTANTIATE_TEST_SUITE_P(Cases, ToUnixTest, ::testing::ValuesIn(kToUnixCases));

struct ToWindowsCase {
    const char* unix;
    const wchar_t* windows;
};

static const ToWindowsCase kToWindowsCases[] = {
    {"/", L"Z:\\"},
    {"/a/b", L"Z:\\a\\b"},
    {"/srv/c", L"C:\\"},
    {"/srv/c/x/y", L"C:\\x\\y"},
    {"/srv/cx/y", L"Z:\\srv\\cx\\y"},  // a root matches whole names only
    {"/srv/c/deep/f", L"D:\\f"},       // the longest root wins
    {"/srv/c/deeper", L"C:\\deeper"},
    {"/a//b/./c/../d/", L"Z:\\a\\b\\d"},
    {"/caf\xc3\xa9", L"Z:\\caf\u00e9"},
    {"/bad\xff", L""},  // not UTF-8
    {"/a\\b", L""},     // no Windows name holds a backslash
};

class ToWindowsTest : public MappingTest, public ::testing::WithParamInterface<ToWindowsCase> {};

TEST_P(ToWindowsTest, Maps) { EXPECT_EQ(win32::windows_path(GetParam().unix), GetParam().windows); }

INSTANTIATE_TEST_SUITE_P(Cases, ToWindowsTest, ::testing::ValuesIn(kToWindowsCases));

// E: gets the same root as C:. A folder under that root goes back to C:, while E:\x still maps
// forward through E:'s own root.
TEST_F(MappingTest, EqualRootsGoToTheLowerLetter)
{
    win32::map_drive(L'E', "/srv/c");
    EXPECT_EQ(win32::windows_path("/srv/c/x"), L"C:\\x");
    EXPECT_EQ(win32::unix_path(L"E:\\x"), "/srv/c/x");
}

// With C: gone, its folders fall back to Z:. With Z: gone as well, no root covers /a, so both
// directions give nothing.
TEST_F(MappingTest, UnmappedDrivesMapNothing)
{
    win32::unmap_drive(L'c');
    EXPECT_EQ(win32::unix_path(L"C:\\x"), "");
    EXPECT_EQ(win32::windows_path("/srv/c/x"), L"Z:\\srv\\c\\x");
    win32::unmap_drive(L'Z');
    EXPECT_EQ(win32::windows_path("/a"), L"");
    EXPECT_EQ(win32::unix_path(L"Z:\\a"), "");
}

// Paths without a drive, with the current folder inside a scratch folder.
class RelativePathTest : public MappingTest {
protected:
    // The folder is read back with getcwd instead of taken from scratch_.path(), because the two
    // can spell the same folder differently (for instance through a symbolic link), and the
    // expectations must match what the process reports.
    void SetUp() override
    {
        MappingTest::SetUp();
        ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
        ASSERT_EQ(chdir(scratch_.path().c_str()), 0);
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        here_ = here;
    }
    // Returns to the saved folder before the base TearDown, so later tests do not run inside the
    // scratch folder.
    void TearDown() override
    {
        EXPECT_EQ(chdir(previous_), 0);
        MappingTest::TearDown();
    }
    win32_test::ScratchFolder scratch_;
    char previous_[4096];
    std::string here_;
};

// The scratch folder is not under /srv/c, so Z: is the current drive. With here_ = /tmp/s, ..\f
// gives /tmp/f and \top\f gives /top/f.
TEST_F(RelativePathTest, StartAtTheCurrentFolder)
{
    EXPECT_EQ(win32::unix_path(L"sub\\f.txt"), here_ + "/sub/f.txt");
    EXPECT_EQ(win32::unix_path(L".\\f"), here_ + "/f");
    EXPECT_EQ(win32::unix_path(L"..\\f"), here_.substr(0, here_.rfind('/')) + "/f");
    EXPECT_EQ(win32::unix_path(L"\\top\\f"), "/top/f");  // the current drive's root
    EXPECT_EQ(win32::windows_path("rel/x"), win32_test::on_z(here_ + "/rel/x"));
}

// E: maps to here_'s parent, a longer root than Z:'s, so the current folder now lies on E:. With
// here_ = /tmp/s, x gives E:\s\x, E:x starts at E:'s current folder /tmp/s, and \x goes to E:'s
// root, /tmp/x.
TEST_F(RelativePathTest, DriveWithoutRootStartsAtTheCurrentFolderOfThatDrive)
{
    win32::map_drive(L'E', here_ + "/..");
    const std::string name = here_.substr(here_.rfind('/') + 1);
    EXPECT_EQ(win32::windows_path("x"), L"E:\\" + std::wstring(name.begin(), name.end()) + L"\\x");
    EXPECT_EQ(win32::unix_path(L"E:x"), here_ + "/x");
    EXPECT_EQ(win32::unix_path(L"\\x"), here_.substr(0, here_.rfind('/')) + "/x");
}

// Writes through a lower-case drive letter and reads the file back directly, then reopens it with
// the upper-case letter. An unmapped drive fails with ENOENT, like a missing file.
TEST(FileOpen, GoesThroughTheMapping)
{
    win32_test::ScratchFolder folder;
    win32::map_drive(L'T', folder.path());
    FILE* file = _wfopen(L"t:\\out.txt", L"wt");
    ASSERT_NE(file, nullptr);
    std::fputs("written", file);
    std::fclose(file);
    std::ifstream in(folder.file("out.txt"));
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "written");

    file = _wfopen(L"T:\\out.txt", L"rb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    errno = 0;
    EXPECT_EQ(_wfopen(L"Q:\\out.txt", L"r"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(_wfopen(L"T:\\missing.txt", L"r"), nullptr);
    win32::unmap_drive(L'T');
}

// A FIFO with nobody at its other end is opened at once, for reading or
// writing, never waited on: a writer finds no reader, a reader the end.
TEST(FileOpen, DoesNotWaitOnAFifo)
{
    // ENXIO is what POSIX gives a write-only FIFO open that does not wait for a reader. The read
    // open succeeds and finds end of file at once.
    win32_test::ScratchFolder folder;
    win32::map_drive(L'T', folder.path());
    ASSERT_EQ(mkfifo(folder.file("fifo").c_str(), 0600), 0);
    FILE* file = _wfopen(L"T:\\fifo", L"r");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fgetc(file), EOF);
    std::fclose(file);
    errno = 0;
    EXPECT_EQ(_wfopen(L"T:\\fifo", L"w"), nullptr);
    EXPECT_EQ(errno, ENXIO);
    win32::unmap_drive(L'T');
}

// Modes map to what the C library makes of them: "a" appends, "r+"
// updates, "x" refuses a file that exists.
TEST(FileOpen, ModesAsTheCLibrary)
{
    // Traced: "w" leaves ab, "at" appends to give abcd, and "r+b" overwrites the first byte to
    // give Xbcd. "wx" fails with EEXIST because the file exists, and the unknown mode "q" is
    // refused.
    win32_test::ScratchFolder folder;
    win32::map_drive(L'T', folder.path());
    FILE* file = _wfopen(L"T:\\m.txt", L"w");
    ASSERT_NE(file, nullptr);
    std::fputs("ab", file);
    std::fclose(file);
    file = _wfopen(L"T:\\m.txt", L"at");
    ASSERT_NE(file, nullptr);
    std::fputs("cd", file);
    std::fclose(file);
    file = _wfopen(L"T:\\m.txt", L"r+b");
    ASSERT_NE(file, nullptr);
    std::fputc('X', file);
    std::fclose(file);
    std::ifstream in(folder.file("m.txt"));
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "Xbcd");
    errno = 0;
    EXPECT_EQ(_wfopen(L"T:\\m.txt", L"wx"), nullptr);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(_wfopen(L"T:\\m.txt", L"q"), nullptr);
    win32::unmap_drive(L'T');
}

// _wsplitpath_s: buffer sizes of 0 stand for a null buffer; two special
// sizes give the invalid pairings.
constexpr int kNullWithSize = -1;  // null buffer, size 10
constexpr int kZeroSize = -2;      // real buffer, size 0

// One _wsplitpath_s case. The sizes use the codes above and result is the expected errno_t; a null
// part is not checked, while "#" means the buffer must keep its fill.
struct SplitCase {
    const wchar_t* path;
    int sizes[4];  // drive, dir, fname, ext
    errno_t result;
    const wchar_t* parts[4];
};

// Traced: the directory keeps its trailing separator and the extension starts at the last dot, so
// .profile is all extension. Each size counts the terminator, so "Z:" needs 3, and being one short
// in any part gives ERANGE with every given buffer emptied.
static const SplitCase kSplitCases[] = {
    {L"C:\\dir\\sub\\file.txt", {10, 20, 10, 10}, 0, {L"C:", L"\\dir\\sub\\", L"file", L".txt"}},
    {L"file.tar.gz", {10, 10, 10, 10}, 0, {L"", L"", L"file.tar", L".gz"}},
    {L"\\a.b\\c", {10, 10, 10, 10}, 0, {L"", L"\\a.b\\", L"c", L""}},
    {L"C:file", {10, 10, 10, 10}, 0, {L"C:", L"", L"file", L""}},
    {L"/x/y/", {10, 10, 10, 10}, 0, {L"", L"/x/y/", L"", L""}},
    {L".profile", {10, 10, 10, 10}, 0, {L"", L"", L"", L".profile"}},
    {L"", {10, 10, 10, 10}, 0, {L"", L"", L"", L""}},
    {L"Z:\\a\\b.c", {3, 4, 2, 3}, 0, {L"Z:", L"\\a\\", L"b", L".c"}},  // all exact fits
    {L"Z:\\a\\b.c", {2, 4, 2, 3}, ERANGE, {L"", L"", L"", L""}},
    {L"Z:\\a\\b.c", {3, 3, 2, 3}, ERANGE, {L"", L"", L"", L""}},
    {L"Z:\\a\\b.c", {3, 4, 1, 3}, ERANGE, {L"", L"", L"", L""}},
    {L"Z:\\a\\b.c", {3, 4, 2, 2}, ERANGE, {L"", L"", L"", L""}},
    {L"C:\\d\\f.x", {10, 0, 10, 0}, 0, {L"C:", nullptr, L"f", nullptr}},  // parts skipped
    {L"C:\\d\\f.x", {0, 0, 0, 0}, 0, {nullptr, nullptr, nullptr, nullptr}},
    {nullptr, {10, 10, 10, 10}, EINVAL, {L"", L"", L"", L""}},
    {L"C:\\d\\f.x", {10, kZeroSize, 10, 10}, EINVAL, {L"", L"#", L"", L""}},
    {L"C:\\d\\f.x", {10, 10, kNullWithSize, 10}, EINVAL, {L"", L"", nullptr, L""}},
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

// Every buffer is filled with '#' so untouched characters show. A size of 0 or kNullWithSize
// passes a null pointer, and kNullWithSize pairs it with size 10, while kZeroSize passes a real
// buffer with size 0.
TEST_P(SplitTest, Splits)
{
    const SplitCase& c = GetParam();
    wchar_t buffers[4][32];
    wchar_t* pointers[4];
    std::size_t sizes[4];
    for (int i = 0; i < 4; ++i) {
        std::fill(std::begin(buffers[i]), std::end(buffers[i]), L'#');
        pointers[i] = c.sizes[i] > 0 || c.sizes[i] == kZeroSize ? buffers[i] : nullptr;
        sizes[i] = c.sizes[i] > 0 ? c.sizes[i] : c.sizes[i] == kNullWithSize ? 10 : 0;
    }
    EXPECT_EQ(_wsplitpath_s(c.path, pointers[0], sizes[0], pointers[1], sizes[1], pointers[2], sizes[2], pointers[3],
                            sizes[3]),
              c.result);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        if (c.parts[i] == nullptr)
            continue;
        // Compares only as many characters as the expected part has, so for "" nothing is compared
        // here and the terminator check below does the work. For the EINVAL case with "#", it
        // confirms the zero-size buffer was not written.
        EXPECT_EQ(std::wstring(buffers[i], std::wcslen(c.parts[i])), c.parts[i]);
        // The terminator is checked only for buffers with a real size, since a zero-size or null
        // buffer may not be written.
        if (c.sizes[i] > 0) {
            EXPECT_EQ(buffers[i][std::wcslen(c.parts[i])], L'\0');
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitTest, ::testing::ValuesIn(kSplitCases));

}  // namespace
