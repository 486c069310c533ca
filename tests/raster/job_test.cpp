// The end of a picture through the real printer-command module: the bands
// it receives, the records it decodes, what reaches the output, and the
// failures it reports. The output is decoded with prndecode.
#include "device_fixture.h"
#include "held_file.h"

#include <prndecode.h>

#include <atil_testing.h>
#include <driver_messages.h>
#include <ht_exception.h>
#include <win32_host.h>
#include <win32_windows.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class Job : public DeviceFixture {
protected:
    void TearDown() override
    {
        unsetenv("XRMOD_FAIL");
        DeviceFixture::TearDown();
    }

    // A 32-bit page of `width` x `rows` dots, begun, with this device as
    // the output device.
    void page(int width, int rows, const wchar_t* source = L"P0", int color_system = 1, int copies = 1)
    {
        HostSetup s;
        s.copies = copies;
        s.color_system = color_system;
        s.source = source;
        page(s, width, rows);
    }
    void page(HostSetup s, int width, int rows)
    {
        s.area[0] = 0;
        s.area[1] = float(width - 1);
        s.area[2] = 0;
        s.area[3] = float(rows - 1);
        start(s);
        begin();
        dev->set_output_driver(dev);
    }

    std::vector<prndecode::Job> decoded()
    {
        const std::vector<std::uint8_t>& out = dev->m_plotter_io->memory();
        std::vector<prndecode::Job> jobs;
        prndecode::DecodeError error;
        EXPECT_TRUE(prndecode::decode(out.data(), out.size(), jobs, error)) << error.message << " at " << error.offset;
        return jobs;
    }

    // The red, green, blue of a decoded pixel; none, and a failure, for a
    // pixel the page does not hold.
    static std::vector<int> rgb(const prndecode::Page& p, int x, int y)
    {
        const std::size_t held_rows = p.width ? p.rgb.size() / (std::size_t(p.width) * 3) : 0;
        if (x < 0 || y < 0 || std::size_t(x) >= p.width || std::size_t(y) >= held_rows) {
            ADD_FAILURE() << "pixel (" << x << ", " << y << ") is not on the decoded page of " << p.width << " x "
                          << held_rows << " pixels";
            return {};
        }
        const std::size_t at = (std::size_t(y) * p.width + x) * 3;
        return {p.rgb[at], p.rgb[at + 1], p.rgb[at + 2]};
    }

    // The module's result text of a failed end_picture.
    std::wstring failure()
    {
        try {
            dev->end_picture();
        } catch (const HT_Error& e) {
            EXPECT_EQ(e.message_id(), 104);
            EXPECT_EQ(std::wstring(e.location().c_str()), L"RASTER_Driver::end_picture");
            return e.detail().c_str();
        }
        ADD_FAILURE() << "no error";
        return L"";
    }
};

struct BandCase {
    const wchar_t* source;
    int rows;
    std::vector<std::pair<int, int>> bands;  // top, rows
};

class Bands : public Job, public ::testing::WithParamInterface<BandCase> {};

TEST_P(Bands, RowsGoInBandsOf64)
{
    const BandCase& c = GetParam();
    page(10, c.rows, c.source);
    dev->end_picture();
    const auto jobs = decoded();
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_EQ(jobs[0].pages.size(), 1u);
    const prndecode::Page& p = jobs[0].pages[0];
    ASSERT_EQ(p.bands.size(), c.bands.size());
    for (std::size_t i = 0; i < c.bands.size(); ++i) {
        EXPECT_EQ(p.bands[i].top, std::uint32_t(c.bands[i].first)) << i;
        EXPECT_EQ(p.bands[i].rows, std::uint32_t(c.bands[i].second)) << i;
    }
    EXPECT_EQ(p.width, 10u);
    EXPECT_EQ(p.cancelled, 0);
    EXPECT_EQ(dev->m_rows, c.rows);
    EXPECT_EQ(dev->m_raster.m_image, nullptr);
}

// Borderless paper sends one row less; the device keeps its row count.
INSTANTIATE_TEST_SUITE_P(Cases, Bands,
                         ::testing::Values(BandCase{L"P0", 130, {{0, 64}, {64, 64}, {128, 2}}},
                                           BandCase{L"P0", 128, {{0, 64}, {64, 64}}},
                                           BandCase{L"P2", 130, {{0, 64}, {64, 64}, {128, 1}}},
                                           BandCase{L"P0", 1, {{0, 1}}}));

