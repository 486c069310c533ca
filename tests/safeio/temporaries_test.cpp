// Temporary files held for removal on every terminating signal sent from
// outside, and the handlers that remove them.
#include "folder.h"

#include <safeio.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

using namespace safeio_test;

struct Stop {
    const char* name;
    int signal;
};

class Temporaries : public Folder, public ::testing::WithParamInterface<Stop> {};

// The child's part: one file held, one released, then it tells the parent
// it is ready and waits for the signal.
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

TEST(TemporaryCleanup, MissingFolderMakesNoFile)
{
    std::string templ = "/nonexistent-velko-folder/.plot.XXXXXX";
    int slot = 7;
    EXPECT_EQ(safeio::create_temporary(templ, O_CLOEXEC, slot), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(slot, -1);
}

}  // namespace
