// Files that appear whole or not at all: the old file stays until the
// commit and on every failure, links stay, devices are written in place,
// and check() finds before any work what open() would refuse.
#include "folder.h"

#include <safeio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

namespace {

using namespace safeio_test;

std::string reason(int error) { return std::strerror(error); }

class ReplacingFile : public Folder {
protected:
    void SetUp() override
    {
        Folder::SetUp();
        m_target = file("plot.prn", "old");
    }
    void TearDown() override
    {
        safeio::testing::clear();
        Folder::TearDown();
    }
    std::string m_target;
};

TEST_F(ReplacingFile, OldFileStaysUntilTheCommit)
{
    safeio::Replacing_File file;
    ASSERT_TRUE(file.open(m_target)) << file.error();
    EXPECT_FALSE(file.in_place());
    EXPECT_TRUE(file.write("new plot", 8));
    EXPECT_EQ(file.size(), 8);
    EXPECT_EQ(contents(m_target), "old");
    EXPECT_EQ(entries().size(), 2u);  // the old file and the new one beside it
    EXPECT_EQ(fs::path(file.written_path()).parent_path(), fs::path(m_folder));
    ASSERT_TRUE(file.commit()) << file.error();
    EXPECT_EQ(contents(m_target), "new plot");
    EXPECT_EQ(entries(), std::vector<std::string>{"plot.prn"});
}

TEST_F(ReplacingFile, DroppedWithoutACommit)
{
    {
        safeio::Replacing_File file;
        ASSERT_TRUE(file.open(m_target));
        file.write("new", 3);
    }
    EXPECT_EQ(contents(m_target), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"plot.prn"});
}

