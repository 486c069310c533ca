// Temporary files held for removal on every terminating signal sent from
// outside, the handlers that remove them, and the scratch file in the
// temporary folder.
#include "folder.h"

#include <safeio.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

namespace {

using namespace safeio_test;

struct Stop {
    const char* name;
    int signal;
};

class Temporaries : public Folder, public ::testing::WithParamInterface<Stop> {};

// The child's part: two files held (one under a made-up name, one under a
// name of its own), one released, then it tells the parent it is ready and
// waits for the signal.
[[noreturn]] void hold_two_and_wait(const std::string& folder, int ready)
{
    // SIGQUIT dumps core by default; no core file in the test's way.
    const struct rlimit no_core {
        0, 0
    };
    setrlimit(RLIMIT_CORE, &no_core);
    safeio::Temporary_Cleanup cleanup;
    std::string held = folder + "/.held.XXXXXX";
    std::string released = folder + "/.released.XXXXXX";
    int slot = -1;
    int other = -1;
    if (safeio::create_temporary(held, O_CLOEXEC, slot) < 0 || slot < 0)
        _exit(2);
    if (safeio::create_held(folder + "/.named", O_WRONLY | O_CLOEXEC, slot) < 0 || slot < 0)
        _exit(2);
    if (safeio::create_temporary(released, O_CLOEXEC, other) < 0 || other < 0)
        _exit(2);
    safeio::release_temporary(other);
    if (write(ready, "r", 1) != 1)
        _exit(3);
    for (;;)
        pause();
}

// A held file goes with the signal and the process ends by that signal,
// so that a shell sees why; a released name is left alone, as a file
// renamed into place has taken it.
TEST_P(Temporaries, HeldFilesGoWithTheSignal)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        // The parent's own handlers (the sanitizers') are not the case.
        signal(GetParam().signal, SIG_DFL);
        hold_two_and_wait(m_folder, ready[1]);
    }
    close(ready[1]);
    char c = 0;
    const bool is_ready = read(ready[0], &c, 1) == 1;
    close(ready[0]);
    if (is_ready)
        kill(child, GetParam().signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(is_ready) << "the child ended with status " << status;
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), GetParam().signal);
    std::vector<std::string> left;
    for (const std::string& name : entries())
        left.push_back(name.substr(0, 10));
    EXPECT_EQ(left, std::vector<std::string>{".released."});
}

const Stop kStops[] = {
    {"Hangup", SIGHUP}, {"Quit", SIGQUIT},     {"BrokenPipe", SIGPIPE}, {"User1", SIGUSR1},
    {"Alarm", SIGALRM}, {"Interrupt", SIGINT}, {"Terminate", SIGTERM},
};

INSTANTIATE_TEST_SUITE_P(Signals, Temporaries, ::testing::ValuesIn(kStops),
                         [](const ::testing::TestParamInfo<Stop>& info) { return std::string(info.param.name); });

void (*handler_of(int sig))(int)
{
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    return now.sa_handler;
}

void earlier_handler(int) {}

// A process started with SIGINT ignored (a job in the background) keeps
// ignoring it; the handlers in place before come back afterwards.
TEST(TemporaryCleanup, LeavesIgnoredSignalsAndRestoresHandlers)
{
    void (*const int_before)(int) = signal(SIGINT, SIG_IGN);
    void (*const hup_before)(int) = signal(SIGHUP, earlier_handler);
    {
        safeio::Temporary_Cleanup cleanup;
        EXPECT_EQ(handler_of(SIGINT), SIG_IGN);
        EXPECT_NE(handler_of(SIGHUP), earlier_handler);
    }
    EXPECT_EQ(handler_of(SIGINT), SIG_IGN);
    EXPECT_EQ(handler_of(SIGHUP), earlier_handler);
    signal(SIGINT, int_before);
    signal(SIGHUP, hup_before);
}