TEST_F(Job, PixelsSwapBlackAndWhite)
{
    page(4, 2);
    auto* c = dev->m_raster.m_context;
    c->put32(0, 0, page_bytes(255, 255, 255));
    c->put32(1, 0, page_bytes(0, 0, 0));
    c->put32(2, 0, page_bytes(200, 100, 50));
    c->put32(3, 1, page_bytes(1, 2, 3, 77));
    dev->end_picture();
    const auto jobs = decoded();
    ASSERT_EQ(jobs.size(), 1u);
    const prndecode::Page& p = jobs[0].pages.at(0);
    EXPECT_EQ(rgb(p, 0, 0), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(rgb(p, 1, 0), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(rgb(p, 2, 0), (std::vector<int>{200, 100, 50}));
    EXPECT_EQ(rgb(p, 3, 1), (std::vector<int>{1, 2, 3}));
    // The untouched page reads as 0: black, sent as white.
    EXPECT_EQ(rgb(p, 0, 1), (std::vector<int>{255, 255, 255}));
    // Colour code 101 of the colour paper's print mode.
    EXPECT_EQ(jobs[0].record(prndecode::kJobSettings)->number(0x08), 101);
}

TEST_F(Job, PaletteIndexesGoThroughTheOutputTable)
{
    page(4, 1, L"P0", 0);
    output_table[5][0] = 10;
    output_table[5][1] = 20;
    output_table[5][2] = 30;
    dev->m_raster.m_context->put8(2, 0, 5);
    dev->end_picture();
    const auto jobs = decoded();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(rgb(jobs[0].pages.at(0), 2, 0), (std::vector<int>{10, 20, 30}));
}

// "White" (stored 0) replaced by a colour of no palette entry, on a white
// sheet: a black square stays black, a white line prints in the replacement,
// and the sheet around them stays white in either colour system.
class WhiteSubstitution : public Job, public ::testing::WithParamInterface<int> {};

TEST_P(WhiteSubstitution, ChangesDrawnWhiteAndLeavesTheSheet)
{
    HostSetup s;
    s.color_system = GetParam();
    s.bools = {{L"RASTER_ChangeColor", true}, {L"RASTER_ConvertColor1", true}};
    s.longs = {{L"RASTER_RGB_Back_Color", 0xFFFFFF},
               {L"RASTER_RGB_Compare1_IndexColor", 0},
               {L"RASTER_RGB_Swap1_IndexColor", 0x1E140A}};
    page(s, 10, 8);
    // Host row y is page row 8 - y: the square covers page rows 2 to 4 at
    // columns 2 to 4, the white line page row 6 at columns 6 to 8.
    HT_Rendition rendition;
    const unsigned char black8[] = {1, 1, 1}, white8[] = {216, 216, 216};
    const std::uint32_t black32[] = {host_rgb(0, 0, 0), host_rgb(0, 0, 0), host_rgb(0, 0, 0)};
    const std::uint32_t white32[] = {host_rgb(255, 255, 255), host_rgb(255, 255, 255), host_rgb(255, 255, 255)};
    auto draw = [&](int x, int y, bool white) {
        const HT_DCI_Point start{x, y, 0}, end{x + 2, y, 0};
        if (GetParam() == 0)
            dev->index8_image_action.function(dev, &rendition, &start, &end, 3, white ? white8 : black8);
        else
            dev->rgb32_image_action.function(dev, &rendition, &start, &end, 12,
                                             reinterpret_cast<const unsigned char*>(white ? white32 : black32));
    };
    for (int y = 4; y <= 6; ++y)
        draw(2, y, false);
    draw(6, 2, true);
    dev->end_picture();
    const auto jobs = decoded();
    ASSERT_EQ(jobs.size(), 1u);
    const prndecode::Page& p = jobs[0].pages.at(0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool square = x >= 2 && x <= 4 && y >= 2 && y <= 4;
            const bool line = y == 6 && x >= 6 && x <= 8;
            const std::vector<int> expected = square ? std::vector<int>{0, 0, 0}
                                              : line ? std::vector<int>{10, 20, 30}
                                                     : std::vector<int>{255, 255, 255};
            ASSERT_EQ(rgb(p, x, y), expected) << "column " << x << ", row " << y;
        }
}

INSTANTIATE_TEST_SUITE_P(ColourSystems, WhiteSubstitution, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("Palette") : std::string("Rgb32");
                         });

TEST_F(Job, SetBitsAreBlackAndClearBitsWhite)
{
    page(11, 1, L"P0", 2);
    dev->m_raster.m_context->put1(0, 0, 1);
    dev->m_raster.m_context->put1(9, 0, 1);
    dev->end_picture();
    const auto jobs = decoded();
    ASSERT_EQ(jobs.size(), 1u);
    const prndecode::Page& p = jobs[0].pages.at(0);
    for (int x = 0; x < 11; ++x) {
        const int level = x == 0 || x == 9 ? 0 : 255;
        EXPECT_EQ(rgb(p, x, 0), (std::vector<int>{level, level, level})) << x;
    }
    // A 1-bit page goes out without colour.
    EXPECT_EQ(jobs[0].record(prndecode::kJobSettings)->number(0x08), 0);
}

TEST_F(Job, GreyOptionMixesTheColours)
{
    page(3, 1);
    *grey_output = 1;
    auto* c = dev->m_raster.m_context;
    c->put32(0, 0, page_bytes(200, 100, 50));
    c->put32(1, 0, page_bytes(90, 90, 90));
    c->put32(2, 0, page_bytes(255, 255, 254));
    dev->end_picture();
    const auto jobs = decoded();
    ASSERT_EQ(jobs.size(), 1u);
    const prndecode::Page& p = jobs[0].pages.at(0);
    // (30 x 200 + 59 x 100 + 11 x 50) / 100 = 124.
    EXPECT_EQ(rgb(p, 0, 0), (std::vector<int>{124, 124, 124}));
    EXPECT_EQ(rgb(p, 1, 0), (std::vector<int>{90, 90, 90}));
    // (7650 + 15045 + 2794) / 100 = 254.
    EXPECT_EQ(rgb(p, 2, 0), (std::vector<int>{254, 254, 254}));
    EXPECT_EQ(jobs[0].record(prndecode::kJobSettings)->number(0x08), 0);
}

TEST_F(Job, RecordsReachTheModule)
{
    page(10, 3, L"P2");
    dev->end_picture();
    const auto jobs = decoded();
    ASSERT_EQ(jobs.size(), 1u);
    const prndecode::Job& j = jobs[0];
    // The borderless record hangs from the job settings for source type 2.
    ASSERT_NE(j.record(prndecode::kBorderlessSettings), nullptr);
    EXPECT_EQ(j.record(prndecode::kBorderlessSettings)->number(0x00), 0x00020001);
    ASSERT_NE(j.record(prndecode::kJobInfo), nullptr);
    EXPECT_EQ(j.record(prndecode::kJobInfo)->bytes(0x14), std::string("Site.dwg"));
    EXPECT_EQ(j.record(prndecode::kJobInfo)->bytes(0x2C), std::string("VELKO HDI 1.00"));
    EXPECT_EQ(j.pages.at(0).settings.number(0x0C), 16);
}

struct ResultCase {
    const char* injection;
    const wchar_t* text;
};

class ModuleResult : public Job, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(ModuleResult, RaisesTheModuleText)
{
    page(10, 130);
    const int modules = win32::loaded_module_count();
    setenv("XRMOD_FAIL", GetParam().injection, 1);
    EXPECT_EQ(failure(), GetParam().text);
    // The job is dropped, not ended: no end of page or job follows.
    const std::vector<std::uint8_t>& out = dev->m_plotter_io->memory();
    const std::string text(out.begin(), out.end());
    EXPECT_EQ(text.find("XEOP"), std::string::npos);
    EXPECT_EQ(text.find("XEOJ"), std::string::npos);
    EXPECT_EQ(win32::loaded_module_count(), modules);
    EXPECT_EQ(dev->m_raster.m_image, nullptr);
    EXPECT_EQ(dev->m_progress, nullptr);
    EXPECT_FALSE(dev->m_plotter_io->is_open());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleResult,
    ::testing::Values(ResultCase{"InitJob:-10", L"An error has occurred. The cause cannot be identified."},
                      ResultCase{"InitPage:7", L"Other Error"},
                      ResultCase{"BandOut:-10:2", L"An error has occurred. The cause cannot be identified."},
                      ResultCase{"BandOut:-15", L"Spooler Error"}));

// A failed end of page or job is reported after the job is closed.
class ModuleEnd : public Job, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(ModuleEnd, IsReportedAfterTheJob)
{
    page(10, 130);
    const int modules = win32::loaded_module_count();
    setenv("XRMOD_FAIL", GetParam().injection, 1);
    EXPECT_EQ(failure(), GetParam().text);
    EXPECT_EQ(win32::loaded_module_count(), modules);
    EXPECT_EQ(dev->m_raster.m_image, nullptr);
    EXPECT_EQ(dev->m_progress, nullptr);
    EXPECT_FALSE(dev->m_plotter_io->is_open());
}

INSTANTIATE_TEST_SUITE_P(Cases, ModuleEnd,
                         ::testing::Values(ResultCase{"TerminatePageEx:-10",
                                                      L"An error has occurred. The cause cannot be identified."},
                                           ResultCase{"DestroyJob:-5", L"Incorrect handle used."},
                                           ResultCase{"DestroyJob:3", L"Other Error"}));

TEST_F(Job, CancelInTheRowsEndsThePageCancelled)
{
    page(10, 130);
    // Query 1 is end_picture's first; the rows loop asks once per row.
    progress.set_cancel_at(progress.queries() + 70);
    dev->end_picture();
    const auto jobs = decoded();
    ASSERT_EQ(jobs.size(), 1u);
    const prndecode::Page& p = jobs[0].pages.at(0);
    EXPECT_EQ(p.cancelled, 1);
    ASSERT_EQ(p.bands.size(), 1u);
    EXPECT_EQ(p.bands[0].rows, 64u);
}

// The status window's dialog and the bars it owns, by creation.
struct StatusWindow {
    win32::WindowState dialog;
    std::vector<win32::WindowState> bars;
};

StatusWindow status_window()
{
    StatusWindow w;
    for (const win32::WindowState& s : win32::windows()) {
        if (s.template_id)
            w.dialog = s;
        else if (s.parent == w.dialog.handle && s.class_name == L"msctls_progress32")
            w.bars.push_back(s);
    }
    return w;
}

TEST_F(Job, NothingDrawnSendsNothing)
{
    page(10, 3);
    win32::clear_windows();
    dev->set_output_driver(nullptr);
    dev->end_picture();
    EXPECT_TRUE(dev->m_plotter_io->memory().empty());
    EXPECT_EQ(status_window().dialog.template_id, 117u);
}

TEST_F(Job, WithoutARowReaderNothingIsCalled)
{
    page(10, 3);
    const int modules = win32::loaded_module_count();
    dev->m_row_width = 0;  // no row of the page can be read
    EXPECT_EQ(failure(), L"row reader");
    EXPECT_TRUE(dev->m_plotter_io->memory().empty());
    EXPECT_EQ(win32::loaded_module_count(), modules);
}

// No memory for the band buffer is the allocation error, raised before the
// module is bound, with nothing sent.
TEST_F(Job, BandBufferWithoutMemoryIsTheAllocationError)
{
    page(10, 130);
    const int modules = win32::loaded_module_count();
    // The band buffer is the job's first array.
    fail_next_nothrow_array();
    try {
        dev->end_picture();
        ADD_FAILURE() << "no error";
    } catch (const HT_Error& e) {
        EXPECT_EQ(e.message_id(), 100);
        EXPECT_EQ(e.message().str(), L"INTERNAL ERROR - Memory allocation");
        EXPECT_EQ(e.location().str(), L"RASTER_Driver::end_picture");
        EXPECT_EQ(e.detail().str(), L"band buffer");
    }
    EXPECT_TRUE(dev->m_plotter_io->memory().empty());
    EXPECT_EQ(win32::loaded_module_count(), modules);
    EXPECT_EQ(dev->m_raster.m_image, nullptr);
    EXPECT_FALSE(dev->m_plotter_io->is_open());
}

TEST_F(Job, AModuleWithoutAllEntryPointsIsNotCalled)
{
    page(10, 3);
    const int modules = win32::loaded_module_count();
    std::wcscpy(module_dir, (win32::windows_path(VELKO_TEST_PARTIAL_RMOD_DIR) + L"\\").c_str());
    EXPECT_EQ(failure(), L"TerminatePageEx");
    EXPECT_TRUE(dev->m_plotter_io->memory().empty());
    EXPECT_EQ(win32::loaded_module_count(), modules);
}

// TerminatePage and ResetJob are looked up, never called, and not needed.
TEST_F(Job, OlderEntryPointsAreLookedUpButNotCalled)
{
    page(10, 3);
    const std::wstring folder = win32::windows_path(VELKO_TEST_PROBE_RMOD_DIR) + L"\\";
    HMODULE probe = LoadLibraryW((folder + L"X_RMOD01.DLL").c_str());
    ASSERT_NE(probe, nullptr);
    const int* lookups = reinterpret_cast<const int*>(GetProcAddress(probe, "g_probe_lookups"));
    ASSERT_NE(lookups, nullptr);
    EXPECT_EQ(*lookups, 0);
    std::wcscpy(module_dir, folder.c_str());
    dev->end_picture();
    EXPECT_EQ(*lookups, 3);
    EXPECT_EQ(decoded().size(), 1u);
    FreeLibrary(probe);
}

TEST_F(Job, AModuleWithoutTheOlderEntryPointsPrints)
{
    page(10, 3);
    std::wcscpy(module_dir, (win32::windows_path(VELKO_TEST_LACKING_RMOD_DIR) + L"\\").c_str());
    dev->end_picture();
    const auto jobs = decoded();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].pages.at(0).bands.size(), 1u);
}