TEST_F(ReplacingFile, KeepsTheModeOfTheOldFile)
{
    ASSERT_EQ(chmod(m_target.c_str(), 0640), 0);
    safeio::Replacing_File file;
    ASSERT_TRUE(file.open(m_target));
    ASSERT_TRUE(file.commit());
    struct stat info;
    ASSERT_EQ(stat(m_target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(ReplacingFile, NewFileGetsTheUsualMode)
{
    const mode_t mask = umask(027);
    safeio::Replacing_File file;
    const bool opened = file.open(at("new.prn"));
    umask(mask);
    ASSERT_TRUE(opened) << file.error();
    ASSERT_TRUE(file.commit());
    struct stat info;
    ASSERT_EQ(stat(at("new.prn").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A link stays a link and the file it names gets the new contents, both
// for a file that exists and, through a dangling link, for one to be made.
TEST_F(ReplacingFile, LinkIsFollowedAndStays)
{
    fs::create_directory(at("real"));
    const std::string real = file("real/plot.prn", "old");
    fs::create_symlink("real/plot.prn", at("link.prn"));
    fs::create_symlink("link.prn", at("chain.prn"));
    fs::create_symlink("real/new.prn", at("dangling.prn"));
    for (const char* name : {"link.prn", "chain.prn", "dangling.prn"}) {
        safeio::Replacing_File file;
        ASSERT_TRUE(file.open(at(name))) << file.error();
        EXPECT_EQ(fs::path(file.written_path()).parent_path(), fs::path(at("real"))) << name;
        file.write(name, std::strlen(name));
        ASSERT_TRUE(file.commit()) << file.error();
        EXPECT_TRUE(fs::is_symlink(at(name))) << name;
        EXPECT_EQ(contents(at(name)), name);
    }
    EXPECT_EQ(contents(real), "chain.prn");
    EXPECT_EQ(contents(at("real/new.prn")), "dangling.prn");
}

// A copy made under a name replaces whatever link stands there, and never
// writes through it.
TEST_F(ReplacingFile, LinkUnderTheNameIsReplacedWhenAsked)
{
    fs::create_symlink("plot.prn", at("link.prn"));
    fs::create_symlink("none.prn", at("dangling.prn"));
    for (const char* name : {"link.prn", "dangling.prn"}) {
        safeio::Replacing_File file;
        ASSERT_TRUE(file.open(at(name), false, safeio::Links::replace)) << file.error();
        EXPECT_EQ(file.path(), at(name));
        file.write("copy", 4);
        ASSERT_TRUE(file.commit()) << file.error();
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at(name)))) << name;
        EXPECT_EQ(contents(at(name)), "copy");
    }
    EXPECT_EQ(contents(m_target), "old");
    EXPECT_EQ(entries(), (std::vector<std::string>{"dangling.prn", "link.prn", "plot.prn"}));
}

// A device is written in place: never renamed over, never given a
// temporary file beside it; unless only a file is meant.
TEST_F(ReplacingFile, DeviceIsWrittenInPlace)
{
    safeio::Replacing_File file;
    ASSERT_TRUE(file.open("/dev/null"));
    EXPECT_TRUE(file.in_place());
    EXPECT_EQ(file.written_path(), "/dev/null");
    EXPECT_TRUE(file.write("plot", 4));
    EXPECT_TRUE(file.commit());
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    EXPECT_FALSE(file.open("/dev/null", false));
    EXPECT_EQ(file.error(), "/dev/null: is not a regular file (a pipe or a device)");
}

TEST_F(ReplacingFile, FullDeviceFailsTheWrite)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    safeio::Replacing_File file;
    ASSERT_TRUE(file.open("/dev/full"));
    EXPECT_EQ(file.write_some("plot", 4), 0u);
    EXPECT_TRUE(file.failed());
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.error(), "/dev/full: cannot be written: " + reason(ENOSPC));
}

// Whatever fails, the commit refuses, the old file stays and no temporary
// file is left; the error names the first failure.
struct Fault {
    const char* name;
    void (*inject)();
    const char* what;
    int error;
};

class Faults : public ReplacingFile, public ::testing::WithParamInterface<Fault> {};

TEST_P(Faults, LeaveTheOldFile)
{
    GetParam().inject();
    safeio::Replacing_File file;
    ASSERT_TRUE(file.open(m_target));
    file.write("new plot", 8);
    file.write("more", 4);
    EXPECT_FALSE(file.commit());
    EXPECT_TRUE(file.failed());
    EXPECT_EQ(file.error(), m_target + ": " + GetParam().what + ": " + reason(GetParam().error));
    EXPECT_EQ(contents(m_target), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"plot.prn"});
}

const Fault kFaults[] = {
    {"Write", [] { safeio::testing::fail_writes(1); }, "cannot be written", ENOSPC},
    {"Full", [] { safeio::testing::set_write_limit(10); }, "cannot be written", ENOSPC},
    {"Flush", [] { safeio::testing::fail_flushes(1); }, "cannot be flushed", EIO},
    {"Rename", [] { safeio::testing::fail_renames(1); }, "cannot be put in place", EIO},
};

INSTANTIATE_TEST_SUITE_P(Cases, Faults, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

// A full disk in the middle of a write: the caller learns how much went.
TEST_F(ReplacingFile, WriteSomeCountsWhatWasTaken)
{
    safeio::testing::set_write_limit(5);
    safeio::Replacing_File file;
    ASSERT_TRUE(file.open(m_target));
    EXPECT_EQ(file.write_some("new plot", 8), 5u);
    EXPECT_TRUE(file.failed());
    EXPECT_EQ(file.write_some("more", 4), 0u);
    EXPECT_EQ(file.size(), 5);
}

TEST_F(ReplacingFile, ReplaceFileWritesTheWholeText)
{
    std::string error;
    ASSERT_TRUE(safeio::replace_file(m_target, "a = 1\n", error)) << error;
    EXPECT_EQ(contents(m_target), "a = 1\n");
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0644), 0);
    EXPECT_FALSE(safeio::replace_file(at("pipe"), "a = 1\n", error));
    EXPECT_EQ(error, at("pipe") + ": is not a regular file (a pipe or a device)");
    safeio::testing::fail_renames(1);
    EXPECT_FALSE(safeio::replace_file(m_target, "b = 2\n", error));
    EXPECT_EQ(error, m_target + ": cannot be put in place: " + reason(EIO));
    EXPECT_EQ(contents(m_target), "a = 1\n");
}

