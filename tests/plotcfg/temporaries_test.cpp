// Temporary files held for removal on SIGINT and SIGTERM, and the handlers
// that remove them.
#include <plotcfg_temporaries.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class Temporaries : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        std::string templ = (fs::temp_directory_path() / "velko-temporaries-XXXXXX").string();
        ASSERT_NE(mkdtemp(&templ[0]), nullptr);
        m_folder = templ;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    std::string m_folder;
};

// The child's part: one file held, one released, then the signal.
void hold_two_and_stop(const std::string& folder, int sig)
{
    signal(sig, SIG_DFL);
    plotcfg::Temporary_Cleanup cleanup;
    std::string held = folder + "/.held.XXXXXX";
    std::string released = folder + "/.released.XXXXXX";
    int slot = -1;
    int other = -1;
    if (plotcfg::create_temporary(held, O_CLOEXEC, slot) < 0 || slot < 0)
        _exit(2);
    if (plotcfg::create_temporary(released, O_CLOEXEC, other) < 0 || other < 0)
        _exit(2);
    plotcfg::release_temporary(other);
    raise(sig);
    _exit(3);
}

// A held file goes with the signal and the process ends by it; a released
// name is left alone, as a file renamed into place has taken it.
TEST_P(Temporaries, HeldFilesGoWithTheSignal)
{
    EXPECT_EXIT(hold_two_and_stop(m_folder, GetParam()), ::testing::KilledBySignal(GetParam()), "");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(m_folder))
        left.push_back(e.path().filename().string().substr(0, 10));
    EXPECT_EQ(left, std::vector<std::string>{".released."});
}

INSTANTIATE_TEST_SUITE_P(Signals, Temporaries, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == SIGINT ? "Interrupt" : "Terminate";
                         });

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
    void (*const term_before)(int) = signal(SIGTERM, earlier_handler);
    {
        plotcfg::Temporary_Cleanup cleanup;
        EXPECT_EQ(handler_of(SIGINT), SIG_IGN);
        EXPECT_NE(handler_of(SIGTERM), earlier_handler);
    }
    EXPECT_EQ(handler_of(SIGINT), SIG_IGN);
    EXPECT_EQ(handler_of(SIGTERM), earlier_handler);
    signal(SIGINT, int_before);
    signal(SIGTERM, term_before);
}

TEST(TemporaryCleanup, MissingFolderMakesNoFile)
{
    std::string templ = "/nonexistent-velko-folder/.plot.XXXXXX";
    int slot = 7;
    EXPECT_EQ(plotcfg::create_temporary(templ, O_CLOEXEC, slot), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(slot, -1);
}

}  // namespace