TEST_F(Job, StatusWindowFollowsTheRows)
{
    page(10, 130);
    win32::clear_windows();
    dev->end_picture();
    const StatusWindow w = status_window();
    EXPECT_EQ(w.dialog.template_id, 112u);
    EXPECT_EQ(w.dialog.caption, L"Print Spool Status");
    EXPECT_EQ(w.dialog.item_texts.at(1041), L"Current Page");
    EXPECT_EQ(w.dialog.item_texts.at(1042), L"");
    EXPECT_TRUE(w.dialog.destroyed);
    ASSERT_EQ(w.bars.size(), 1u);
    const win32::WindowState& bar = w.bars[0];
    // A bar the user sees; where it lies is the layout's business.
    EXPECT_EQ(bar.style & (WS_CHILD | WS_VISIBLE), DWORD(WS_CHILD | WS_VISIBLE));
    EXPECT_GT(bar.width, 0);
    EXPECT_GT(bar.height, 0);
    EXPECT_EQ(bar.range_min, 0);
    EXPECT_EQ(bar.range_max, 130);
    EXPECT_EQ(bar.step, 1);
    EXPECT_EQ(bar.position, 130);
    EXPECT_TRUE(bar.destroyed);
}

// Without a progress object to tell, the short write is the host error
// that names the incomplete output.
TEST_F(Job, ShortWriteWithoutProgressIsAnError)
{
    page(10, 130);
    dev->m_progress = nullptr;
    dev->m_plotter_io->set_write_limit(100);
    try {
        dev->end_picture();
        ADD_FAILURE() << "no error";
    } catch (const HT_Error& e) {
        EXPECT_EQ(e.message_id(), 104);
        EXPECT_EQ(e.message().str(), L"INTERNAL ERROR - Printer command module failure");
        EXPECT_EQ(e.describe().str(),
                  L"INTERNAL ERROR - Printer command module failure [RASTER_Driver::end_picture]: "
                  L"The plot output is incomplete.");
    }
    EXPECT_EQ(dev->m_plotter_io->memory().size(), 100u);
}