// The program's own faults stay with whoever handles them (the
// sanitizers report them with a stack).
TEST(TemporaryCleanup, LeavesTheFaultSignalsAlone)
{
    const int kFaults[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
    struct sigaction before[std::size(kFaults)];
    for (std::size_t i = 0; i < std::size(kFaults); ++i)
        sigaction(kFaults[i], nullptr, &before[i]);
    safeio::Temporary_Cleanup cleanup;
    for (std::size_t i = 0; i < std::size(kFaults); ++i)
        EXPECT_EQ(handler_of(kFaults[i]), before[i].sa_handler) << strsignal(kFaults[i]);
}

class HeldNames : public Folder {};

// A name of the caller's is made only where nothing stands, a link
// included.
TEST_F(HeldNames, AreMadeOnlyWhereNothingStands)
{
    file("victim", "victim");
    fs::create_symlink(at("victim"), at("link"));
    fs::create_symlink(at("none"), at("dangling"));
    for (const char* name : {"victim", "link", "dangling"}) {
        int slot = 7;
        EXPECT_EQ(safeio::create_held(at(name), O_WRONLY | O_CLOEXEC, slot), -1) << name;
        EXPECT_EQ(errno, EEXIST) << name;
        EXPECT_EQ(slot, -1);
    }
    EXPECT_EQ(contents(at("victim")), "victim");
    EXPECT_FALSE(fs::exists(at("none")));
}

TEST(TemporaryCleanup, MissingFolderMakesNoFile)
{
    std::string templ = "/nonexistent-velko-folder/.plot.XXXXXX";
    int slot = 7;
    EXPECT_EQ(safeio::create_temporary(templ, O_CLOEXEC, slot), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(slot, -1);
}

}  // namespace

namespace {

// ---- The scratch file

// The temporary folder is the first of TMPDIR, TMP, TEMP and TEMPDIR that
// is set and not empty; the scratch file is made there, held, and gone
// with its object.
struct ScratchCase {
    const char* name;
    const char *tmpdir, *tmp, *temp, *tempdir;  // "F": the test's folder; "": set empty; null: unset
    const char* named_by;                       // the variable the folder came from
};

void PrintTo(const ScratchCase& c, std::ostream* os) { *os << c.name; }

class ScratchFolder : public Folder, public ::testing::WithParamInterface<ScratchCase> {
protected:
    void SetUp() override
    {
        Folder::SetUp();
        for (const char* variable : kVariables) {
            const char* value = std::getenv(variable);
            m_saved.emplace_back(value != nullptr, value ? value : "");
        }
    }
    void TearDown() override
    {
        for (std::size_t i = 0; i < std::size(kVariables); ++i) {
            if (m_saved[i].first)
                setenv(kVariables[i], m_saved[i].second.c_str(), 1);
            else
                unsetenv(kVariables[i]);
        }
        Folder::TearDown();
    }
    // Sets the variables as the case has them, the folder named "F" being
    // `folder`.
    void set(const std::string& folder)
    {
        const ScratchCase& c = GetParam();
        const char* values[] = {c.tmpdir, c.tmp, c.temp, c.tempdir};
        for (std::size_t i = 0; i < std::size(kVariables); ++i) {
            if (!values[i])
                unsetenv(kVariables[i]);
            else
                setenv(kVariables[i], std::string(values[i]) == "F" ? folder.c_str() : values[i], 1);
        }
    }
    static constexpr const char* kVariables[] = {"TMPDIR", "TMP", "TEMP", "TEMPDIR"};
    std::vector<std::pair<bool, std::string>> m_saved;
};

TEST_P(ScratchFolder, IsWhereTheVariablesSay)
{
    set(m_folder);
    {
        safeio::Scratch_File scratch("scratch", "the test");
        ASSERT_TRUE(scratch.make()) << scratch.error();
        EXPECT_EQ(fs::path(scratch.path()).parent_path(), fs::path(m_folder));
        EXPECT_TRUE(scratch.write("kept", 4));
        EXPECT_EQ(contents(scratch.path()), "kept");
        EXPECT_EQ(entries().size(), 1u);
    }
    EXPECT_TRUE(entries().empty());

    const std::string missing = m_folder + "/none";
    set(missing);
    safeio::Scratch_File scratch("scratch", "the test");
    EXPECT_FALSE(scratch.make());
    EXPECT_EQ(scratch.error(), "no temporary file for the test in " + missing + " (named by " + GetParam().named_by +
                                   "): " + std::strerror(ENOENT));
}

const ScratchCase kScratchCases[] = {
    {"Tmpdir", "F", "/nowhere", "/nowhere", "/nowhere", "TMPDIR"},
    {"Tmp", nullptr, "F", "/nowhere", "/nowhere", "TMP"},
    {"Temp", "", "", "F", "/nowhere", "TEMP"},
    {"Tempdir", nullptr, nullptr, nullptr, "F", "TEMPDIR"},
};

INSTANTIATE_TEST_SUITE_P(Variables, ScratchFolder, ::testing::ValuesIn(kScratchCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
