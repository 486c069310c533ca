// What plothost says when a plot cannot be made whole: a page image too
// large for memory in the driver's words for the user, and further copies
// that cannot be made (their spool file held by another job, a link
// planted under its name, a folder or a disk that takes no more) in the
// driver's sentence and a line naming the spool file, its folder, why and
// what to do, with the first copy kept and no link followed; and where the
// printer data went, named as given.
#include "commands.h"
#include "config_store.h"
#include "held_file.h"
#include "plothost_run.h"

#include <prndecode.h>

#include <atil_testing.h>
#include <hcreg.h>
#include <plotcfg.h>
#include <plotcfg_testing.h>
#include <safeio.h>
#include <win32_host.h>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char kNoFurtherCopies[] = "plothost: The further copies could not be made.\n";

class PlotMessages : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.make("messages", true));
        m_root = m_folder.root();
        m_config = (m_root / "plothost.cfg").string();
        m_folder.enter();  // the copies spool lands here
        // True colour at 300 dpi on the configuration's A4 portrait roll paper.
        ASSERT_EQ(run({"set", "res_color_mem.entry", "1"}), 0);
        ASSERT_EQ(run({"set", "res_color_mem.resolution", "0"}), 0);
        m_drawing = (m_root / "mark.drw").string();
        std::ofstream(m_drawing) << "color 0 0 0\nrect 10 10 20 20\n";
        m_out = (m_root / "out.prn").string();
    }
    void TearDown() override
    {
        Atil::testing::clear_faults();
        plotcfg::clear_failures();
        safeio::testing::clear();
        win32::clear_file_faults();
        m_folder.remove();
    }

    int run(const std::vector<std::string>& args) { return run_plothost(m_config, args); }
    // The same, with what it said on stderr.
    int run_said(const std::vector<std::string>& args, std::string& said)
    {
        return run_plothost_said(m_config, args, said);
    }
    static std::string contents(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The copies in the printer data of `path`.
    static std::size_t copies(const std::string& path)
    {
        const std::string data = contents(path);
        std::vector<prndecode::Job> jobs;
        prndecode::DecodeError error;
        EXPECT_TRUE(prndecode::decode(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), jobs, error))
            << error.message;
        return jobs.size();
    }

    Host_Test_Folder m_folder;
    fs::path m_root;
    std::string m_config, m_drawing, m_out;
};

// The printable area of A4 portrait roll paper, 2.963 to 207.037 by 2.963 to
// 294.037 mm, is at 300 dpi 35 to 2445 by 35 to 3473 dots: 2410 x 3438 dots
// less the last, which the page image widens by 10 columns and 1 row, 2420 x
// 3439 pixels of 4 bytes, 33 289 520 bytes.
TEST_F(PlotMessages, PageWithoutMemoryIsSaidInWordsForTheUser)
{
    Atil::testing::fail_next_strip_allocation();
    std::string said;
    EXPECT_EQ(run_said({"plot", m_drawing, "-o", m_out}, said), 1);
    EXPECT_EQ(said,
              "plothost: The page image of 2420 x 3439 pixels needs 33.3 MB of memory and did not fit. Choose "
              "a lower resolution, the palette or 1-bit colour system, or a smaller paper.\n");
    EXPECT_FALSE(fs::exists(m_out));
}

// The further copies cannot be made: the first copy is kept, the driver's
// sentence is said, then a line that names the spool file, its folder and
// why, and what to do.
struct SpoolCase {
    const char* name;
    void (*prepare)(const fs::path& folder);
    const char* why;  // in the line after the driver's sentence
};

class SpoolFailures : public PlotMessages, public ::testing::WithParamInterface<SpoolCase> {};

TEST_P(SpoolFailures, AreSaidWithTheFileAndTheReason)
{
    if (GetParam().prepare)
        GetParam().prepare(m_root);
    std::string said;
    EXPECT_EQ(run_said({"plot", m_drawing, "-o", m_out, "--copies", "2"}, said), 1);
    ASSERT_EQ(said.substr(0, std::strlen(kNoFurtherCopies)), kNoFurtherCopies) << said;
    const std::string line = said.substr(std::strlen(kNoFurtherCopies));
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << said;
    EXPECT_NE(line.find("velko.cpy in " + fs::current_path().string() + ", which "), std::string::npos) << said;
    EXPECT_NE(line.find(GetParam().why), std::string::npos) << said;
    EXPECT_EQ(copies(m_out), 1u);
}