TEST_F(Job, ShortWriteIsReportedOnce)
{
    page(10, 130);
    dev->m_plotter_io->set_write_limit(100);
    dev->end_picture();
    EXPECT_EQ(progress.statuses(), std::vector<int>{2});
}

// Copies: the spool file lies in the current folder when the plot goes to
// the device.
class Copies : public Job {
protected:
    void SetUp() override
    {
        Job::SetUp();
        m_previous = fs::current_path();
        std::string templ = (fs::temp_directory_path() / "velko-copies-XXXXXX").string();
        ASSERT_NE(mkdtemp(&templ[0]), nullptr);
        m_folder = templ;
        fs::current_path(m_folder);
    }
    void TearDown() override
    {
        win32::clear_file_faults();
        fs::current_path(m_previous);
        std::error_code ec;
        fs::remove_all(m_folder, ec);
        Job::TearDown();
    }
    fs::path m_folder, m_previous;
};

TEST_F(Copies, ThreeCopiesToTheDeviceAreReplayed)
{
    page(10, 130, L"P0", 1, 3);
    win32::clear_windows();
    dev->m_raster.m_context->put32(3, 100, page_bytes(10, 20, 30));
    dev->end_picture();
    const std::vector<std::uint8_t>& out = dev->m_plotter_io->memory();
    ASSERT_EQ(out.size() % 3, 0u);
    const std::size_t one = out.size() / 3;
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + one, out.begin() + one));
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + one, out.begin() + 2 * one));
    const auto jobs = decoded();
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(rgb(jobs[2].pages.at(0), 3, 100), (std::vector<int>{10, 20, 30}));
    // The spool file stays, holding the first copy.
    EXPECT_EQ(fs::file_size(m_folder / "velko.cpy"), one);

    // The copies bar steps once at the start, then every 4 rows or chunks
    // (130 x 3 / 100 = 3.9): 1 + 32 for the 130 rows, 33 for each replay
    // of 133 chunks.
    const StatusWindow w = status_window();
    EXPECT_EQ(w.dialog.template_id, 112u);
    EXPECT_EQ(w.dialog.caption, L"Print Spool Status (3 Copies)");
    ASSERT_EQ(w.bars.size(), 2u);
    // The copies bar first, the page bar below it, clear of each other.
    EXPECT_GE(w.bars[1].y, w.bars[0].y + w.bars[0].height);
    EXPECT_EQ(w.bars[0].range_max, 100);
    EXPECT_EQ(w.bars[0].position, 99);
    EXPECT_EQ(w.bars[1].range_max, 132);
}

