// What plothost says when a plot cannot be made whole: a page image too
// large for memory in the driver's words for the user, and further copies
// that cannot be made (their spool file held by another job, or a link
// planted under its name) in the one sentence that says so, with the first
// copy kept and no link followed.
#include "commands.h"
#include "config_store.h"
#include "held_file.h"
#include "plothost_run.h"

#include <prndecode.h>

#include <atil_testing.h>
#include <hcreg.h>
#include <win32_host.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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
        return std::string(std::istreambuf_iterator<char>(in), {});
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

// Another job holds the spool file: one copy, and the sentence alone.
TEST_F(PlotMessages, BusySpoolFileIsSaidAsTheCopiesThatCannotBeMade)
{
    Held_File other(win32::windows_path((m_root / "velko.cpy").string()), "other job");
    ASSERT_TRUE(other.held());
    std::string said;
    EXPECT_EQ(run_said({"plot", m_drawing, "-o", m_out, "--copies", "2"}, said), 1);
    EXPECT_EQ(said, kNoFurtherCopies);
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
    EXPECT_EQ(said, kNoFurtherCopies);
    EXPECT_EQ(contents(m_root / "victim.txt"), "victim");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(m_root / "velko.cpy")));
    EXPECT_EQ(copies(m_out), 1u);
}

}  // namespace