const SpoolCase kSpoolCases[] = {
    {"FolderTakesNoFile", [](const fs::path&) { win32::fail_file_creates(1); }, "cannot be written"},
    {"LinkUnderItsName",
     [](const fs::path& folder) {
         std::ofstream(folder / "victim.txt", std::ios::binary) << "victim";
         fs::create_symlink("victim.txt", folder / "velko.cpy");
     },
     "cannot be written"},
    {"DiskFull", [](const fs::path&) { win32::set_file_write_limit(1000); }, "the disk is full"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SpoolFailures, ::testing::ValuesIn(kSpoolCases),
                         [](const ::testing::TestParamInfo<SpoolCase>& info) { return std::string(info.param.name); });

// Another job holds the spool file: one copy, the other job's file as it
// was, and the reason is that job.
TEST_F(PlotMessages, BusySpoolFileIsSaidAsTheCopiesThatCannotBeMade)
{
    Held_File other(win32::windows_path((m_root / "velko.cpy").string()), "other job");
    ASSERT_TRUE(other.held());
    std::string said;
    EXPECT_EQ(run_said({"plot", m_drawing, "-o", m_out, "--copies", "2"}, said), 1);
    EXPECT_EQ(said.substr(0, std::strlen(kNoFurtherCopies)), kNoFurtherCopies) << said;
    EXPECT_NE(said.find("velko.cpy in " + fs::current_path().string() + ", which is in use by another plot"),
              std::string::npos)
        << said;
    EXPECT_EQ(copies(m_out), 1u);
    EXPECT_EQ(contents(m_root / "velko.cpy"), "other job");
    EXPECT_TRUE(other.release());
}

// A link planted under the spool file's name: its target keeps what it
// held, the first copy is kept, and the further copies are not made.
TEST_F(PlotMessages, SpoolLinkIsNeverFollowed)
{
    std::ofstream(m_root / "victim.txt", std::ios::binary) << "victim";
    fs::create_symlink("victim.txt", m_root / "velko.cpy");
    std::string said;
    EXPECT_EQ(run_said({"plot", m_drawing, "--copies", "2", "-o", m_out}, said), 1);
    EXPECT_EQ(said.substr(0, std::strlen(kNoFurtherCopies)), kNoFurtherCopies) << said;
    EXPECT_EQ(contents(m_root / "victim.txt"), "victim");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(m_root / "velko.cpy")));
    EXPECT_EQ(copies(m_out), 1u);
}

// The "plotted" line names the page the printer gets, which is the page its
// preview shows, on every paper source and at both resolutions.
struct PageCase {
    const char* name;
    const char* resolution;  // 0: 300 dpi, 1: 600 dpi
    const char* source;      // P2 is borderless
};

class PlottedPage : public PlotMessages, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PlottedPage, IsThePagePreviewed)
{
    // Monochrome: a small page image at any size.
    ASSERT_EQ(run({"set", "res_color_mem.entry", "2"}), 0);
    ASSERT_EQ(run({"set", "res_color_mem.resolution", GetParam().resolution}), 0);
    ASSERT_EQ(run({"set", "media.source", GetParam().source}), 0);
    const std::string png = (m_root / "mark.png").string();
    ::testing::internal::CaptureStdout();
    const int rc = run({"plot", m_drawing, "-o", m_out, "--preview", png});
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(rc, 0) << out;
    const std::string said = " on a page of ";
    const std::size_t at = out.find(said);
    ASSERT_NE(at, std::string::npos) << out;
    unsigned long width = 0, rows = 0;
    char x = 0;
    std::istringstream figures(out.substr(at + said.size()));
    ASSERT_TRUE(figures >> width >> x >> rows) << out;
    // The picture's sizes, big-endian in its header.
    const std::string picture = contents(png);
    ASSERT_GT(picture.size(), 24u);
    auto be32 = [&picture](std::size_t from) {
        unsigned long v = 0;
        for (std::size_t k = 0; k < 4; ++k)
            v = v << 8 | static_cast<unsigned char>(picture[from + k]);
        return v;
    };
    EXPECT_EQ(width, be32(16)) << out;
    EXPECT_EQ(rows, be32(20)) << out;
}

const PageCase kPageCases[] = {
    {"RollPaperAt300Dpi", "0", "P0"},
    {"BorderlessAt300Dpi", "0", "P2"},
    {"SaveRollPaperAt600Dpi", "1", "P1"},
    {"BorderlessAt600Dpi", "1", "P2"},
};