TEST_F(Copies, CancelInTheReplayStillEndsTheCopy)
{
    page(10, 130, L"P0", 1, 3);
    // One query before the rows, one per row, then one per replayed chunk:
    // the second copy stops at chunk 68, after its first band.
    progress.set_cancel_at(progress.queries() + 1 + 130 + 69);
    dev->end_picture();
    const std::vector<std::uint8_t>& out = dev->m_plotter_io->memory();
    const std::string text(out.begin(), out.end());
    const std::size_t second = text.find("XJOB", 4);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(text.find("XJOB", second + 4), std::string::npos);
    const std::string first = text.substr(0, second), replay = text.substr(second);
    std::vector<prndecode::Job> jobs;
    prndecode::DecodeError error;
    ASSERT_TRUE(prndecode::decode(out.data(), second, jobs, error)) << error.message;
    EXPECT_EQ(jobs.at(0).pages.at(0).bands.size(), 3u);
    // The replayed chunks up to the first band, then the recorded end of
    // page and job (XEOP 20 bytes, XEOJ 12).
    const std::size_t tail = 32;
    ASSERT_GT(replay.size(), tail);
    EXPECT_EQ(replay.substr(0, replay.size() - tail), first.substr(0, replay.size() - tail));
    EXPECT_EQ(replay.substr(replay.size() - tail), first.substr(first.size() - tail));
    EXPECT_NE(replay.find("XBND"), std::string::npos);
    EXPECT_EQ(replay.find("XBND", replay.find("XBND") + 4), std::string::npos);
}