// ---- check() against open()

// What check() and then open() answered, the same in a process of another
// user.
struct Outcome {
    bool checked = false;
    std::string check_error;
    bool opened = false;
    std::string open_error;
};

Outcome try_target(const std::string& path)
{
    Outcome outcome;
    outcome.check_error = "untouched";
    outcome.checked = safeio::Replacing_File::check(path, outcome.check_error);
    safeio::Replacing_File file;
    outcome.opened = file.open(path) && file.write("new", 3) && file.commit();
    outcome.open_error = file.error();
    return outcome;
}

// As the unprivileged user nobody when we are the superuser, whom modes do
// not stop; else as ourselves.
Outcome try_target_as_another_user(const std::string& path)
{
    if (geteuid() != 0)
        return try_target(path);
    int report[2];
    if (pipe(report) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        const Outcome outcome = try_target(path);
        const std::string text = std::string(outcome.checked ? "1" : "0") + outcome.check_error + "\n" +
                                 (outcome.opened ? "1" : "0") + outcome.open_error + "\n";
        _exit(write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 3);
    }
    close(report[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    std::istringstream lines(text);
    std::string check, open;
    Outcome outcome;
    if (!std::getline(lines, check) || !std::getline(lines, open) || check.empty() || open.empty())
        return outcome;
    outcome.checked = check[0] == '1';
    outcome.check_error = check.substr(1);
    outcome.opened = open[0] == '1';
    outcome.open_error = open.substr(1);
    return outcome;
}

struct CheckCase {
    const char* name;
    // Makes the case in the folder; answers the path to try.
    std::string (*make)(const std::string& folder);
    bool another_user;    // run as another user when we are the superuser
    bool needs_root;      // only the superuser can make the case
    const char* refused;  // what the error says after the path; null: usable
};

std::string name_of(std::size_t length) { return std::string(length, 'n'); }

const CheckCase kCheckCases[] = {
    {"OldFile", [](const std::string& f) { return f + "/plot.prn"; }, false, false, nullptr},
    {"NewFile", [](const std::string& f) { return f + "/new.prn"; }, false, false, nullptr},
    {"Device", [](const std::string&) { return std::string("/dev/null"); }, false, false, nullptr},
    // The temporary's name is cut to fit: only the target's name counts.
    {"LongestName", [](const std::string& f) { return f + "/" + name_of(255); }, false, false, nullptr},
    {"NameTooLong", [](const std::string& f) { return f + "/" + name_of(256); }, false, false,
     "cannot be written: File name too long"},
    {"Folder", [](const std::string& f) { return f + "/."; }, false, false, "is a folder"},
    {"MissingFolder", [](const std::string& f) { return f + "/no/plot.prn"; }, false, false,
     "cannot be written: No such file or directory"},
    {"FileAsFolder", [](const std::string& f) { return f + "/plot.prn/plot.prn"; }, false, false,
     "cannot be written: Not a directory"},
    {"NoName", [](const std::string&) { return std::string(); }, false, false, "no file name"},
    {"FolderTakesNoFile",
     [](const std::string& f) {
         chmod(f.c_str(), 0555);
         return f + "/new.prn";
     },
     true, false, "its folder FOLDER takes no new file: Permission denied"},
    // The file may be written; the folder, named, takes no temporary.
    {"WritableFileInAFolderThatTakesNoFile",
     [](const std::string& f) {
         chmod((f + "/plot.prn").c_str(), 0666);
         chmod(f.c_str(), 0555);
         return f + "/plot.prn";
     },
     true, false, "its folder FOLDER takes no new file: Permission denied"},
    {"ReadOnlyFile",
     [](const std::string& f) {
         chmod(f.c_str(), 0777);
         chmod((f + "/plot.prn").c_str(), 0444);
         return f + "/plot.prn";
     },
     true, false, "cannot be written: Permission denied"},
    // Anyone may write the file, but in a sticky folder only its owner (or
    // the folder's) may rename over it.
    {"OthersFileInAStickyFolder",
     [](const std::string& f) {
         chmod(f.c_str(), 01777);
         chmod((f + "/plot.prn").c_str(), 0666);
         return f + "/plot.prn";
     },
     true, true, "may not be replaced: it belongs to another user in a folder where only owners replace files"},
};

class Checks : public ReplacingFile, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(Checks, AgreeWithOpenAndLeaveNothing)
{
    const CheckCase& c = GetParam();
    if (c.needs_root && geteuid() != 0)
        GTEST_SKIP() << "only the superuser can make another user's file";
    ASSERT_EQ(chmod(m_folder.c_str(), 0755), 0);  // for the other user
    const std::string path = c.make(m_folder);
    const Outcome outcome = c.another_user ? try_target_as_another_user(path) : try_target(path);
    EXPECT_EQ(outcome.checked, !c.refused) << outcome.check_error;
    EXPECT_EQ(outcome.opened, !c.refused) << outcome.open_error;
    if (c.refused) {
        std::string refused = c.refused;
        if (refused.find("FOLDER") != std::string::npos)
            refused.replace(refused.find("FOLDER"), 6, m_folder);
        EXPECT_EQ(outcome.check_error, path + ": " + refused);
        EXPECT_EQ(outcome.open_error, outcome.check_error);
        EXPECT_EQ(contents(m_target), "old");
    } else {
        EXPECT_EQ(outcome.check_error, "untouched");
    }
    chmod(m_folder.c_str(), 0700);
    for (const std::string& name : entries())
        EXPECT_NE(name[0], '.') << "left behind: " << name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Checks, ::testing::ValuesIn(kCheckCases),
                         [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// The check's temporary is not one the tests' observer is shown: an
// observer stops a process where the real output begins.
TEST_F(ReplacingFile, CheckShowsNoTemporary)
{
    static int seen = 0;
    seen = 0;
    safeio::testing::set_temporary_observer([](const char*) { ++seen; });
    std::string error;
    ASSERT_TRUE(safeio::Replacing_File::check(m_target, error)) << error;
    EXPECT_EQ(seen, 0);
    safeio::Replacing_File file;
    ASSERT_TRUE(file.open(m_target));
    EXPECT_EQ(seen, 1);
}

}  // namespace

namespace {

// ---- Names of streams the process holds

// The ways to name descriptor `fd`; the folder is where a link may go.
struct StreamName {
    const char* name;
    std::string (*of)(int fd, const std::string& folder);
};

void PrintTo(const StreamName& c, std::ostream* os) { *os << c.name; }

const StreamName kStreamNames[] = {
    {"DevFd", [](int fd, const std::string&) { return "/dev/fd/" + std::to_string(fd); }},
    {"ProcSelfFd", [](int fd, const std::string&) { return "/proc/self/fd/" + std::to_string(fd); }},
    {"ProcPidFd",
     [](int fd, const std::string&) { return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd); }},
    {"ProcThreadSelfFd", [](int fd, const std::string&) { return "/proc/thread-self/fd/" + std::to_string(fd); }},
    {"LinkToDevFd",
     [](int fd, const std::string& folder) {
         const std::string link = folder + "/stream.prn";
         fs::create_symlink("/dev/fd/" + std::to_string(fd), link);
         return link;
     }},
};

class StreamNames : public ReplacingFile, public ::testing::WithParamInterface<StreamName> {};

// Two jobs and a trailer into one stream, as `{ plot A -o /dev/stdout; plot
// B -o /dev/stdout; echo trailer; } >> all.prn` does, and as `>` does: the
// earlier bytes (with >>) and the order stay, nothing else is made.
TEST_P(StreamNames, AreWrittenThroughTheDescriptorInOrder)
{
    for (const int flags : {O_APPEND, O_TRUNC}) {
        const std::string all = file("all.prn", "EARLIER\n");
        const int fd = ::open(all.c_str(), O_WRONLY | O_CLOEXEC | flags);
        ASSERT_GE(fd, 0);
        const std::string name = GetParam().of(fd, m_folder);
        std::string error;
        EXPECT_TRUE(safeio::Replacing_File::check(name, error)) << error;
        for (const char* job : {"job A\n", "job B\n"}) {
            safeio::Replacing_File file;
            ASSERT_TRUE(file.open(name)) << file.error();
            EXPECT_TRUE(file.in_place());
            EXPECT_EQ(file.path(), name);
            EXPECT_TRUE(file.write(job, 6));
            EXPECT_TRUE(file.commit()) << file.error();
        }
        EXPECT_EQ(::write(fd, "trailer\n", 8), 8);
        close(fd);
        EXPECT_EQ(contents(all), std::string(flags == O_APPEND ? "EARLIER\n" : "") + "job A\njob B\ntrailer\n")
            << (flags == O_APPEND ? ">>" : ">");
        fs::remove(at("stream.prn"));
        EXPECT_EQ(entries(), (std::vector<std::string>{"all.prn", "plot.prn"}));
    }
}

// A descriptor of a file that has no name left, as standard output can be:
// written through, and no file is made in its place or beside any name.
TEST_P(StreamNames, OfADeletedFileAreWrittenThrough)
{
    const std::string gone = file("gone.prn", "");
    const int fd = ::open(gone.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(unlink(gone.c_str()), 0);
    const std::string name = GetParam().of(fd, m_folder);
    safeio::Replacing_File file;
    ASSERT_TRUE(file.open(name)) << file.error();
    EXPECT_TRUE(file.write("job", 3));
    EXPECT_TRUE(file.commit()) << file.error();
    char back[8] = {};
    EXPECT_EQ(pread(fd, back, sizeof back, 0), 3);
    EXPECT_STREQ(back, "job");
    close(fd);
    fs::remove(at("stream.prn"));
    EXPECT_EQ(entries(), std::vector<std::string>{"plot.prn"});
}

// A pipe is written in place, as a named FIFO is.
TEST_P(StreamNames, OfAPipeAreWrittenInPlace)
{
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    const std::string name = GetParam().of(ends[1], m_folder);
    safeio::Replacing_File file;
    ASSERT_TRUE(file.open(name)) << file.error();
    EXPECT_TRUE(file.write("job", 3));
    EXPECT_TRUE(file.commit()) << file.error();
    close(ends[1]);
    char back[8] = {};
    EXPECT_EQ(read(ends[0], back, sizeof back), 3);
    EXPECT_STREQ(back, "job");
    close(ends[0]);
}

INSTANTIATE_TEST_SUITE_P(Names, StreamNames, ::testing::ValuesIn(kStreamNames),
                         [](const auto& info) { return std::string(info.param.name); });

// /dev/stdout itself, in a child whose standard output is a file with no
// name left (run as the superuser, a replacing writer once renamed its
// temporary over /dev/stdout): the bytes reach the file, /dev is as it was.
TEST_F(ReplacingFile, StandardOutputOfADeletedFileIsWrittenThrough)
{
    const std::string gone = file("gone.prn", "EARLIER\n");
    const std::vector<std::string> dev_before = [] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator("/dev"))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }();
    const pid_t child = fork();
    if (child == 0) {
        const int fd = ::open(gone.c_str(), O_RDWR | O_APPEND);
        if (fd < 0 || unlink(gone.c_str()) != 0 || dup2(fd, STDOUT_FILENO) < 0)
            _exit(2);
        safeio::Replacing_File file;
        if (!file.open("/dev/stdout") || !file.write("job\n", 4) || !file.commit())
            _exit(3);
        char back[16] = {};
        _exit(pread(fd, back, sizeof back, 0) == 12 && std::strcmp(back, "EARLIER\njob\n") == 0 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
    std::vector<std::string> dev_after;
    for (const auto& e : fs::directory_iterator("/dev"))
        dev_after.push_back(e.path().filename().string());
    std::sort(dev_after.begin(), dev_after.end());
    EXPECT_EQ(dev_after, dev_before);
    EXPECT_EQ(entries(), std::vector<std::string>{"plot.prn"});
}

// What no descriptor can take is refused by check() and open() alike, and
// a regular file only is never a stream.
struct StreamRefusal {
    const char* name;
    int (*open_it)(const std::string& folder);  // the descriptor named
    bool allow_device;
    const char* refused;  // after "NAME: "
};

void PrintTo(const StreamRefusal& c, std::ostream* os) { *os << c.name; }

class StreamRefusals : public ReplacingFile, public ::testing::WithParamInterface<StreamRefusal> {};

TEST_P(StreamRefusals, AreSaidByCheckAndOpen)
{
    const int fd = GetParam().open_it(m_folder);
    const std::string name = "/dev/fd/" + std::to_string(fd);
    std::string error;
    EXPECT_FALSE(safeio::Replacing_File::check(name, error, GetParam().allow_device));
    EXPECT_EQ(error, name + ": " + GetParam().refused);
    safeio::Replacing_File file;
    EXPECT_FALSE(file.open(name, GetParam().allow_device));
    EXPECT_EQ(file.error(), error);
    if (fd >= 0 && fd != 999)
        close(fd);
    EXPECT_EQ(contents(m_target), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"plot.prn"});
}

const StreamRefusal kStreamRefusals[] = {
    {"NotOpen", [](const std::string&) { return 999; }, true, "cannot be opened: Bad file descriptor"},
    {"OpenForReading", [](const std::string& f) { return ::open((f + "/plot.prn").c_str(), O_RDONLY | O_CLOEXEC); },
     true, "cannot be written: it is open for reading only"},
    {"Folder", [](const std::string& f) { return ::open(f.c_str(), O_RDONLY | O_CLOEXEC); }, true, "is a folder"},
    {"RegularFileOnly",
     [](const std::string& f) { return ::open((f + "/plot.prn").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC); }, false,
     "is a stream the program holds open, not a file"},
};

INSTANTIATE_TEST_SUITE_P(Cases, StreamRefusals, ::testing::ValuesIn(kStreamRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Links in shared folders

// In a sticky folder everyone may write to (as /tmp), a link is followed
// only when it is ours or the folder owner's, as the kernel's
// protected_symlinks rule has it for open(): else another user's link
// would have us replace the file it names.
struct SharedLink {
    const char* name;
    mode_t mode;         // of the folder "shared"
    bool folder_nobody;  // the folder belongs to user nobody
    bool link_nobody;    // the link shared/out.prn -> ../victim.prn does
    const char* path;    // tried, under the test's folder
    const char* link;    // the link named as refused; null: followed
};

void PrintTo(const SharedLink& c, std::ostream* os) { *os << c.name; }

class SharedLinks : public ReplacingFile, public ::testing::WithParamInterface<SharedLink> {};

TEST_P(SharedLinks, AreFollowedOnlyWhenOursOrTheFolders)
{
    const SharedLink& c = GetParam();
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser can make another user's link";
    const std::string victim = file("victim.prn", "victim");
    const std::string shared = at("shared");
    ASSERT_TRUE(fs::create_directory(shared));
    ASSERT_EQ(chmod(shared.c_str(), c.mode), 0);
    if (c.folder_nobody) {
        ASSERT_EQ(chown(shared.c_str(), 65534, 65534), 0);
    }
    fs::create_symlink("../victim.prn", shared + "/out.prn");
    fs::create_symlink("..", shared + "/up");
    for (const char* link : {"/out.prn", "/up"}) {
        if (c.link_nobody) {
            ASSERT_EQ(lchown((shared + link).c_str(), 65534, 65534), 0);
        }
    }
    fs::create_symlink("shared/out.prn", at("mine.prn"));

    const std::string path = at(c.path);
    std::string error;
    const bool checked = safeio::Replacing_File::check(path, error);
    safeio::Replacing_File file;
    const bool opened = file.open(path) && file.write("printer data", 12) && file.commit();
    if (c.link) {
        const std::string refused = path + ": may not be followed: " + at(c.link) +
                                    " is another user's link in a sticky folder that everyone may write to";
        EXPECT_FALSE(checked);
        EXPECT_EQ(error, refused);
        EXPECT_FALSE(opened);
        EXPECT_EQ(file.error(), refused);
        EXPECT_EQ(contents(victim), "victim");
    } else {
        EXPECT_TRUE(checked) << error;
        EXPECT_TRUE(opened) << file.error();
        EXPECT_EQ(contents(victim), "printer data");
    }
    EXPECT_TRUE(fs::is_symlink(shared + "/out.prn"));
}

const SharedLink kSharedLinks[] = {
    {"OthersLink", 01777, false, true, "shared/out.prn", "shared/out.prn"},
    {"OthersLinkOnTheWay", 01777, false, true, "shared/up/victim.prn", "shared/up"},
    {"OthersLinkAtTheEndOfOurs", 01777, false, true, "mine.prn", "shared/out.prn"},
    {"OurLink", 01777, false, false, "shared/out.prn", nullptr},
    {"TheFolderOwnersLink", 01777, true, true, "shared/out.prn", nullptr},
    {"FolderNotSticky", 0777, false, true, "shared/out.prn", nullptr},
    {"StickyFolderOnlyWeWrite", 01755, false, true, "shared/out.prn", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, SharedLinks, ::testing::ValuesIn(kSharedLinks),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Attributes

// A POSIX access list as the kernel keeps it in system.posix_acl_access:
// version 2, then entries of tag, permissions and id, in the order of
// their tags: the owner rw, user nobody rw, the group r, the mask rw,
// others r.
std::string access_list()
{
    std::string bytes;
    const auto u16 = [&bytes](unsigned v) { bytes += char(v & 0xFF), bytes += char(v >> 8); };
    const auto u32 = [&u16](unsigned v) { u16(v & 0xFFFF), u16(v >> 16); };
    const auto entry = [&](unsigned tag, unsigned perm, unsigned id) { u16(tag), u16(perm), u32(id); };
    const unsigned none = 0xFFFFFFFF;
    u32(2);
    entry(0x01, 6, none);
    entry(0x02, 6, 65534);
    entry(0x04, 4, none);
    entry(0x10, 6, none);
    entry(0x20, 4, none);
    return bytes;
}

std::string attribute(const std::string& path, const char* name)
{
    char value[256];
    const ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? std::string("(none: ") + std::strerror(errno) + ")" : std::string(value, std::size_t(n));
}

// The user's attributes and access list stay with the replaced file, as
// its mode does.
TEST_F(ReplacingFile, KeepsAttributesAndAccessLists)
{
    if (setxattr(m_target.c_str(), "user.origin", "site plan", 9, 0) != 0)
        GTEST_SKIP() << "the file system takes no user attributes: " << std::strerror(errno);
    const std::string list = access_list();
    const bool with_list = setxattr(m_target.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) == 0;
    struct stat before, after;
    ASSERT_EQ(stat(m_target.c_str(), &before), 0);
    std::string error;
    ASSERT_TRUE(safeio::replace_file(m_target, "new", error)) << error;
    EXPECT_EQ(contents(m_target), "new");
    EXPECT_EQ(attribute(m_target, "user.origin"), "site plan");
    if (with_list) {
        EXPECT_EQ(attribute(m_target, "system.posix_acl_access"), list);
    }
    ASSERT_EQ(stat(m_target.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
}

}  // namespace