INSTANTIATE_TEST_SUITE_P(Cases, PlottedPage, ::testing::ValuesIn(kPageCases),
                         [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

// What the plot says it did with the printer data: where it went, or that
// it was kept nowhere and how to keep it.
struct KeptCase {
    const char* name;
    bool dash_o;
    bool preview;
};

class PrinterDataKept : public PlotMessages, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(PrinterDataKept, IsSaid)
{
    ASSERT_EQ(run({"set", "res_color_mem.entry", "2"}), 0);
    std::vector<std::string> args{"plot", m_drawing};
    if (GetParam().dash_o)
        args.insert(args.end(), {"-o", m_out});
    if (GetParam().preview)
        args.insert(args.end(), {"--preview", (m_root / "mark.png").string()});
    ::testing::internal::CaptureStdout();
    const int rc = run(args);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(rc, 0) << out;
    const std::string plotted = out.substr(0, out.find('\n') + 1);
    const std::string not_kept = "; the printer data was not kept (-o FILE keeps it)\n";
    if (GetParam().dash_o) {
        EXPECT_EQ(plotted.find("not kept"), std::string::npos) << out;
        EXPECT_NE(out.find(" bytes of printer data to " + m_out + "\n"), std::string::npos) << out;
    } else {
        ASSERT_GT(plotted.size(), not_kept.size()) << out;
        EXPECT_EQ(plotted.substr(plotted.size() - not_kept.size()), not_kept) << out;
        EXPECT_EQ(out.find("printer data to "), std::string::npos) << out;
    }
}

const KeptCase kKeptCases[] = {
    {"Nowhere", false, false},
    {"ForThePreviewAlone", false, true},
    {"DashO", true, false},
    {"DashOAndPreview", true, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, PrinterDataKept, ::testing::ValuesIn(kKeptCases),
                         [](const ::testing::TestParamInfo<KeptCase>& info) { return std::string(info.param.name); });

// The kept printer data is named as the user gave the name, whether the
// file was there before, is new or is reached through a link.
struct NamedCase {
    const char* name;
    const char* output;  // in the test's folder
    void (*prepare)(const fs::path& folder);
};

class OutputNamed : public PlotMessages, public ::testing::WithParamInterface<NamedCase> {};

TEST_P(OutputNamed, AsGiven)
{
    if (GetParam().prepare)
        GetParam().prepare(m_root);
    ::testing::internal::CaptureStdout();
    const int rc = run({"plot", m_drawing, "-o", GetParam().output});
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(rc, 0) << out;
    const std::string wrote = " bytes of printer data to " + std::string(GetParam().output) + "\n";
    ASSERT_GE(out.size(), wrote.size()) << out;
    EXPECT_EQ(out.substr(out.size() - wrote.size()), wrote) << out;
}

const NamedCase kNamedCases[] = {
    {"NewFile", "new.prn", nullptr},
    {"OldFile", "old.prn", [](const fs::path& folder) { std::ofstream(folder / "old.prn") << "old"; }},
    {"ThroughALink", "link.prn", [](const fs::path& folder) { fs::create_symlink("target.prn", folder / "link.prn"); }},
    {"ThroughDotSlash", "./new.prn", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, OutputNamed, ::testing::ValuesIn(kNamedCases),
                         [](const ::testing::TestParamInfo<NamedCase>& info) { return std::string(info.param.name); });

// Printer data that cannot be decoded is said with where in the data the
// fault lies, as prndecode says it. The data is spoilt in its file while
// the plot writes it: its first block loses its tag.
std::string g_plot_temporary;

TEST_F(PlotMessages, PreviewOfBadDataSaysTheOffset)
{
    g_plot_temporary.clear();
    safeio::testing::set_temporary_observer([](const char* name) { g_plot_temporary = name; });
    safeio::testing::set_write_observer([](long long bytes) {
        if (bytes < 8 || g_plot_temporary.empty())
            return;
        // The first block's length spoiled: longer than any block.
        const int fd = ::open(g_plot_temporary.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0 || pwrite(fd, "\xFF\xFF\xFF\xFF", 4, 4) != 4)
            ADD_FAILURE() << "cannot spoil " << g_plot_temporary;
        if (fd >= 0)
            ::close(fd);
        g_plot_temporary.clear();
    });
    std::string said;
    EXPECT_EQ(run_said({"plot", m_drawing, "-o", m_out, "--preview", (m_root / "mark.png").string()}, said), 1);
    const std::string expected = "plothost: the printer data cannot be previewed: offset 0: ";
    EXPECT_EQ(said.substr(0, expected.size()), expected) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_FALSE(fs::exists(m_root / "mark.png"));
}

}  // namespace