struct SpoolFault {
    const char* what;
    void (*inject)();
};

class SpoolFaults : public Copies, public ::testing::WithParamInterface<SpoolFault> {};

TEST_P(SpoolFaults, OnlyTheFirstCopyAndAnError)
{
    page(10, 130, L"P0", 1, 3);
    GetParam().inject();
    EXPECT_EQ(failure(), L"The further copies could not be made.");
    const auto jobs = decoded();
    EXPECT_EQ(jobs.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpoolFaults,
                         ::testing::Values(SpoolFault{"create", [] { win32::fail_file_creates(1); }},
                                           SpoolFault{"write", [] { win32::fail_file_writes(1); }},
                                           SpoolFault{"short_write", [] { win32::set_file_write_limit(1000); }},
                                           SpoolFault{"read", [] { win32::fail_file_reads(1); }}),
                         [](const ::testing::TestParamInfo<SpoolFault>& info) { return std::string(info.param.what); });

// The errors of the device that plothost tells apart, raised for real:
// the first copy kept when only the further copies failed, and a page too
// large for memory said in the driver's words. plothost knows them through
// driver_messages.h and takes no other error for one of them.
enum class Raised { further_copies, page_memory, held_fills_page_memory, module_failure, incomplete_output };

struct DriverError {
    const char* name;
    Raised raised;
    bool further_copies, page_memory;  // what plothost must take it for
};

class DriverErrors : public Copies, public ::testing::WithParamInterface<DriverError> {
protected:
    void TearDown() override
    {
        Atil::testing::clear_faults();
        Copies::TearDown();
    }
    void raise(Raised raised)
    {
        HT_Rendition rendition;
        switch (raised) {
        case Raised::further_copies:
            page(10, 130, L"P0", 1, 3);
            win32::fail_file_writes(1);
            dev->end_picture();
            break;
        case Raised::page_memory: {
            page(10, 130);
            const HT_DCI_Point point{2, 2, 0};
            const std::uint32_t color = 1;
            Atil::testing::fail_next_strip_allocation();
            dev->dot_action.function(dev->dot_action.owner, &rendition, &point, &color);
            break;
        }
        case Raised::held_fills_page_memory: {
            page(10, 130);
            const HT_DCI_Point whole[] = {{0, 0, 0}, {20, 0, 0}, {0, 140, 0}, {20, 140, 0}};
            dev->polytriangle_action.function(dev->polytriangle_action.owner, &rendition, 4, whole);
            dev->m_raster.m_image->clear();
            Atil::testing::fail_next_strip_allocation();
            dev->end_picture();
            break;
        }
        case Raised::module_failure:
            page(10, 130);
            setenv("XRMOD_FAIL", "InitJob:-10", 1);
            dev->end_picture();
            break;
        case Raised::incomplete_output:
            page(10, 130);
            dev->m_progress = nullptr;
            dev->m_plotter_io->set_write_limit(100);
            dev->end_picture();
            break;
        }
    }
};

TEST_P(DriverErrors, AreToldApartByThePlotHost)
{
    const DriverError& c = GetParam();
    try {
        raise(c.raised);
        ADD_FAILURE() << "no error";
    } catch (const HT_Exception& e) {
        const std::wstring detail = e.detail().str();
        EXPECT_EQ(driver_messages::is_no_further_copies(e.message_id(), detail), c.further_copies) << detail.c_str();
        EXPECT_EQ(driver_messages::is_page_memory(e.message_id(), detail), c.page_memory) << detail.c_str();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Errors, DriverErrors,
    ::testing::Values(DriverError{"FurtherCopies", Raised::further_copies, true, false},
                      DriverError{"PageMemory", Raised::page_memory, false, true},
                      DriverError{"PageMemoryOfTheHeldFills", Raised::held_fills_page_memory, false, true},
                      DriverError{"ModuleFailure", Raised::module_failure, false, false},
                      DriverError{"IncompleteOutput", Raised::incomplete_output, false, false}),
    [](const ::testing::TestParamInfo<DriverError>& info) { return std::string(info.param.name); });

// A short write is reported as the status plothost looks for.
TEST_F(Job, ShortWriteIsTheStatusThePlotHostLooksFor)
{
    page(10, 130);
    dev->m_plotter_io->set_write_limit(100);
    dev->end_picture();
    EXPECT_EQ(progress.statuses(), std::vector<int>{HT_Plot_Progress::status_short_write});
}

// A job whose end failed is not replayed: its recording is unfinished.
TEST_F(Copies, FailedEndOfPageIsNotCopied)
{
    page(10, 130, L"P0", 1, 3);
    setenv("XRMOD_FAIL", "TerminatePageEx:-10", 1);
    EXPECT_EQ(failure(), L"An error has occurred. The cause cannot be identified.");
    const std::vector<std::uint8_t>& out = dev->m_plotter_io->memory();
    const std::string text(out.begin(), out.end());
    ASSERT_EQ(text.find("XJOB"), 0u);
    EXPECT_EQ(text.find("XJOB", 4), std::string::npos);
}

// Tries to open the spool file at every query of the job.
class SpoolProbe : public HT_Plot_Progress {
public:
    explicit SpoolProbe(std::wstring path) : m_path(std::move(path)) {}
    int abort_query(int) override
    {
        HANDLE file = CreateFileW(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            ++opened;
            CloseHandle(file);
        } else if (GetLastError() == ERROR_SHARING_VIOLATION) {
            ++refused;
        }
        ++queries;
        return 0;
    }
    void report_status(int) override {}
    int queries = 0, opened = 0, refused = 0;

private:
    std::wstring m_path;
};

TEST_F(Copies, SpoolFileIsHeldUntilTheReplayEnds)
{
    page(10, 130, L"P0", 1, 3);
    SpoolProbe probe(win32::windows_path((m_folder / "velko.cpy").string()));
    dev->m_progress = &probe;
    dev->end_picture();
    EXPECT_EQ(decoded().size(), 3u);
    // The first query comes before the file is made; every later one, in
    // the rows and in both replays, finds it held.
    EXPECT_EQ(probe.opened, 0);
    EXPECT_EQ(probe.refused, probe.queries - 1);
    EXPECT_GT(probe.queries, 130 + 2 * 133);
}

// Another job holds the spool file in the same folder: this job prints its
// first copy, reports the copies it could not make and leaves the other
// job's file alone.
TEST_F(Copies, SpoolFileOfAnotherJobIsLeftAlone)
{
    Held_File other(win32::windows_path((m_folder / "velko.cpy").string()), "other job");
    ASSERT_TRUE(other.held());

    page(10, 130, L"P0", 1, 3);
    dev->m_raster.m_context->put32(3, 100, page_bytes(10, 20, 30));
    EXPECT_EQ(failure(), L"The further copies could not be made.");
    const auto jobs = decoded();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(rgb(jobs[0].pages.at(0), 3, 100), (std::vector<int>{10, 20, 30}));
    std::ifstream in(m_folder / "velko.cpy", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "other job");

    EXPECT_TRUE(other.release());
}

// A link planted under the spool file's name is never followed: the link
// and what it names stay as they were, and the first copy is kept. A hard
// link is another name of the victim as a symbolic link is.
enum class Planted { link_to_a_file, dangling_link, hard_link };

class SpoolLinks : public Copies, public ::testing::WithParamInterface<Planted> {};

TEST_P(SpoolLinks, AreNeverFollowed)
{
    const Planted planted = GetParam();
    const fs::path victim = m_folder / "victim.txt";
    if (planted != Planted::dangling_link)
        std::ofstream(victim, std::ios::binary) << "victim";
    if (planted == Planted::hard_link)
        fs::create_hard_link(victim, m_folder / "velko.cpy");
    else
        fs::create_symlink("victim.txt", m_folder / "velko.cpy");

    page(10, 130, L"P0", 1, 3);
    dev->m_raster.m_context->put32(3, 100, page_bytes(10, 20, 30));
    EXPECT_EQ(failure(), L"The further copies could not be made.");
    const auto jobs = decoded();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(rgb(jobs[0].pages.at(0), 3, 100), (std::vector<int>{10, 20, 30}));

    if (planted == Planted::hard_link) {
        EXPECT_EQ(fs::hard_link_count(victim), 2u);
    } else {
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(m_folder / "velko.cpy")));
        EXPECT_EQ(fs::read_symlink(m_folder / "velko.cpy"), fs::path("victim.txt"));
    }
    if (planted != Planted::dangling_link) {
        std::ifstream in(victim, std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "victim");
    } else {
        EXPECT_FALSE(fs::exists(victim));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SpoolLinks,
                         ::testing::Values(Planted::link_to_a_file, Planted::dangling_link, Planted::hard_link),
                         [](const ::testing::TestParamInfo<Planted>& info) {
                             switch (info.param) {
                             case Planted::link_to_a_file:
                                 return std::string("ToAFile");
                             case Planted::dangling_link:
                                 return std::string("Dangling");
                             case Planted::hard_link:
                                 break;
                             }
                             return std::string("HardLink");
                         });

// The spool file cannot be made, but no further copy is wanted: after a
// cancel in the rows, or for a picture with nothing drawn.
TEST_F(Copies, NoSpoolIsNoErrorWhenCancelled)
{
    page(10, 130, L"P0", 1, 3);
    win32::fail_file_creates(1);
    progress.set_cancel_at(progress.queries() + 70);
    EXPECT_NO_THROW(dev->end_picture());
    const auto jobs = decoded();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].pages.at(0).cancelled, 1);
}

