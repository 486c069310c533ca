// Files that appear whole or not at all: the old file stays until the
// commit and on every failure, links stay, devices are written in place,
// and check() finds before any work what open() would refuse.
#include "folder.h"

#include <safeio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
     true, false, "cannot be written: Permission denied"},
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
        EXPECT_EQ(outcome.check_error, path + ": " + c.refused);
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
