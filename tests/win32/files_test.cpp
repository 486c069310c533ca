// Files through Windows paths: create dispositions, share modes within a
// process and across processes, reads, writes and flushes with their fault
// switches, copies (the same file under two names is refused), FIFOs and
// devices refused without waiting, replace-by-rename, and the temporary
// folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <safeio.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "held_file.h"
#include "support.h"
#include "win32_host.h"

namespace {

using win32_test::on_z;
using win32_test::read_bytes;
using win32_test::ScratchFolder;
using win32_test::write_bytes;

// Turns text into the byte vector that read_bytes returns, so file contents can be compared
// directly.
std::vector<unsigned char> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Each test gets its own scratch folder. TearDown clears the win32 file fault switches so that a
// failure count a test set but never used up cannot fail a later test.
class FileTest : public ::testing::Test {
protected:
    void TearDown() override { win32::clear_file_faults(); }
    std::wstring path(const std::string& name) const { return on_z(folder.file(name)); }
    // Shares read and write, so a second handle in the same test is not refused by this one;
    // open_read shares reading only and requires the file to exist.
    HANDLE open_write(const std::string& name, DWORD disposition = CREATE_ALWAYS) const
    {
        return CreateFileW(path(name).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, disposition, 0, nullptr);
    }
    HANDLE open_read(const std::string& name) const
    {
        return CreateFileW(path(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    ScratchFolder folder;
};

// The 11 bytes written leave the pointer at the end; after seeking to 6 a 16-byte read returns
// only the 5 bytes left, "world". The high word starts at 7, so reading back 0 shows GetFileSize
// writes it.
TEST_F(FileTest, WritesReadsAndSizesAFile)
{
    HANDLE file = open_write("a.txt");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, "hello world", 11, &written, nullptr));
    EXPECT_EQ(written, 11u);
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(file, &high), 11u);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(SetFilePointer(file, 6, nullptr, FILE_BEGIN), 6u);
    char buffer[16] = {};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(read, 5u);
    EXPECT_EQ(std::string(buffer, read), "world");
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(read_bytes(folder.file("a.txt")), bytes("hello world"));
}

// "old contents" is 12 bytes: OPEN_ALWAYS keeps them and still reports ERROR_ALREADY_EXISTS on
// success, while CREATE_ALWAYS truncates the file to 0.
TEST_F(FileTest, DispositionsDecideAboutExistingFiles)
{
    write_bytes(folder.file("old.txt"), bytes("old contents"));
    EXPECT_EQ(open_read("missing.txt"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(open_write("old.txt", CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    HANDLE file = open_write("old.txt", OPEN_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(GetFileSize(file, nullptr), 12u);
    CloseHandle(file);
    file = open_write("old.txt", CREATE_ALWAYS);
    EXPECT_EQ(GetFileSize(file, nullptr), 0u);
    CloseHandle(file);
    // A handle opened for reading only refuses writes.
    file = open_read("old.txt");
    // Starting at 1 shows the refused write resets the count to 0.
    DWORD written = 1;
    EXPECT_FALSE(WriteFile(file, "x", 1, &written, nullptr));
    EXPECT_EQ(written, 0u);
    CloseHandle(file);
}

// What can stand under a name that CREATE_NEW is asked for.
struct Planted {
    const char* name;
    const char* link_to;  // a link to this name in the folder; null: a plain file
};

class CreateNew : public FileTest, public ::testing::WithParamInterface<Planted> {};

// Covers a plain file, a link to a file, a dangling link and a link to a folder: each must make
// CREATE_NEW fail with ERROR_FILE_EXISTS, without writing the victim and without creating
// missing.txt through the dangling link.
TEST_P(CreateNew, NeverOpensOrFollowsWhatStandsUnderTheName)
{
    const Planted& p = GetParam();
    // The folder exists only for the link_to_folder case, but is made in every case so each starts
    // from the same files.
    ASSERT_EQ(mkdir(folder.file("dir").c_str(), 0700), 0);
    write_bytes(folder.file("victim.txt"), bytes("victim"));
    if (p.link_to) {
        ASSERT_EQ(symlink(folder.file(p.link_to).c_str(), folder.file("fresh.tmp").c_str()), 0);
    } else {
        write_bytes(folder.file("fresh.tmp"), bytes("planted"));
    }
    EXPECT_EQ(open_write("fresh.tmp", CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(read_bytes(folder.file("victim.txt")), bytes("victim"));
    struct stat info;
    EXPECT_NE(lstat(folder.file("missing.txt").c_str(), &info), 0) << "a dangling link's target was created";
    if (!p.link_to) {
        EXPECT_EQ(read_bytes(folder.file("fresh.tmp")), bytes("planted"));
    }
    unlink(folder.file("fresh.tmp").c_str());
    rmdir(folder.file("dir").c_str());
}

INSTANTIATE_TEST_SUITE_P(Names, CreateNew,
                         ::testing::Values(Planted{"file", nullptr}, Planted{"link_to_file", "victim.txt"},
                                           Planted{"dangling_link", "missing.txt"}, Planted{"link_to_folder", "dir"}),
                         [](const ::testing::TestParamInfo<Planted>& info) { return info.param.name; });

TEST_F(FileTest, CreateNewMakesAFileWhereNothingStands)
{
    HANDLE file = open_write("fresh.tmp", CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, "new", 3, &written, nullptr));
    CloseHandle(file);
    EXPECT_EQ(read_bytes(folder.file("fresh.tmp")), bytes("new"));
}

// A second handle beside a first one: opened, or refused for sharing.
struct ShareCase {
    const char* what;
    DWORD first_access, first_share;
    DWORD second_access, second_share, second_disposition;
    bool opens;
};

class ShareModes : public FileTest, public ::testing::WithParamInterface<ShareCase> {};

// The first handle opens an existing file. When the second is refused, a CREATE_ALWAYS that had
// gone ahead would have emptied "kept", so the contents are checked too. The last open shows the
// refusal came only from the first handle.
TEST_P(ShareModes, DecideAboutASecondHandle)
{
    const ShareCase& c = GetParam();
    write_bytes(folder.file("s.txt"), bytes("kept"));
    HANDLE first =
        CreateFileW(path("s.txt").c_str(), c.first_access, c.first_share, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    HANDLE second =
        CreateFileW(path("s.txt").c_str(), c.second_access, c.second_share, nullptr, c.second_disposition, 0, nullptr);
    if (c.opens) {
        EXPECT_NE(second, INVALID_HANDLE_VALUE);
        CloseHandle(second);
    } else {
        EXPECT_EQ(second, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        // A refused CREATE_ALWAYS leaves the held file as it was.
        EXPECT_EQ(read_bytes(folder.file("s.txt")), bytes("kept"));
    }
    CloseHandle(first);
    // Once the first handle is closed, the file opens.
    second =
        CreateFileW(path("s.txt").c_str(), c.second_access, c.second_share, nullptr, c.second_disposition, 0, nullptr);
    EXPECT_NE(second, INVALID_HANDLE_VALUE);
    CloseHandle(second);
}

constexpr DWORD kRead = GENERIC_READ, kReadWrite = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;

// AReaderRefusesNoSharing turns the rule around: a second opener asking for no sharing is refused
// because the file is already open, even though that handle shares reading.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShareModes,
    ::testing::Values(ShareCase{"NoSharingRefusesAReader", kReadWrite, 0, kRead, FILE_SHARE_READ, OPEN_EXISTING, false},
                      ShareCase{"NoSharingRefusesAWriter", kReadWrite, 0, kReadWrite, kShareAll, CREATE_ALWAYS, false},
                      ShareCase{"AReaderRefusesNoSharing", kRead, FILE_SHARE_READ, kReadWrite, 0, CREATE_ALWAYS, false},
                      ShareCase{"ReadersShare", kRead, FILE_SHARE_READ, kRead, FILE_SHARE_READ, OPEN_EXISTING, true},
                      ShareCase{"SharedWritersShare", kReadWrite, kShareAll, kReadWrite, kShareAll, OPEN_ALWAYS, true}),
    [](const ::testing::TestParamInfo<ShareCase>& info) { return std::string(info.param.what); });

// Another process holding the file with no sharing keeps this one out until
// it closes its handle.
TEST_F(FileTest, NoSharingHoldsAcrossProcesses)
{
    // held() blocks until the child reports that it holds the file with "child" written;
    // read_bytes reads it through the Unix path, outside the win32 share modes, so the contents
    // can still be checked while the handle is held.
    Held_File child(path("p.txt"), "child");
    ASSERT_TRUE(child.held());
    EXPECT_EQ(CreateFileW(path("p.txt").c_str(), kReadWrite, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(open_read("p.txt"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(read_bytes(folder.file("p.txt")), bytes("child"));
    EXPECT_TRUE(child.release());
    HANDLE file = CreateFileW(path("p.txt").c_str(), kReadWrite, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
}

// Each switch fails only the next call or calls: one create fails with access denied and the
// following create works.
TEST_F(FileTest, FaultSwitchesFailTheNextCalls)
{
    win32::fail_file_creates(1);
    EXPECT_EQ(open_write("f.txt"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    HANDLE file = open_write("f.txt");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    win32::fail_file_writes(1);
    DWORD written = 9;
    EXPECT_FALSE(WriteFile(file, "abc", 3, &written, nullptr));
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(WriteFile(file, "abc", 3, &written, nullptr));
    // The limit lets 5 more bytes through: a short write, then nothing.
    win32::set_file_write_limit(5);
    EXPECT_TRUE(WriteFile(file, "defghij", 7, &written, nullptr));
    EXPECT_EQ(written, 5u);
    EXPECT_TRUE(WriteFile(file, "k", 1, &written, nullptr));
    EXPECT_EQ(written, 0u);
    win32::set_file_write_limit(-1);
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    win32::fail_file_reads(1);
    char buffer[16];
    DWORD read = 0;
    EXPECT_FALSE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "abcdefgh");
    CloseHandle(file);
}

// A failed flush is a one-off ERROR_WRITE_FAULT. A read-only handle is refused with
// ERROR_ACCESS_DENIED, and INVALID_HANDLE_VALUE with ERROR_INVALID_HANDLE.
TEST_F(FileTest, FlushesOnlyAWritableHandleAndReportsAFailedFlush)
{
    HANDLE file = open_write("f.txt");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, "abc", 3, &written, nullptr));
    EXPECT_TRUE(FlushFileBuffers(file));
    win32::fail_file_flushes(1);
    EXPECT_FALSE(FlushFileBuffers(file));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
    EXPECT_TRUE(FlushFileBuffers(file));
    CloseHandle(file);
    file = open_read("f.txt");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(FlushFileBuffers(file));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(file);
    EXPECT_FALSE(FlushFileBuffers(INVALID_HANDLE_VALUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// Runs `call` in a child process that an alarm ends, so that a call waiting
// on a FIFO's other end fails the test instead of hanging it. The child's
// exit code is what `call` answered; -1 when it never returned.
int in_child(const std::function<int()>& call)
{
    // The alarm's default action kills the child, so a call blocked for 20 seconds ends as a
    // signal, which gives -1; -2 means the fork or the wait failed. _exit skips the exit handlers
    // copied from the test process.
    const pid_t child = fork();
    if (child == 0) {
        alarm(20);
        _exit(call());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// 0 when a call failed with access denied, 1 when it succeeded, 2 for
// another error.
int refusal(bool succeeded) { return succeeded ? 1 : GetLastError() == ERROR_ACCESS_DENIED ? 0 : 2; }

// What is not a regular file, opened as a file.
struct NotAFile {
    const char* name;
    const char* unix_path;  // null: a FIFO in the folder
    DWORD access, disposition;
};

class NonRegularFiles : public FileTest, public ::testing::WithParamInterface<NotAFile> {};

// The open runs in a child so that a FIFO open blocking on the other end shows up as -1 instead of
// hanging. Afterwards the target must still not be a regular file, so CREATE_ALWAYS did not
// replace the FIFO or the device with a file.
TEST_P(NonRegularFiles, AreRefusedAtOnce)
{
    const NotAFile& c = GetParam();
    const std::string target = c.unix_path ? c.unix_path : folder.file("fifo");
    if (!c.unix_path) {
        ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
    }
    const std::wstring name = on_z(target);
    EXPECT_EQ(in_child([&] {
                  HANDLE file =
                      CreateFileW(name.c_str(), c.access, FILE_SHARE_READ, nullptr, c.disposition, 0, nullptr);
                  return refusal(file != INVALID_HANDLE_VALUE);
              }),
              0)
        << "1: opened, 2: another error, -1: waited";
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_FALSE(S_ISREG(info.st_mode));
}

INSTANTIATE_TEST_SUITE_P(Kinds, NonRegularFiles,
                         ::testing::Values(NotAFile{"FifoRead", nullptr, kRead, OPEN_EXISTING},
                                           NotAFile{"FifoCreateAlways", nullptr, kReadWrite, CREATE_ALWAYS},
                                           NotAFile{"FifoWriteOnly", nullptr, GENERIC_WRITE, OPEN_ALWAYS},
                                           NotAFile{"DeviceRead", "/dev/null", kRead, OPEN_EXISTING},
                                           NotAFile{"DeviceWrite", "/dev/null", kReadWrite, OPEN_ALWAYS}),
                         [](const ::testing::TestParamInfo<NotAFile>& info) { return std::string(info.param.name); });

// Reading from the FIFO and copying onto it must both be refused at once; out.txt must not be left
// behind, and the source keeps its bytes.
TEST_F(FileTest, CopiesNeitherFromNorOntoAFifo)
{
    write_bytes(folder.file("src.txt"), bytes("source"));
    ASSERT_EQ(mkfifo(folder.file("fifo").c_str(), 0600), 0);
    const std::wstring file = path("src.txt"), fifo = path("fifo"), out = path("out.txt");
    EXPECT_EQ(in_child([&] { return refusal(CopyFileW(fifo.c_str(), out.c_str(), FALSE)); }), 0)
        << "1: copied, 2: another error, -1: waited";
    EXPECT_EQ(in_child([&] { return refusal(CopyFileW(file.c_str(), fifo.c_str(), FALSE)); }), 0)
        << "1: copied, 2: another error, -1: waited";
    struct stat info;
    EXPECT_NE(stat(folder.file("out.txt").c_str(), &info), 0);
    EXPECT_EQ(read_bytes(folder.file("src.txt")), bytes("source"));
}

// With fail-if-exists TRUE an existing target is refused; with FALSE the longer old target ends as
// exactly "source", so nothing of its old tail remains.
TEST_F(FileTest, CopiesAndRefusesTheSameFileUnderAnotherName)
{
    write_bytes(folder.file("src.txt"), bytes("source"));
    write_bytes(folder.file("dst.txt"), bytes("a longer old target"));
    EXPECT_FALSE(CopyFileW(path("src.txt").c_str(), path("dst.txt").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_TRUE(CopyFileW(path("src.txt").c_str(), path("dst.txt").c_str(), FALSE));
    EXPECT_EQ(read_bytes(folder.file("dst.txt")), bytes("source"));

    // The same file through a second drive, and through a hard link.
    win32::map_drive(L'Q', folder.path());
    EXPECT_FALSE(CopyFileW(path("src.txt").c_str(), L"q:\\SUB\\..\\src.txt", FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    ASSERT_EQ(link(folder.file("src.txt").c_str(), folder.file("alias.txt").c_str()), 0);
    EXPECT_FALSE(CopyFileW(path("src.txt").c_str(), L"Q:\\alias.txt", FALSE));
    win32::unmap_drive(L'Q');
    EXPECT_EQ(read_bytes(folder.file("src.txt")), bytes("source"));

    // One failed write during the copy surfaces as ERROR_DISK_FULL.
    safeio::testing::fail_writes(1);
    EXPECT_FALSE(CopyFileW(path("src.txt").c_str(), path("dst2.txt").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
}

// What stands under a copy's target name, and what may go wrong: the copy
// replaces the name whole, never writes through a link to the file it
// names, and on a failure leaves the name as it stood.
struct CopyCase {
    const char* name;
    void (*plant)(const std::string& target, const std::string& victim);
    void (*inject)();  // null: nothing fails
};

// The plant functions put what each case needs under the target name; the dangling link points at
// victim.txt.none, which must never come to exist.
void old_file(const std::string& target, const std::string&) { write_bytes(target, bytes("old target")); }
void link_to_victim(const std::string& target, const std::string& victim) { symlink(victim.c_str(), target.c_str()); }
void hard_link_to_victim(const std::string& target, const std::string& victim) { link(victim.c_str(), target.c_str()); }
void dangling_link(const std::string& target, const std::string& victim)
{
    symlink((victim + ".none").c_str(), target.c_str());
}
// The 3-byte limit is below the 6 bytes of "source", so the copy cannot finish.
void full_disk() { safeio::testing::set_write_limit(3); }
void failed_flush() { safeio::testing::fail_flushes(1); }
void failed_rename() { safeio::testing::fail_renames(1); }

// Clears the safeio switches before the base clears the win32 ones, so an unused fault cannot
// reach the next case.
class Copies : public FileTest, public ::testing::WithParamInterface<CopyCase> {
protected:
    void TearDown() override
    {
        safeio::testing::clear();
        FileTest::TearDown();
    }
};

// lstat sees the planted link itself. The old bytes are kept only for a regular file, which for
// HardLink are the victim's. On a failure the name must keep its file type and bytes. On success
// it must be a fresh regular file with one link, so a hard link or a symbolic link was replaced,
// not written through.
TEST_P(Copies, ReplaceTheNameWholeOrLeaveIt)
{
    const CopyCase& c = GetParam();
    write_bytes(folder.file("src.txt"), bytes("source"));
    write_bytes(folder.file("victim.txt"), bytes("victim"));
    const std::string target = folder.file("out.px_");
    c.plant(target, folder.file("victim.txt"));
    struct stat before;
    ASSERT_EQ(lstat(target.c_str(), &before), 0);
    const std::vector<unsigned char> old = S_ISREG(before.st_mode) ? read_bytes(target) : bytes("");
    if (c.inject)
        c.inject();
    EXPECT_EQ(CopyFileW(path("src.txt").c_str(), path("out.px_").c_str(), FALSE), c.inject ? FALSE : TRUE);
    EXPECT_EQ(read_bytes(folder.file("victim.txt")), bytes("victim"));
    struct stat after;
    ASSERT_EQ(lstat(target.c_str(), &after), 0);
    if (c.inject) {
        EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
        if (S_ISREG(after.st_mode)) {
            EXPECT_EQ(read_bytes(target), old);
        }
    } else {
        EXPECT_TRUE(S_ISREG(after.st_mode));
        EXPECT_EQ(after.st_nlink, 1u);
        EXPECT_EQ(read_bytes(target), bytes("source"));
    }
    EXPECT_FALSE(std::filesystem::exists(folder.file("victim.txt.none")));
    // Exactly three names may remain; any other name is a temporary file the copy left behind.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder.path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"out.px_", "src.txt", "victim.txt"})) << "a temporary was left";
}

INSTANTIATE_TEST_SUITE_P(Cases, Copies,
                         ::testing::Values(CopyCase{"OldFile", old_file, nullptr},
                                           CopyCase{"LinkToAFile", link_to_victim, nullptr},
                                           CopyCase{"HardLink", hard_link_to_victim, nullptr},
                                           CopyCase{"DanglingLink", dangling_link, nullptr},
                                           CopyCase{"FullDisk", old_file, full_disk},
                                           CopyCase{"FullDiskUnderALink", link_to_victim, full_disk},
                                           CopyCase{"FailedFlush", old_file, failed_flush},
                                           CopyCase{"FailedRename", old_file, failed_rename}),
                         [](const ::testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

// Opened without following links, a name that is a hard link of another
// file is refused as a symbolic link is: writing it would write the other.
TEST_F(FileTest, OpeningTheNameItselfRefusesEveryLink)
{
    // FILE_FLAG_OPEN_REPARSE_POINT opens the name without following it. hard.txt is a regular
    // file, but its link count of 2 makes it refused just like soft.txt, and victim.txt keeps its
    // bytes.
    write_bytes(folder.file("victim.txt"), bytes("victim"));
    ASSERT_EQ(link(folder.file("victim.txt").c_str(), folder.file("hard.txt").c_str()), 0);
    ASSERT_EQ(symlink(folder.file("victim.txt").c_str(), folder.file("soft.txt").c_str()), 0);
    for (const char* name : {"hard.txt", "soft.txt"}) {
        HANDLE file = CreateFileW(path(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        EXPECT_EQ(file, INVALID_HANDLE_VALUE) << name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << name;
    }
    EXPECT_EQ(read_bytes(folder.file("victim.txt")), bytes("victim"));
    // A file of one name opens.
    HANDLE file = CreateFileW(path("own.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
}

// A file made for temporary storage goes with a terminating signal until
// it is moved into place; one moved into place stays.
TEST_F(FileTest, TemporaryFilesGoWithATerminatingSignal)
{
    // The child creates two temporary files, moves the second onto save.px_, reports ready through
    // the pipe and waits in pause(). SIGTERM is reset to its default so that the signal kills it
    // while Temporary_Cleanup is in place.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const std::wstring pending = path("save.px_.1.tmp"), moved = path("save.px_.2.tmp"), saved = path("save.px_");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        signal(SIGTERM, SIG_DFL);
        safeio::Temporary_Cleanup cleanup;
        for (const std::wstring& name : {pending, moved}) {
            HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY, nullptr);
            DWORD written = 0;
            if (file == INVALID_HANDLE_VALUE || !WriteFile(file, "data", 4, &written, nullptr))
                _exit(2);
            CloseHandle(file);
        }
        if (!MoveFileExW(moved.c_str(), saved.c_str(), MOVEFILE_REPLACE_EXISTING) || write(ready[1], "r", 1) != 1)
            _exit(3);
        for (;;)
            pause();
    }
    // The parent closes its write end so that a child ending early gives end-of-file instead of a
    // read that never returns; then no signal is sent, but the child is still reaped before the
    // ready check reports its status.
    close(ready[1]);
    char c = 0;
    const bool is_ready = read(ready[0], &c, 1) == 1;
    close(ready[0]);
    if (is_ready)
        kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(is_ready) << "the child ended with status " << status;
    // The child must die by the signal itself; the pending temporary must be gone while the moved
    // file remains under its final name with its 4 bytes.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_FALSE(std::filesystem::exists(folder.file("save.px_.1.tmp")));
    EXPECT_EQ(read_bytes(folder.file("save.px_")), bytes("data"));
}

// Without MOVEFILE_REPLACE_EXISTING an existing target refuses the move; one forced failure leaves
// old.txt as it was, then the move replaces it. A second delete fails because the file is already
// gone.
TEST_F(FileTest, MovesReplaceOnlyWhenAsked)
{
    write_bytes(folder.file("new.txt"), bytes("new"));
    write_bytes(folder.file("old.txt"), bytes("old"));
    EXPECT_FALSE(MoveFileExW(path("new.txt").c_str(), path("old.txt").c_str(), 0));
    win32::fail_file_moves(1);
    EXPECT_FALSE(MoveFileExW(path("new.txt").c_str(), path("old.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(read_bytes(folder.file("old.txt")), bytes("old"));
    EXPECT_TRUE(MoveFileExW(path("new.txt").c_str(), path("old.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(read_bytes(folder.file("old.txt")), bytes("new"));
    EXPECT_TRUE(DeleteFileW(path("old.txt").c_str()));
    EXPECT_FALSE(DeleteFileW(path("old.txt").c_str()));
}

class TempPathTest : public ::testing::Test {
protected:
    // TMP and TEMP are unset so that only what a test sets can decide the answer; a value saved as
    // empty is not restored.
    void SetUp() override
    {
        for (const char* name : {"TMP", "TEMP"}) {
            const char* value = std::getenv(name);
            saved.push_back(value ? value : "");
            unsetenv(name);
        }
    }
    void TearDown() override
    {
        const char* names[] = {"TMP", "TEMP"};
        for (int i = 0; i < 2; ++i)
            if (!saved[i].empty())
                setenv(names[i], saved[i].c_str(), 1);
        win32::set_private_temp_base("");
    }
    // An empty string stands for a failed call (0) or an answer too long for MAX_PATH.
    static std::wstring temp_path()
    {
        wchar_t buffer[MAX_PATH];
        const DWORD n = GetTempPathW(MAX_PATH, buffer);
        return n > 0 && n < MAX_PATH ? std::wstring(buffer, n) : std::wstring();
    }
    std::vector<std::string> saved;
    ScratchFolder folder;
};

// "c:\Temp" comes back with an upper-case drive and a trailing backslash. Once TMP is set it wins
// while TEMP is still set. With a 4-character buffer the call returns the size it needs: the path,
// its backslash and the NUL, so a 20-character path gives 22.
TEST_F(TempPathTest, TakesTmpThenTemp)
{
    win32::map_drive(L'C', folder.path());
    setenv("TEMP", "c:\\Temp", 1);
    EXPECT_EQ(temp_path(), L"C:\\Temp\\");
    win32::unmap_drive(L'C');
    setenv("TMP", folder.path().c_str(), 1);
    EXPECT_EQ(temp_path(), on_z(folder.path()) + L"\\");
    wchar_t small[4];
    EXPECT_EQ(GetTempPathW(4, small), on_z(folder.path()).size() + 2);
}

// The private base is created with mode 0700. A folder open to everyone (0777, set again with
// chmod since mkdir's mode passes through the umask) is refused, and the answer is empty.
TEST_F(TempPathTest, FallsBackToAPrivateFolderAndNeverASharedOne)
{
    const std::string own = folder.file("own");
    win32::set_private_temp_base(own);
    EXPECT_EQ(temp_path(), on_z(own) + L"\\");
    struct stat info;
    ASSERT_EQ(stat(own.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const std::string shared = folder.file("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    chmod(shared.c_str(), 0777);
    win32::set_private_temp_base(shared);
    EXPECT_EQ(temp_path(), L"");
    rmdir(own.c_str());
    rmdir(shared.c_str());
}

}  // namespace
