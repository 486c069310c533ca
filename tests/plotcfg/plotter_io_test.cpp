// The host's plotter output object and progress object.
#include <plotcfg.h>
#include <plotcfg_testing.h>
#include <win32_host.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// The returned definition is used after acad and box have gone out of scope.
HT_Std_Plotter_Definition definition_with_plot_file(const std::wstring& name)
{
    HT_Std_Plotter_Definition def{HT_Smart_Pointer<HT_Error_Handler>()};
    HT_AutoCAD_Shoebox acad;
    acad.set_plot_file_name(name.c_str());
    HT_Shoebox box;
    box.set_autocad_shoebox(&acad);
    def.set_shoebox(&box);
    return def;
}

// With no definition, the plot goes to memory. A write before open returns 0, and last_plotter_io
// follows the live object until it is destroyed.
TEST(PlotterIO, WithoutAPlotFileWritesToMemory)
{
    HT_Std_Plotter_Class_Factory factory;
    std::unique_ptr<HT_Plotter_IO> io(factory.HD_Create_Plotter_IO(nullptr));
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(plotcfg::last_plotter_io(), io.get());
    EXPECT_EQ(io->write("x", 1), 0u);  // not open
    ASSERT_TRUE(io->open());
    io->set_output_mode(0);
    EXPECT_EQ(io->write("abc", 3), 3u);
    io->close();
    EXPECT_EQ(std::string(io->memory().begin(), io->memory().end()), "abc");
    EXPECT_EQ(io->output_mode(), 0);
    io.reset();
    EXPECT_EQ(plotcfg::last_plotter_io(), nullptr);
}

// Trace with a limit of 5: "abcd" takes 4 bytes, "efgh" only the 1 byte left, and "ijkl" none.
TEST(PlotterIO, ShortWriteAfterTheLimit)
{
    HT_Plotter_IO io(nullptr);
    io.set_write_limit(5);
    ASSERT_TRUE(io.open());
    EXPECT_EQ(io.write("abcd", 4), 4u);
    EXPECT_EQ(io.write("efgh", 4), 1u);
    EXPECT_EQ(io.write("ijkl", 4), 0u);
    EXPECT_EQ(io.memory().size(), 5u);
}

namespace fs = std::filesystem;