TEST_F(Copies, NoSpoolIsNoErrorWhenNothingGoesOut)
{
    page(10, 3, L"P0", 1, 3);
    win32::fail_file_creates(1);
    dev->set_output_driver(nullptr);
    EXPECT_NO_THROW(dev->end_picture());
    EXPECT_TRUE(dev->m_plotter_io->memory().empty());
}

class CopyCounts : public Copies, public ::testing::WithParamInterface<int> {};

TEST_P(CopyCounts, NoneOrLessIsOne)
{
    page(10, 3, L"P0", 1, GetParam());
    dev->end_picture();
    EXPECT_EQ(decoded().size(), 1u);
    EXPECT_FALSE(fs::exists(m_folder / "velko.cpy"));
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyCounts, ::testing::Values(0, -2));

class NamedFiles : public Copies, public ::testing::WithParamInterface<int> {};

// A plot file deep enough that its folder outgrows a 1024-character split
// is a named file all the same.
TEST_P(NamedFiles, AreMadeOnce)
{
    page(10, 130, L"P0", 1, 3);
    fs::path folder = m_folder;
    for (int i = 0; i < GetParam(); ++i)
        folder /= std::string(200, char('a' + i));
    fs::create_directories(folder);
    const fs::path file = folder / "plot.prn";
    HT_Smart_Pointer<HT_Shoebox> box = dev->m_plotter_definition->get_shoebox();
    box->get_autocad_shoebox()->set_plot_file_name(win32::windows_path(file.string()).c_str());
    win32::clear_windows();
    dev->end_picture();
    EXPECT_EQ(dev->m_copies, 1);
    EXPECT_EQ(status_window().dialog.template_id, 116u);
    EXPECT_FALSE(fs::exists(m_folder / "velko.cpy"));
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string read = text.str();
    const std::vector<std::uint8_t> bytes(read.begin(), read.end());
    std::vector<prndecode::Job> jobs;
    prndecode::DecodeError error;
    ASSERT_TRUE(prndecode::decode(bytes.data(), bytes.size(), jobs, error)) << error.message;
    EXPECT_EQ(jobs.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Depths, NamedFiles, ::testing::Values(0, 6));

}  // namespace
