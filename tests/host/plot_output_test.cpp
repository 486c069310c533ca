// Where plothost's plot output goes: a plot file or the -o file replaces the
// old one only when the plot came out whole, every failed write, flush,
// close or rename is the plot's short-write error, names that cannot be
// used are refused, the first copy is kept when the further copies cannot
// be made, and the data is written as it comes.
#include "commands.h"
#include "config_store.h"
#include "plothost_run.h"
#include "program_run.h"

#include <prndecode.h>

#include <hcreg.h>
#include <plotcfg.h>
#include <plotcfg_testing.h>
#include <safeio.h>
#include <win32_host.h>
#include <win32_windows.h>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char kIncomplete[] = "The plot output is incomplete.";
const char kOldPlot[] = "the plot of yesterday";

class PlotOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.make("output", true));
        m_root = m_folder.root();
        m_out = m_root + "/out";
        m_tmp = m_folder.tmp();
        fs::create_directories(m_out);
        m_config = m_root + "/plothost.cfg";
        m_folder.enter();  // the copies spool lands here
        // Monochrome at 300 dpi: a small stream, quickly made.
        ASSERT_EQ(run({"set", "res_color_mem.entry", "2"}), 0);
        ASSERT_EQ(run({"set", "res_color_mem.resolution", "0"}), 0);
        m_drawing = file("mark.drw", "color 0 0 0\nrect 10 10 20 20\n");
    }
    void TearDown() override
    {
        plotcfg::clear_failures();
        safeio::testing::clear();
        win32::clear_file_faults();
        win32::set_window_observer(nullptr);
        win32::set_printer_list("");
        unsetenv("VELKO_PRINTER_LIST");
        m_folder.remove();
    }

    int run(const std::vector<std::string>& args, const std::function<void(HT_Plotter_Definition&)>& after = nullptr)
    {
        return run_plothost(m_config, args, after);
    }
    // The same, with what it said on stderr.
    int run_said(const std::vector<std::string>& args, std::string& said)
    {
        return run_plothost_said(m_config, args, said);
    }

    std::string file(const std::string& name, const std::string& text)
    {
        const std::string path = m_root + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::string contents(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::vector<prndecode::Job> decoded(const std::string& path)
    {
        const std::string data = contents(path);
        std::vector<prndecode::Job> jobs;
        prndecode::DecodeError error;
        EXPECT_TRUE(prndecode::decode(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), jobs, error))
            << error.message;
        return jobs;
    }
    static std::vector<std::string> entries(const std::string& folder)
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // OUT/ at the start of a word stands for the folder of the outputs.
    std::string in_out(const std::string& word) const
    {
        return word.compare(0, 4, "OUT/") == 0 ? m_out + word.substr(3) : word;
    }
    // "plot DRAWING" and the words given.
    std::vector<std::string> plot_with(const std::string& words) const
    {
        std::vector<std::string> args{"plot", m_drawing};
        std::istringstream in(words);
        for (std::string word; in >> word;)
            args.push_back(word == "''" ? "" : in_out(word));  // '' an empty argument
        return args;
    }

    // Runs the command in a child process that stops at the point `arm`
    // sets up (by calling stop_here()) until the signal comes; answers the
    // child's wait status.
    int stopped_by(int sig, const std::vector<std::string>& args, void (*arm)())
    {
        int ready[2];
        if (pipe(ready) != 0) {
            ADD_FAILURE() << std::strerror(errno);
            return -1;
        }
        const pid_t child = fork();
        if (child == 0) {
            ::close(ready[0]);
            s_ready = ready[1];
            signal(sig, SIG_DFL);  // as for a plot in the foreground
            arm();
            run(args);
            _exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        const bool reached = child > 0 && read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        EXPECT_TRUE(reached) << "the child never reached the point to stop";
        if (child > 0 && reached)
            kill(child, sig);
        int status = -1;
        if (child > 0)
            waitpid(child, &status, 0);
        return status;
    }
    static void stop_here()
    {
        if (write(s_ready, "!", 1) != 1)
            _exit(4);
        for (;;)
            pause();
    }
    static int s_ready;

    Host_Test_Folder m_folder;
    std::string m_root, m_out, m_tmp, m_config, m_drawing;
};

int PlotOutput::s_ready = -1;

// Whether the plot goes to a named plot file or to the device and -o.
enum class Target { plot_file, dash_o };

std::vector<std::string> plot_args(Target target, const std::string& drawing, const std::string& path)
{
    if (target == Target::plot_file)
        return {"plot", drawing, path};
    return {"plot", drawing, "-o", path};
}

struct OutputFault {
    const char* name;
    Target target;
    void (*inject)();
};

class OutputFaults : public PlotOutput, public ::testing::WithParamInterface<OutputFault> {};

TEST_P(OutputFaults, LeaveTheOldFileAndFail)
{
    const std::string target = file("out/plot.prn", kOldPlot);
    GetParam().inject();
    std::string said;
    EXPECT_EQ(run_said(plot_args(GetParam().target, m_drawing, target), said), 1);
    EXPECT_NE(said.find(kIncomplete), std::string::npos) << said;
    EXPECT_NE(said.find(target), std::string::npos) << said;
    EXPECT_EQ(contents(target), kOldPlot);
    EXPECT_EQ(entries(m_out), std::vector<std::string>{"plot.prn"});  // no temporary left
}

const OutputFault kOutputFaults[] = {
    {"FileWrite", Target::plot_file, [] { safeio::testing::fail_writes(1); }},
    {"FileFull", Target::plot_file, [] { safeio::testing::set_write_limit(1000); }},
    {"FileFlush", Target::plot_file, [] { safeio::testing::fail_flushes(1); }},
    {"FileRename", Target::plot_file, [] { safeio::testing::fail_renames(1); }},
    {"OutWrite", Target::dash_o, [] { safeio::testing::fail_writes(1); }},
    {"OutFull", Target::dash_o, [] { safeio::testing::set_write_limit(1000); }},
    {"OutFlush", Target::dash_o, [] { safeio::testing::fail_flushes(1); }},
    {"OutRename", Target::dash_o, [] { safeio::testing::fail_renames(1); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, OutputFaults, ::testing::ValuesIn(kOutputFaults),
                         [](const ::testing::TestParamInfo<OutputFault>& info) {
                             return std::string(info.param.name);
                         });

class Targets : public PlotOutput, public ::testing::WithParamInterface<Target> {};

TEST_P(Targets, WholePlotReplacesTheOldFile)
{
    const std::string target = file("out/plot.prn", kOldPlot);
    EXPECT_EQ(run(plot_args(GetParam(), m_drawing, target)), 0);
    EXPECT_EQ(decoded(target).size(), 1u);
    EXPECT_EQ(entries(m_out), std::vector<std::string>{"plot.prn"});
}

// A kill in the middle of the plot leaves the old file whole; only the
// temporary file beside it may stay.
TEST_P(Targets, KilledPlotLeavesTheOldFile)
{
    const std::string target = file("out/plot.prn", kOldPlot);
    const std::vector<std::string> args = plot_args(GetParam(), m_drawing, target);
    EXPECT_EXIT(
        {
            safeio::testing::set_write_observer([](long long bytes) {
                if (bytes > 2000)
                    std::raise(SIGKILL);
            });
            run(args);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(contents(target), kOldPlot);
}

INSTANTIATE_TEST_SUITE_P(Cases, Targets, ::testing::Values(Target::plot_file, Target::dash_o),
                         [](const ::testing::TestParamInfo<Target>& info) {
                             return info.param == Target::plot_file ? "PlotFile" : "DashO";
                         });

// A device that refuses the bytes: written in place, never replaced.
TEST_F(PlotOutput, FullDeviceIsAnIncompletePlot)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    std::string said;
    EXPECT_EQ(run_said({"plot", m_drawing, "/dev/full"}, said), 1);
    EXPECT_NE(said.find(kIncomplete), std::string::npos) << said;
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// Names the host cannot give the driver would send the plot to the device.
class UnusableNames : public PlotOutput, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnusableNames, AreRefused)
{
    const std::string name = m_out + "/" + GetParam();
    std::string said;
    EXPECT_EQ(run_said({"plot", m_drawing, name}, said), 1);
    EXPECT_NE(said.find(name), std::string::npos) << said;
    EXPECT_TRUE(entries(m_out).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, UnusableNames, ::testing::Values("out:1.prn", "out?.prn", "out\xff.prn"));

TEST_F(PlotOutput, MissingFolderIsNamed)
{
    const std::string target = m_root + "/no/such/plot.prn";
    std::string said;
    EXPECT_EQ(run_said({"plot", m_drawing, target}, said), 1);
    EXPECT_NE(said.find(target), std::string::npos) << said;
}

// The spool file cannot be written: the further copies fail, the first
// copy is kept.
TEST_F(PlotOutput, FirstCopyIsKeptWhenTheSpoolFails)
{
    const std::string target = file("out/plot.prn", kOldPlot);
    win32::set_file_write_limit(1000);
    std::string said;
    EXPECT_EQ(run_said({"plot", m_drawing, "-o", target, "--copies", "3"}, said), 1);
    EXPECT_NE(said.find("The further copies could not be made."), std::string::npos) << said;
    EXPECT_EQ(decoded(target).size(), 1u);
}

struct CopiesCase {
    const char* name;
    bool named_file;  // a plot file after the drawing
    const char* copies;
    const char* says;
};

class CopiesOptions : public PlotOutput, public ::testing::WithParamInterface<CopiesCase> {};

TEST_P(CopiesOptions, AreRefusedWithTheReason)
{
    std::vector<std::string> args{"plot", m_drawing};
    if (GetParam().named_file)
        args.push_back(m_out + "/plot.prn");
    args.push_back("--copies");
    args.push_back(GetParam().copies);
    std::string said;
    EXPECT_EQ(run_said(args, said), 64);
    EXPECT_NE(said.find(GetParam().says), std::string::npos) << said;
    EXPECT_TRUE(entries(m_out).empty());
}

const CopiesCase kCopiesCases[] = {
    {"None", false, "0", "1 to 999"},
    {"Thousand", false, "1000", "1 to 999"},
    {"Negative", false, "-3", "1 to 999"},
    {"NotANumber", false, "3x", "1 to 999"},
    {"Huge", false, "99999999999999999999", "1 to 999"},
    {"NamedFile", true, "3", "made once"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CopiesOptions, ::testing::ValuesIn(kCopiesCases),
                         [](const ::testing::TestParamInfo<CopiesCase>& info) { return std::string(info.param.name); });

TEST_F(PlotOutput, OneCopyToANamedFileIsMade)
{
    const std::string target = m_out + "/plot.prn";
    EXPECT_EQ(run({"plot", m_drawing, target, "--copies", "1"}), 0);
    EXPECT_EQ(decoded(target).size(), 1u);
}

// Whatever ends the plot, the shoebox no longer points at the command's
// progress object and the host's sink is gone.
TEST_F(PlotOutput, ForeignExceptionRestoresTheShoebox)
{
    win32::set_window_observer([](const win32::WindowState&) { throw std::runtime_error("window refused"); });
    HT_Plot_Progress* left = reinterpret_cast<HT_Plot_Progress*>(1);
    std::string said;
    ::testing::internal::CaptureStderr();
    const int rc = run({"plot", m_drawing, "-o", m_out + "/plot.prn"}, [&](HT_Plotter_Definition& def) {
        left = def.get_shoebox()->get_autocad_shoebox()->get_progress();
    });
    said = ::testing::internal::GetCapturedStderr();
    win32::set_window_observer(nullptr);
    EXPECT_EQ(rc, 1);
    EXPECT_NE(said.find("window refused"), std::string::npos) << said;
    EXPECT_EQ(left, nullptr);
    EXPECT_EQ(plotcfg::plot_sink(), nullptr);
    EXPECT_TRUE(entries(m_out).empty());
}

// The data reaches the file while the plot runs, in the pieces the module
// writes, not as one stream at the end.
long long g_writes = 0;

TEST_F(PlotOutput, DataIsWrittenAsItComes)
{
    g_writes = 0;
    safeio::testing::set_write_observer([](long long) { ++g_writes; });
    const std::string target = m_out + "/plot.prn";
    ASSERT_EQ(run({"plot", m_drawing, "-o", target}), 0);
    EXPECT_GT(g_writes, 100);
    EXPECT_EQ(decoded(target).size(), 1u);
}

// Without -o the preview reads one temporary file in the temporary folder,
// made once, written while the plot runs and gone afterwards.
std::vector<std::string> g_temporaries;
long long g_scratch_bytes_seen = 0;

TEST_F(PlotOutput, PreviewAloneWritesOneTemporaryFileAsTheDataComes)
{
    g_temporaries.clear();
    g_scratch_bytes_seen = 0;
    safeio::testing::set_temporary_observer([](const char* name) { g_temporaries.push_back(name); });
    // The status window changes as the rows go out: the data is there by then.
    win32::set_window_observer([](const win32::WindowState&) {
        struct stat status;
        if (!g_temporaries.empty() && stat(g_temporaries.front().c_str(), &status) == 0)
            g_scratch_bytes_seen = std::max<long long>(g_scratch_bytes_seen, status.st_size);
    });
    std::string said;
    ASSERT_EQ(run_said({"plot", m_drawing, "--preview", m_out + "/mark.png"}, said), 0) << said;
    win32::set_window_observer(nullptr);
    const auto in_tmp = std::count_if(g_temporaries.begin(), g_temporaries.end(), [this](const std::string& name) {
        return name.compare(0, m_tmp.size() + 1, m_tmp + "/") == 0;
    });
    EXPECT_EQ(in_tmp, 1) << "temporaries made: " << ::testing::PrintToString(g_temporaries);
    EXPECT_GT(g_scratch_bytes_seen, 0);
    EXPECT_EQ(entries(m_out), std::vector<std::string>{"mark.png"});
    EXPECT_TRUE(entries(m_tmp).empty()) << ::testing::PrintToString(entries(m_tmp));
}

// A temporary folder that cannot be had is named, with what named it and
// why, before anything is drawn.
TEST_F(PlotOutput, MissingTemporaryFolderIsNamed)
{
    const std::string missing = m_root + "/no-such-folder";
    setenv("TMPDIR", missing.c_str(), 1);
    std::string said;
    EXPECT_EQ(run_said({"plot", m_drawing, "--preview", m_out + "/mark.png"}, said), 1);
    EXPECT_EQ(said, "plothost: no temporary file for the preview in " + missing +
                        " (named by TMPDIR): No such file or directory\n");
    EXPECT_TRUE(entries(m_out).empty());
}

// A signal that ends the process while a plot or its preview is written:
// no temporary file stays, the old files are as they were and the process
// ends by the signal.
enum class StopAt { plot_data, rows_going_out, preview_picture };

struct StopCase {
    const char* name;
    const char* args;  // after the drawing
    StopAt at;
    std::vector<std::string> old_files;  // in OUT, and what is in OUT afterwards
    std::vector<std::string> new_files;  // in OUT afterwards, made whole
};

class Stops : public PlotOutput, public ::testing::WithParamInterface<std::tuple<StopCase, int>> {};

TEST_P(Stops, RemoveTheTemporariesAndKeepTheOldFiles)
{
    const StopCase& c = std::get<0>(GetParam());
    const int sig = std::get<1>(GetParam());
    for (const std::string& name : c.old_files)
        file("out/" + name, kOldPlot);
    const std::vector<std::string> args = plot_with(c.args);
    void (*arm)() = nullptr;
    if (c.at == StopAt::plot_data) {
        arm = [] {
            safeio::testing::set_write_observer([](long long bytes) {
                if (bytes > 2000)
                    stop_here();
            });
        };
    } else if (c.at == StopAt::rows_going_out) {
        // The status window's bars move as the rows go out. Standard error
        // is no terminal, so that no bar of plothost's own takes the
        // window's changes.
        arm = [] {
            const int null = ::open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
            win32::set_window_observer([](const win32::WindowState& w) {
                if (w.class_name == L"msctls_progress32" && w.position > 0)
                    stop_here();
            });
        };
    } else {
        arm = [] {
            safeio::testing::set_temporary_observer([](const char* name) {
                if (std::strstr(name, ".png."))
                    stop_here();
            });
        };
    }
    const int status = stopped_by(sig, args, arm);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "wait status " << status;
    std::vector<std::string> expected = c.old_files;
    expected.insert(expected.end(), c.new_files.begin(), c.new_files.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(m_out), expected);
    for (const std::string& name : c.old_files)
        EXPECT_EQ(contents(m_out + "/" + name), kOldPlot) << name;
    for (const std::string& name : entries(m_tmp))
        EXPECT_EQ(name.find("plothost"), std::string::npos) << name;
}

const StopCase kStopCases[] = {
    {"PlotFile", "OUT/plot.prn", StopAt::plot_data, {"plot.prn"}, {}},
    {"DashO", "-o OUT/plot.prn", StopAt::plot_data, {"plot.prn"}, {}},
    {"PreviewAlone", "--preview OUT/mark.png", StopAt::rows_going_out, {"mark.png"}, {}},
    {"PreviewOfDashO", "-o OUT/plot.prn --preview OUT/mark.png", StopAt::preview_picture, {"mark.png"}, {"plot.prn"}},
};

// A key, kill, a closed terminal, a reader gone, a timer, a user's signal.
struct Stop_Signal {
    int number;
    const char* name;
};

const Stop_Signal kStopSignals[] = {
    {SIGINT, "Interrupt"}, {SIGTERM, "Terminate"}, {SIGHUP, "HangUp"}, {SIGQUIT, "Quit"},
    {SIGPIPE, "Pipe"},     {SIGALRM, "Alarm"},     {SIGUSR1, "User1"},
};

std::vector<int> stop_signals()
{
    std::vector<int> numbers;
    for (const Stop_Signal& s : kStopSignals)
        numbers.push_back(s.number);
    return numbers;
}

INSTANTIATE_TEST_SUITE_P(Cases, Stops,
                         ::testing::Combine(::testing::ValuesIn(kStopCases), ::testing::ValuesIn(stop_signals())),
                         [](const ::testing::TestParamInfo<std::tuple<StopCase, int>>& info) {
                             std::string name = std::get<0>(info.param).name;
                             for (const Stop_Signal& s : kStopSignals)
                                 if (s.number == std::get<1>(info.param))
                                     name += s.name;
                             return name;
                         });

// A preview that would land on the plot output is refused before the plot
// in one line, as a refusal and not a mistake of the command line: the old
// file stays and nothing is made.
struct SameFileCase {
    const char* name;
    const char* args;  // after the drawing
    void (*prepare)(const std::string& out);
};

class PreviewOnTheOutput : public PlotOutput, public ::testing::WithParamInterface<SameFileCase> {};

TEST_P(PreviewOnTheOutput, IsRefused)
{
    file("out/plot.prn", kOldPlot);
    if (GetParam().prepare)
        GetParam().prepare(m_out);
    const std::vector<std::string> before = entries(m_out);
    const std::vector<std::string> args = plot_with(GetParam().args);
    std::string said;
    EXPECT_EQ(run_said(args, said), 1);
    EXPECT_NE(said.find("would replace the plot output"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(entries(m_out), before);
    EXPECT_EQ(contents(m_out + "/plot.prn"), kOldPlot);
}

const SameFileCase kSameFileCases[] = {
    {"SamePath", "-o OUT/plot.prn --preview OUT/plot.prn", nullptr},
    {"NamedPlotFile", "OUT/plot.prn --preview OUT/plot.prn", nullptr},
    {"OtherPath", "-o OUT/plot.prn --preview OUT/../out/./plot.prn", nullptr},
    {"OutputThroughALink", "-o OUT/link.prn --preview OUT/plot.prn",
     [](const std::string& out) { fs::create_symlink("plot.prn", out + "/link.prn"); }},
    {"PreviewThroughALink", "-o OUT/plot.prn --preview OUT/link.png",
     [](const std::string& out) { fs::create_symlink("plot.prn", out + "/link.png"); }},
    {"HardLink", "-o OUT/plot.prn --preview OUT/hard.png",
     [](const std::string& out) { fs::create_hard_link(out + "/plot.prn", out + "/hard.png"); }},
    {"LinkToTheFileToBeMade", "-o OUT/new.prn --preview OUT/new.png",
     [](const std::string& out) { fs::create_symlink("new.prn", out + "/new.png"); }},
    {"FolderThroughALink", "-o OUT/plot.prn --preview OUT/here/plot.prn",
     [](const std::string& out) { fs::create_directory_symlink(".", out + "/here"); }},
    {"SecondCopy", "-o OUT/plot-2.prn --preview OUT/plot.prn --copies 2", nullptr},
    {"LastCopy", "-o OUT/plot-12.png --preview OUT/plot.png --copies 12", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, PreviewOnTheOutput, ::testing::ValuesIn(kSameFileCases),
                         [](const ::testing::TestParamInfo<SameFileCase>& info) {
                             return std::string(info.param.name);
                         });

// Previews beside the output under other names are made, and replace the
// old ones whole.
TEST_F(PlotOutput, PreviewsBesideTheOutputAreMade)
{
    file("out/plot.png", kOldPlot);
    file("out/plot-2.png", kOldPlot);
    const std::string target = m_out + "/plot.prn";
    ASSERT_EQ(run({"plot", m_drawing, "-o", target, "--preview", m_out + "/plot.png", "--copies", "2"}), 0);
    EXPECT_EQ(decoded(target).size(), 2u);
    EXPECT_EQ(entries(m_out), (std::vector<std::string>{"plot-2.png", "plot.png", "plot.prn"}));
    for (const char* name : {"/plot.png", "/plot-2.png"})
        EXPECT_EQ(contents(m_out + name).substr(1, 3), "PNG") << name;
}

// An output that cannot be made (its folder cannot take it, its name or a
// further copy's name is too long) is named before anything is drawn, in
// the words of the file system, and nothing is written.
struct FolderCase {
    const char* name;
    std::string args;     // after the drawing
    std::string refused;  // the path named
    int error;
};

// The longest name a folder takes is 255 bytes.
const std::string kName256(256, 'n');
const std::string kName251(251, 'n');

class UnusableFolders : public PlotOutput, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(UnusableFolders, AreNamedBeforeThePlot)
{
    file("out/plot.prn", kOldPlot);
    g_writes = 0;
    safeio::testing::set_write_observer([](long long) { ++g_writes; });
    std::string said;
    EXPECT_EQ(run_said(plot_with(GetParam().args), said), 1);
    EXPECT_EQ(g_writes, 0);
    EXPECT_EQ(said, "plothost: " + in_out(GetParam().refused) +
                        ": cannot be written: " + std::strerror(GetParam().error) + "\n");
    EXPECT_EQ(entries(m_out), std::vector<std::string>{"plot.prn"});
    EXPECT_EQ(contents(m_out + "/plot.prn"), kOldPlot);
}

const FolderCase kFolderCases[] = {
    {"PlotFile", "OUT/no/x.prn", "OUT/no/x.prn", ENOENT},
    {"DashO", "-o OUT/no/x.prn", "OUT/no/x.prn", ENOENT},
    {"DashOInAFile", "-o OUT/plot.prn/x.prn", "OUT/plot.prn/x.prn", ENOTDIR},
    {"Preview", "-o OUT/plot.prn --preview OUT/no/x.png", "OUT/no/x.png", ENOENT},
    {"PreviewAlone", "--preview OUT/no/x.png", "OUT/no/x.png", ENOENT},
    {"DashONameTooLong", "-o OUT/" + kName256, "OUT/" + kName256, ENAMETOOLONG},
    {"PlotFileNameTooLong", "OUT/" + kName256, "OUT/" + kName256, ENAMETOOLONG},
    {"SecondCopysPreviewNameTooLong", "-o OUT/plot.prn --copies 2 --preview OUT/" + kName251 + ".png",
     "OUT/" + kName251 + "-2.png", ENAMETOOLONG},
};

INSTANTIATE_TEST_SUITE_P(Cases, UnusableFolders, ::testing::ValuesIn(kFolderCases),
                         [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

// An output that is a file the plot reads (the drawing, or an image it
// names), by any name, is refused before anything is drawn: the input stays
// as it was, byte for byte, and nothing is made.
struct InputCase {
    const char* name;
    const char* args;  // after "plot", in the test's folder
    void (*prepare)();
    const char* says;
};

class OutputOnAnInput : public PlotOutput, public ::testing::WithParamInterface<InputCase> {};

TEST_P(OutputOnAnInput, IsRefusedAndTheInputKept)
{
    const std::string drawing = "color 0 0 0\nrect 10 10 20 20\nshared 0 100 tiles.ppm\n";
    const std::string tiles = "P6\n2 2\n255\n" + std::string("\xff\x37\x40\x01\x85\xff\xa0\xf0\xa0\x00\x00\x00", 12);
    file("d.drw", drawing);
    file("tiles.ppm", tiles);
    if (GetParam().prepare)
        GetParam().prepare();
    const std::vector<std::string> before = entries(m_root), out_before = entries(m_out);
    std::vector<std::string> args{"plot"};
    std::istringstream words(GetParam().args);
    for (std::string word; words >> word;)
        args.push_back(word);
    std::string said;
    EXPECT_EQ(run_said(args, said), 1);
    EXPECT_EQ(said, GetParam().says);
    EXPECT_EQ(contents(m_root + "/d.drw"), drawing);
    EXPECT_EQ(contents(m_root + "/tiles.ppm"), tiles);
    EXPECT_EQ(entries(m_root), before);
    EXPECT_EQ(entries(m_out), out_before);
}

const InputCase kInputCases[] = {
    {"PlotFileIsTheDrawing", "d.drw d.drw", nullptr,
     "plothost: the plot output d.drw would replace the drawing d.drw\n"},
    {"DashOIsTheDrawing", "d.drw -o d.drw", nullptr,
     "plothost: the plot output d.drw would replace the drawing d.drw\n"},
    {"PreviewIsTheDrawing", "d.drw --preview d.drw", nullptr,
     "plothost: the preview d.drw would replace the drawing d.drw\n"},
    {"PreviewIsAnImage", "d.drw -o out/o.prn --preview tiles.ppm", nullptr,
     "plothost: the preview tiles.ppm would replace the image tiles.ppm that the drawing reads\n"},
    {"PlotFileIsAnImage", "d.drw tiles.ppm", nullptr,
     "plothost: the plot output tiles.ppm would replace the image tiles.ppm that the drawing reads\n"},
    {"ThroughDotSlash", "d.drw -o ./d.drw", nullptr,
     "plothost: the plot output ./d.drw would replace the drawing d.drw\n"},
    {"ThroughTheOutFolder", "./d.drw --preview out/../d.drw", nullptr,
     "plothost: the preview out/../d.drw would replace the drawing ./d.drw\n"},
    {"ThroughASymbolicLink", "d.drw -o link.prn", [] { fs::create_symlink("d.drw", "link.prn"); },
     "plothost: the plot output link.prn would replace the drawing d.drw\n"},
    {"ThroughAHardLink", "d.drw -o hard.prn", [] { fs::create_hard_link("d.drw", "hard.prn"); },
     "plothost: the plot output hard.prn would replace the drawing d.drw\n"},
    {"ImageThroughAHardLink", "d.drw -o out/o.prn --preview hard.png",
     [] { fs::create_hard_link("tiles.ppm", "hard.png"); },
     "plothost: the preview hard.png would replace the image tiles.ppm that the drawing reads\n"},
    {"SecondCopysPreview", "d.drw --preview p.png --copies 2", [] { fs::create_symlink("d.drw", "p-2.png"); },
     "plothost: the preview of copy 2 (p-2.png) would replace the drawing d.drw\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, OutputOnAnInput, ::testing::ValuesIn(kInputCases),
                         [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

// Printer data sent to standard output, whatever names it, holds the data
// alone: everything else plothost says goes to standard error.
class StandardOutput : public PlotOutput, public ::testing::WithParamInterface<const char*> {};

TEST_P(StandardOutput, HoldsThePrinterDataAlone)
{
    if (!fs::exists(GetParam()))
        GTEST_SKIP() << "no " << GetParam();
    // Standard output is a pipe, as in "plothost plot ... | cat > x.prn".
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    std::string data;
    std::thread reader([&data, from = pipe_ends[0]] {
        char buffer[65536];
        for (ssize_t n; (n = read(from, buffer, sizeof buffer)) > 0;)
            data.append(buffer, std::size_t(n));
    });
    std::cout.flush();
    const int saved = dup(STDOUT_FILENO);
    dup2(pipe_ends[1], STDOUT_FILENO);
    ::close(pipe_ends[1]);
    std::string said;
    const int rc = run_said({"plot", m_drawing, "-o", GetParam()}, said);
    std::cout.flush();
    dup2(saved, STDOUT_FILENO);
    ::close(saved);
    reader.join();
    ::close(pipe_ends[0]);
    EXPECT_EQ(rc, 0) << said;
    std::vector<prndecode::Job> jobs;
    prndecode::DecodeError error;
    EXPECT_TRUE(prndecode::decode(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), jobs, error))
        << "offset " << error.offset << ": " << error.message;
    EXPECT_EQ(jobs.size(), 1u);
    EXPECT_NE(said.find("plotted " + m_drawing), std::string::npos) << said;
    EXPECT_NE(said.find("bytes of printer data to "), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Names, StandardOutput, ::testing::Values("/dev/stdout", "/proc/self/fd/1", "/dev/fd/1"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param == std::string("/dev/stdout")       ? "DevStdout"
                                                : info.param == std::string("/proc/self/fd/1") ? "ProcSelfFd"
                                                                                               : "DevFd");
                         });

// A mistake on the command line is said in one line (the usage follows from
// main) and answers 64; nothing is made.
struct UsageCase {
    const char* name;
    const char* args;  // after the drawing
    const char* says;
};

class UsageMistakes : public PlotOutput, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageMistakes, AreSaidInOneLine)
{
    std::vector<std::string> args = plot_with(GetParam().args);
    if (std::string(GetParam().name) == "NoDrawing")
        args.erase(args.begin() + 1);
    std::string said;
    EXPECT_EQ(run_said(args, said), 64);
    EXPECT_EQ(said, GetParam().says);
    EXPECT_TRUE(entries(m_out).empty());
}

const UsageCase kUsageCases[] = {
    {"UnknownOption", "--bogus", "plothost: plot: unknown option --bogus\n"},
    {"OutputWithoutAName", "-o", "plothost: plot: -o needs a file name\n"},
    {"PreviewWithoutAName", "-o OUT/plot.prn --preview", "plothost: plot: --preview needs a file name\n"},
    {"OutputNamedEmpty", "-o ''", "plothost: plot: -o needs a file name\n"},
    {"PreviewNamedEmpty", "-o OUT/plot.prn --preview ''", "plothost: plot: --preview needs a file name\n"},
    {"PlotFileNamedEmpty", "''", "plothost: plot: the plot file needs a file name\n"},
    {"CopiesWithoutANumber", "--copies", "plothost: plot: --copies needs a number\n"},
    {"NoDrawing", "", "plothost: plot: no drawing given\n"},
    {"ThreeNames", "OUT/a.prn b.prn", "plothost: plot: b.prn: a plot takes a drawing and at most one plot file\n"},
    {"PlotFileAndDashO", "a.prn -o b.prn",
     "plothost: -o b.prn: the plot goes to the named file a.prn; -o saves a plot to the device\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, UsageMistakes, ::testing::ValuesIn(kUsageCases),
                         [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

// Every file the command reads is an input no output may name, by any
// name: the configuration, the printer list, the driver module, its
// resource module, its description file, the printer-command modules and
// every file the program has loaded; and the driver's copies spool
// (velko.cpy in the current folder) is an output that may name no input or
// other output. The refusal comes before the plot and the file stays. A
// failed rename keeps the driver's files whatever the check does.
struct ReadFileCase {
    const char* name;
    // After the drawing; {cfg} is the configuration, {list} a printer
    // list, {drv} the driver's folder and {mod} the driver's name.
    const char* args;
    void (*prepare)(const std::string& list);
    const char* says;  // with the same words replaced
};

class OutputOnAFileTheCommandReads : public PlotOutput, public ::testing::WithParamInterface<ReadFileCase> {
protected:
    std::string expand(std::string text) const
    {
        const fs::path driver(VELKO_TEST_DELIVERABLE);
        const std::pair<std::string, std::string> words[] = {{"{cfg}", m_config},
                                                             {"{list}", m_root + "/printers.ini"},
                                                             {"{drv}", driver.parent_path().string()},
                                                             {"{bin}", driver.parent_path().parent_path().string()},
                                                             {"{mod}", driver.stem().string()}};
        for (const auto& [word, value] : words)
            for (std::size_t at; (at = text.find(word)) != std::string::npos;)
                text.replace(at, word.size(), value);
        return text;
    }
};

TEST_P(OutputOnAFileTheCommandReads, IsRefusedBeforeThePlot)
{
    const std::string list = file("printers.ini", "[Nobody]\nPort=LPT9:\n");
    if (GetParam().prepare)
        GetParam().prepare(list);
    const fs::path driver(VELKO_TEST_DELIVERABLE);
    const std::vector<std::string> watched{m_config, list, VELKO_TEST_DELIVERABLE,
                                           (driver.parent_path() / "X_RMOD01.DLL").string(),
                                           (driver.parent_path().parent_path() / "libwin32.so").string()};
    std::vector<std::string> before;
    for (const std::string& path : watched)
        before.push_back(contents(path));
    safeio::testing::fail_renames(1000);
    g_writes = 0;
    safeio::testing::set_write_observer([](long long) { ++g_writes; });
    std::string said;
    EXPECT_EQ(run_said(plot_with(expand(GetParam().args)), said), 1);
    EXPECT_EQ(said, expand(GetParam().says));
    EXPECT_EQ(g_writes, 0);
    for (std::size_t i = 0; i < watched.size(); ++i)
        EXPECT_EQ(contents(watched[i]), before[i]) << watched[i];
    EXPECT_TRUE(entries(m_out).empty());
}

const ReadFileCase kReadFileCases[] = {
    {"Configuration", "-o {cfg}", nullptr, "plothost: the plot output {cfg} would replace the configuration {cfg}\n"},
    {"ConfigurationAsPlotFile", "{cfg}", nullptr,
     "plothost: the plot output {cfg} would replace the configuration {cfg}\n"},
    {"ConfigurationAsPreview", "-o OUT/o.prn --preview {cfg}", nullptr,
     "plothost: the preview {cfg} would replace the configuration {cfg}\n"},
    {"ConfigurationThroughALink", "-o cfg.lnk",
     [](const std::string&) { fs::create_symlink("plothost.cfg", "cfg.lnk"); },
     "plothost: the plot output cfg.lnk would replace the configuration {cfg}\n"},
    {"PrinterListSet", "-o {list}", [](const std::string& list) { win32::set_printer_list(list); },
     "plothost: the plot output {list} would replace the printer list {list}\n"},
    {"PrinterListOfTheEnvironment", "-o printers.ini",
     [](const std::string& list) { setenv("VELKO_PRINTER_LIST", list.c_str(), 1); },
     "plothost: the plot output printers.ini would replace the printer list {list}\n"},
    {"DriverModule", "-o {drv}/{mod}.hdi", nullptr,
     "plothost: the plot output {drv}/{mod}.hdi would replace the driver module {drv}/{mod}.hdi\n"},
    {"ResourceModule", "-o OUT/o.prn --preview {drv}/en-US/{mod}Res.dll", nullptr,
     "plothost: the preview {drv}/en-US/{mod}Res.dll would replace the driver's resource module "
     "{drv}/en-US/{mod}Res.dll\n"},
    {"PrinterCommandModule", "-o {drv}/X_RMOD01.DLL", nullptr,
     "plothost: the plot output {drv}/X_RMOD01.DLL would replace the printer-command module {drv}/X_RMOD01.DLL\n"},
    {"LibraryOfTheProgram", "-o OUT/o.prn --preview {drv}/../libwin32.so", nullptr,
     "plothost: the preview {drv}/../libwin32.so would replace the file {bin}/libwin32.so that plothost has "
     "loaded\n"},
    {"DescriptionFile", "{drv}/en-US/{mod}.DRC", nullptr,
     "plothost: the plot output {drv}/en-US/{mod}.DRC would replace the driver description file "
     "{drv}/en-US/{mod}.DRC\n"},
    {"SpoolOnTheOutput", "-o velko.cpy --copies 2", nullptr,
     "plothost: the copies spool file velko.cpy would replace the plot output velko.cpy\n"},
    {"SpoolOnAPreview", "-o OUT/o.prn --preview velko.cpy --copies 2", nullptr,
     "plothost: the copies spool file velko.cpy would replace the preview of copy 1 (velko.cpy)\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, OutputOnAFileTheCommandReads, ::testing::ValuesIn(kReadFileCases),
                         [](const ::testing::TestParamInfo<ReadFileCase>& info) {
                             return std::string(info.param.name);
                         });

// The drawing itself in the spool's place: it is read, then would be
// emptied by the spool.
TEST_F(PlotOutput, SpoolOnTheDrawingIsRefused)
{
    const std::string drawing = "color 0 0 0\nrect 10 10 20 20\n";
    file("velko.cpy", drawing);
    std::string said;
    EXPECT_EQ(run_said({"plot", "velko.cpy", "-o", m_out + "/o.prn", "--copies", "2"}, said), 1);
    EXPECT_EQ(said, "plothost: the copies spool file velko.cpy would replace the drawing velko.cpy\n");
    EXPECT_EQ(contents(m_root + "/velko.cpy"), drawing);
    EXPECT_TRUE(entries(m_out).empty());
}

// The spool is the driver's only with copies to the device: one copy, or a
// plot file, may be named velko.cpy.
TEST_F(PlotOutput, SpoolNameIsFreeWithoutCopies)
{
    EXPECT_EQ(run({"plot", m_drawing, "-o", "velko.cpy"}), 0);
    EXPECT_EQ(decoded(m_root + "/velko.cpy").size(), 1u);
    EXPECT_EQ(run({"plot", m_drawing, "velko.cpy", "--preview", m_out + "/p.png"}), 0);
    EXPECT_EQ(decoded(m_root + "/velko.cpy").size(), 1u);
}

// An output that can be neither replaced nor written in place (a socket)
// is refused before anything is drawn, in plain words, whichever output it
// is.
class SocketOutputs : public PlotOutput, public ::testing::WithParamInterface<const char*> {};

TEST_P(SocketOutputs, AreRefusedBeforeThePlot)
{
    const std::string socket_path = m_out + "/sock";
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socket_path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    g_writes = 0;
    safeio::testing::set_write_observer([](long long) { ++g_writes; });
    std::string said;
    EXPECT_EQ(run_said(plot_with(GetParam()), said), 1);
    ::close(listener);
    EXPECT_EQ(said, "plothost: " + socket_path +
                        ": cannot be written: it is a socket; an output is a file, a pipe, a terminal or a device\n");
    EXPECT_EQ(g_writes, 0);
    EXPECT_EQ(entries(m_out), std::vector<std::string>{"sock"});
}

INSTANTIATE_TEST_SUITE_P(Cases, SocketOutputs,
                         ::testing::Values("-o OUT/sock", "OUT/sock", "-o OUT/o.prn --preview OUT/sock"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             const std::string args = info.param;
                             return std::string(args[0] == 'O' ? "PlotFile" : args.size() > 12 ? "Preview" : "DashO");
                         });

// Printer data written in place (a pipe, a device) cannot be read back:
// the preview reads a copy of its own, made as the data goes out and
// removed afterwards.
struct InPlaceCase {
    const char* name;
    const char* args;  // after the drawing; FIFO is a pipe with a reader
};

class PreviewOfDataInPlace : public PlotOutput, public ::testing::WithParamInterface<InPlaceCase> {};

TEST_P(PreviewOfDataInPlace, IsMade)
{
    std::string args = GetParam().args;
    const std::string fifo = m_out + "/fifo";
    std::string piped;
    std::thread reader;
    const bool to_pipe = args.find("FIFO") != std::string::npos;
    if (to_pipe) {
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        args.replace(args.find("FIFO"), 4, fifo);
        reader = std::thread([&piped, fifo] { piped = contents(fifo); });
    }
    const std::string png = m_out + "/p.png";
    std::string said;
    const int rc = run_said(plot_with(args + " --preview " + png), said);
    if (reader.joinable())
        reader.join();
    EXPECT_EQ(rc, 0) << said;
    EXPECT_EQ(contents(png).substr(0, 4), "\x89PNG") << said;
    if (to_pipe) {
        std::vector<prndecode::Job> jobs;
        prndecode::DecodeError error;
        EXPECT_TRUE(prndecode::decode(reinterpret_cast<const std::uint8_t*>(piped.data()), piped.size(), jobs, error));
        EXPECT_EQ(jobs.size(), 1u);
    }
    EXPECT_TRUE(entries(m_tmp).empty()) << ::testing::PrintToString(entries(m_tmp));
}

const InPlaceCase kInPlaceCases[] = {
    {"DashOToADevice", "-o /dev/null"},
    {"PlotFileToADevice", "/dev/null"},
    {"DashOToAPipe", "-o FIFO"},
};

INSTANTIATE_TEST_SUITE_P(Cases, PreviewOfDataInPlace, ::testing::ValuesIn(kInPlaceCases),
                         [](const ::testing::TestParamInfo<InPlaceCase>& info) {
                             return std::string(info.param.name);
                         });

// A preview picture that cannot be written is said, and the plot fails;
// it is never reported as written.
TEST_F(PlotOutput, PreviewOnAFullDeviceFails)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    for (const char* output : {"", "-o OUT/o.prn"}) {
        ::testing::internal::CaptureStdout();
        std::string said;
        const int rc = run_said(plot_with(std::string(output) + " --preview /dev/full"), said);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(rc, 1) << output;
        EXPECT_NE(said.find("/dev/full"), std::string::npos) << said;
        EXPECT_EQ(out.find("written to"), std::string::npos) << out;
    }
}

// The bound of the copies is one number: what the plot takes, what
// prndecode takes, and what the usage and the README say, which cannot take
// it from the code ("1 to N" is said of nothing else in either).
TEST(CopiesBound, IsSaidAlikeEverywhere)
{
    const std::string bound = "1 to " + std::to_string(prndecode::kMaxCopies);
    const auto ranges = [](const std::string& text) {
        std::vector<std::string> found;
        const std::regex range("1 to [0-9]+");
        for (std::sregex_iterator it(text.begin(), text.end(), range), end; it != end; ++it)
            found.push_back(it->str());
        return found;
    };
    std::ifstream in(VELKO_README);
    const std::string readme{std::istreambuf_iterator<char>(in), {}};
    const std::vector<std::string> in_readme = ranges(readme);
    EXPECT_FALSE(in_readme.empty());
    for (const std::string& said : in_readme)
        EXPECT_EQ(said, bound) << "README.md";
    const test_support::Program_Result help =
        test_support::run_program(PLOTHOST_LAUNCHER, PLOTHOST_PROGRAM, {"--help"});
    const std::vector<std::string> in_usage = ranges(help.out);
    EXPECT_FALSE(in_usage.empty()) << help.out;
    for (const std::string& said : in_usage)
        EXPECT_EQ(said, bound) << help.out;
}

}  // namespace