// Reads the whole file as bytes. A missing file gives an empty string.
std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A folder of its own for each test, holding an old plot file.
class PlotFile : public ::testing::Test {
protected:
    // mkdtemp replaces the XXXXXX in place, which is why the template is a mutable string. Every
    // test starts with a target that holds "old".
    void SetUp() override
    {
        std::string templ = (fs::temp_directory_path() / "velko-plot-file-XXXXXX").string();
        ASSERT_NE(mkdtemp(&templ[0]), nullptr);
        m_folder = templ;
        m_target = m_folder / "plot.prn";
        std::ofstream(m_target, std::ios::binary) << "old";
    }
    // The failure switches and the sink are process-wide, so they are reset before the folder is
    // removed.
    void TearDown() override
    {
        plotcfg::clear_failures();
        plotcfg::set_plot_sink(nullptr);
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    // Sorted so that the comparisons do not depend on the order in which the directory is listed.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path m_folder, m_target;
};

TEST_F(PlotFile, NamedByTheShoebox)
{
    const fs::path file = m_folder / "named.plt";
    // The shoebox takes the Windows form of the path. A name on a drive that does not exist makes
    // open fail.
    auto def = definition_with_plot_file(win32::windows_path(file.string()));
    HT_Plotter_IO io(nullptr);
    io.set_plotter_definition(&def);
    HT_Document_Info info;
    info.document_name = L"C:\\a\\b.dwg";
    io.start_document(&info);
    EXPECT_EQ(io.document_name().str(), L"C:\\a\\b.dwg");
    ASSERT_TRUE(io.open());
    EXPECT_EQ(io.write("plot", 4), 4u);
    io.close();
    EXPECT_EQ(contents(file), "plot");
    EXPECT_TRUE(io.memory().empty());

    auto bad = definition_with_plot_file(L"Q:\\no\\such.plt");
    io.set_plotter_definition(&bad);
    EXPECT_FALSE(io.open());
}

TEST_F(PlotFile, OldFileStaysUntilTheCommit)
{
    HT_Plot_File file;
    // The test expects the new bytes to go to a second file beside the target until commit
    // replaces the target.
    ASSERT_TRUE(file.open(m_target.string())) << file.error();
    EXPECT_EQ(file.write("new plot", 8), 8u);
    ASSERT_TRUE(file.close());
    EXPECT_EQ(contents(m_target), "old");
    EXPECT_EQ(entries().size(), 2u);  // the old file and the new one beside it
    ASSERT_TRUE(file.commit()) << file.error();
    EXPECT_EQ(contents(m_target), "new plot");
    EXPECT_EQ(entries(), std::vector<std::string>{"plot.prn"});
}

TEST_F(PlotFile, KeepsTheModeOfTheOldFile)
{
    ASSERT_EQ(chmod(m_target.c_str(), 0640), 0);
    HT_Plot_File file;
    ASSERT_TRUE(file.open(m_target.string()));
    ASSERT_TRUE(file.commit());
    struct stat info;
    ASSERT_EQ(stat(m_target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A file the user may not write is not replaced behind its mode's back.
TEST_F(PlotFile, ReadOnlyFileIsNotReplaced)
{
    // The superuser may write the file despite mode 0444, so the refusal cannot be seen.
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser may write any file";
    ASSERT_EQ(chmod(m_target.c_str(), 0444), 0);
    HT_Plot_File file;
    EXPECT_FALSE(file.open(m_target.string()));
    // The error names the resolved path, followed by the system's text for the failure.
    EXPECT_EQ(file.error(), fs::canonical(m_target).string() + ": cannot be written: " + std::strerror(EACCES));
    EXPECT_EQ(contents(m_target), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"plot.prn"});
}

TEST_F(PlotFile, LinkIsFollowedAndStays)
{
    const fs::path link = m_folder / "link.prn";
    // Commit replaces the file the link points to and leaves the link itself in place.
    fs::create_symlink(m_target, link);
    HT_Plot_File file;
    ASSERT_TRUE(file.open(link.string()));
    file.write("new", 3);
    ASSERT_TRUE(file.commit());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(contents(m_target), "new");
}

// A device is written in place: never renamed over, never given a
// temporary file beside it.
TEST_F(PlotFile, DeviceIsWrittenInPlace)
{
    HT_Plot_File file;
    ASSERT_TRUE(file.open("/dev/null"));
    // For a device, the path written is the one given, with no temporary beside it.
    EXPECT_EQ(file.written_path(), "/dev/null");
    EXPECT_EQ(file.write("plot", 4), 4u);
    EXPECT_TRUE(file.commit());
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(PlotFile, FullDeviceFailsTheWrite)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    HT_Plot_File file;
    ASSERT_TRUE(file.open("/dev/full"));
    // /dev/full refuses every write with ENOSPC. The write reports 0 bytes, and commit then
    // refuses.
    EXPECT_EQ(file.write("plot", 4), 0u);
    EXPECT_TRUE(file.failed());
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.error(), std::string("/dev/full: cannot be written: ") + std::strerror(ENOSPC));
}

TEST_F(PlotFile, FolderOrMissingFolderCannotBeOpened)
{
    HT_Plot_File file;
    EXPECT_FALSE(file.open(m_folder.string()));
    EXPECT_EQ(file.error(), m_folder.string() + ": is a folder");
    // A missing parent folder fails with ENOENT, and nothing is created in the test's folder.
    EXPECT_FALSE(file.open((m_folder / "no" / "plot.prn").string()));
    EXPECT_EQ(file.error(), (m_folder / "no" / "plot.prn").string() + ": cannot be written: " + std::strerror(ENOENT));
    EXPECT_EQ(entries(), std::vector<std::string>{"plot.prn"});
}

// check() finds before a plot what open() would refuse after it, in the
// same words, and makes nothing.
struct CheckCase {
    const char* name;
    const char* path;  // under the test's folder, or absolute
    bool usable;
};

class PlotFileChecks : public PlotFile, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(PlotFileChecks, AgreeWithOpen)
{
    const std::string given = GetParam().path;
    // Relative paths are joined to the folder; an empty or absolute path is used as given.
    const std::string path = given.empty() || given[0] == '/' ? given : (m_folder / given).string();
    // Check must leave the error string alone when it succeeds; "untouched" shows that it did.
    std::string error = "untouched";
    EXPECT_EQ(HT_Plot_File::check(path, error), GetParam().usable) << error;
    EXPECT_EQ(entries(), std::vector<std::string>{"plot.prn"});
    HT_Plot_File file;
    EXPECT_EQ(file.open(path), GetParam().usable);
    EXPECT_EQ(error, GetParam().usable ? "untouched" : file.error());
}

// "." is the test's folder itself; "plot.prn/plot.prn" uses a file as a folder.
const CheckCase kCheckCases[] = {
    {"OldFile", "plot.prn", true},
    {"NewFile", "new.prn", true},
    {"Device", "/dev/null", true},
    {"Folder", ".", false},
    {"MissingFolder", "no/plot.prn", false},
    {"FileAsFolder", "plot.prn/plot.prn", false},
    {"NoName", "", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, PlotFileChecks, ::testing::ValuesIn(kCheckCases),
                         [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

struct PlotFileFault {
    const char* name;
    void (*inject)();
    // The text that sits between the path and the system's message in the error.
    const char* what;  // what the error says of the file, before the system's text
    int error;
};

class PlotFileFaults : public PlotFile, public ::testing::WithParamInterface<PlotFileFault> {};

// Whatever fails, the commit refuses, the old file stays and no temporary
// file is left.
TEST_P(PlotFileFaults, LeaveTheOldFile)
{
    // The switch is set before open so that it covers every step from the first write to the
    // rename.
    GetParam().inject();
    HT_Plot_File file;
    ASSERT_TRUE(file.open(m_target.string()));
    // Two writes make the "Full" case fail: with a limit of 10, the first 8 bytes fit and the next
    // 4 do not.
    file.write("new plot", 8);
    file.write("more", 4);
    EXPECT_FALSE(file.commit());
    EXPECT_TRUE(file.failed());
    EXPECT_EQ(file.error(),
              fs::canonical(m_target).string() + ": " + GetParam().what + ": " + std::strerror(GetParam().error));
    EXPECT_EQ(contents(m_target), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"plot.prn"});
}

const PlotFileFault kPlotFileFaults[] = {
    {"Write", [] { plotcfg::fail_plot_file_writes(1); }, "cannot be written", ENOSPC},
    {"Full", [] { plotcfg::set_plot_file_write_limit(10); }, "cannot be written", ENOSPC},
    {"Flush", [] { plotcfg::fail_plot_file_closes(1); }, "cannot be flushed", EIO},
    {"Rename", [] { plotcfg::fail_plot_file_renames(1); }, "cannot be put in place", EIO},
};

INSTANTIATE_TEST_SUITE_P(Cases, PlotFileFaults, ::testing::ValuesIn(kPlotFileFaults),
                         [](const ::testing::TestParamInfo<PlotFileFault>& info) {
                             return std::string(info.param.name);
                         });

// Destroying the file without a commit keeps "old" and leaves no temporary behind.
TEST_F(PlotFile, DroppedWithoutACommit)
{
    {
        HT_Plot_File file;
        ASSERT_TRUE(file.open(m_target.string()));
        file.write("new", 3);
    }
    EXPECT_EQ(contents(m_target), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"plot.prn"});
}

// The output object's own plot file: a close that fails is the plot's
// short write, reported to the shoebox's progress object.
TEST_F(PlotFile, FailedCloseOfTheOutputIsAShortWrite)
{
    // Trace: the 8 bytes are written, then the close fails. That failure is counted as a short
    // write: the progress object receives status 2 and the target keeps "old".
    auto def = definition_with_plot_file(win32::windows_path(m_target.string()));
    HT_Counting_Progress progress;
    def.get_shoebox()->get_autocad_shoebox()->set_progress(&progress);
    HT_Plotter_IO io(nullptr);
    io.set_plotter_definition(&def);
    ASSERT_TRUE(io.open());
    EXPECT_EQ(io.write("new plot", 8), 8u);
    plotcfg::fail_plot_file_closes(1);
    io.close();
    EXPECT_TRUE(io.failed());
    EXPECT_EQ(progress.statuses(), std::vector<int>{2});
    EXPECT_EQ(contents(m_target), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"plot.prn"});
}

TEST_F(PlotFile, ShortWriteOfTheOutputKeepsTheOldFile)
{
    auto def = definition_with_plot_file(win32::windows_path(m_target.string()));
    HT_Plotter_IO io(nullptr);
    io.set_plotter_definition(&def);
    // With a limit of 4, the plot is cut short, so the close does not replace the target.
    io.set_write_limit(4);
    ASSERT_TRUE(io.open());
    EXPECT_EQ(io.write("new plot", 8), 4u);
    io.close();
    EXPECT_TRUE(io.failed());
    EXPECT_EQ(contents(m_target), "old");
}

// A sink the host installed takes every plot, named or not.
class RecordingSink : public HT_Plot_Sink {
public:
    bool open(const HT_String& plot_file) override
    {
        log += L"open(" + plot_file.str() + L")";
        return true;
    }
    DWORD write(const void* data, DWORD length) override
    {
        // Widens each byte to one wide character, so the log shows the plot's ASCII bytes as
        // written.
        log += L"write(" + std::wstring(static_cast<const char*>(data), static_cast<const char*>(data) + length) + L")";
        return length;
    }
    void close() override { log += L"close"; }
    std::wstring log;
};

TEST_F(PlotFile, HostSinkTakesThePlot)
{
    RecordingSink sink;
    plotcfg::set_plot_sink(&sink);
    // The named drive does not exist; the sink still takes the plot, and nothing is written to the
    // test's folder.
    auto def = definition_with_plot_file(L"Z:\\x\\plot.prn");
    HT_Plotter_IO io(nullptr);
    io.set_plotter_definition(&def);
    ASSERT_TRUE(io.open());
    EXPECT_EQ(io.write("ab", 2), 2u);
    io.close();
    EXPECT_EQ(sink.log, L"open(Z:\\x\\plot.prn)write(ab)close");
    EXPECT_TRUE(io.memory().empty());
    EXPECT_EQ(entries(), std::vector<std::string>{"plot.prn"});
}

TEST(PlotProgress, CancelsFromTheNthQueryOn)
{
    // Trace with 3: the first two queries return 0, and the third and every later one return 1. A
    // progress object made without a count never cancels.
    HT_Counting_Progress p(3);
    EXPECT_EQ(p.abort_query(0), 0);
    EXPECT_EQ(p.abort_query(0), 0);
    EXPECT_EQ(p.abort_query(0), 1);
    EXPECT_EQ(p.abort_query(0), 1);
    p.report_status(2);
    EXPECT_EQ(p.statuses(), std::vector<int>{2});
    HT_Counting_Progress never;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(never.abort_query(0), 0);
}

// A failed check must not leave the switches on for the tests after it.
class ModelClones : public ::testing::Test {
protected:
    void TearDown() override { plotcfg::clear_failures(); }
};

// Each named clone fails while its switch is on. Once the switches are cleared, clones succeed
// again.
TEST_F(ModelClones, FailureSwitchesMakeCopiesFail)
{
    HT_Meta_Capabilities meta;
    HT_Std_Plotter_Capabilities caps;
    plotcfg::fail_creator("HT_Meta_Capabilities::clone");
    plotcfg::fail_creator("HT_Plotter_Capabilities::clone");
    EXPECT_EQ(meta.clone(), nullptr);
    EXPECT_EQ(caps.clone(), nullptr);
    plotcfg::clear_failures();
    std::unique_ptr<HT_Meta_Capabilities> copy(meta.clone());
    EXPECT_NE(copy, nullptr);
}

}
