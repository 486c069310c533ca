// The host program's commands run in process against the installed driver:
// a drawing plotted and previewed, compared pixel by pixel with what it
// asks for, the settings dialog's choices reaching the next plot's job, and
// the printer's information block reaching the page header.
#include "commands.h"
#include "config_store.h"
#include "printer_setup.h"

#include <prndecode.h>

#include <hcreg.h>
#include <mfc_script.h>
#include <win32_host.h>

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class HostCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string templ = (fs::temp_directory_path() / "velko-host-XXXXXX").string();
        ASSERT_NE(mkdtemp(&templ[0]), nullptr);
        m_root = templ;
        fs::create_directories(m_root + "/tmp");
        setenv("TMP", (m_root + "/tmp").c_str(), 1);
        hcreg::set_language(L"en-US");
        config = m_root + "/plothost.cfg";
    }
    void TearDown() override
    {
        mfc::clear_script();
        unsetenv("TMP");
        fs::remove_all(m_root);
    }

    // One plothost run: the driver loaded afresh, the saved configuration
    // applied, then the command.
    int run(const std::vector<std::string>& args)
    {
        DriverHost host;
        if (!host.load_module(win32::windows_path(VELKO_TEST_DELIVERABLE)) || !host.create_definition()) {
            ADD_FAILURE() << host.error();
            return -1;
        }
        std::string error;
        if (!load_configuration(config, *host.definition(), error)) {
            ADD_FAILURE() << error;
            return -1;
        }
        CommandContext context{host, config, std::vector<std::string>(args.begin() + 1, args.end())};
        if (args[0] == "set")
            return run_set(context);
        if (args[0] == "configure")
            return run_configure(context);
        if (args[0] == "status")
            return run_status(context);
        return run_plot(context);
    }

    std::string file(const std::string& name, const std::string& text)
    {
        const std::string path = m_root + "/" + name;
        std::ofstream(path) << text;
        return path;
    }

    std::vector<prndecode::Job> decoded(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<prndecode::Job> jobs;
        prndecode::DecodeError error;
        EXPECT_TRUE(prndecode::decode(data.data(), data.size(), jobs, error)) << error.message;
        return jobs;
    }

    std::string m_root;
    std::string config;
};

struct Picture {
    unsigned width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

bool read_png(const std::string& path, Picture& picture)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    picture.width = image.width;
    picture.height = image.height;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
}

struct Fill {
    int x0, y0, x1, y1;  // dots, y upwards; columns x0 to x1 - 1, rows y0 to y1 - 1
    std::uint8_t r, g, b;
};

TEST_F(HostCommands, PreviewShowsWhatTheDrawingAsks)
{
    // True colour at 300 dpi on A4 roll paper: the printable area 2.963 to
    // 207.037 by 2.963 to 294.037 mm is dots 35 to 2445 by 35 to 3473, so
    // the page is 2410 dots wide and 3438 rows high. Page row r shows
    // y = 3438 - r; the row of y = 0 is not printed.
    ASSERT_EQ(run({"set", "res_color_mem.entry", "1"}), 0);
    ASSERT_EQ(run({"set", "res_color_mem.resolution", "0"}), 0);
    static const Fill kFills[] = {
        {100, 200, 400, 300, 255, 0, 0},        // red
        {300, 250, 600, 700, 0, 0, 255},        // blue, over the red's right end
        {0, 0, 50, 51, 0, 0, 0},                // black in the bottom-left corner
        {350, 260, 360, 270, 255, 255, 255},    // white inside the blue
        {2400, 3430, 2410, 3438, 20, 160, 40},  // green in the top-right corner
    };
    std::string drawing;
    for (const Fill& f : kFills)
        drawing += "color " + std::to_string(f.r) + " " + std::to_string(f.g) + " " + std::to_string(f.b) + "\nrect " +
                   std::to_string(f.x0) + " " + std::to_string(f.y0) + " " + std::to_string(f.x1) + " " +
                   std::to_string(f.y1) + "\n";
    const std::string drw = file("fills.drw", drawing);
    const std::string png = m_root + "/fills.png";
    ASSERT_EQ(run({"plot", drw, "--preview", png}), 0);

    Picture picture;
    ASSERT_TRUE(read_png(png, picture));
    ASSERT_EQ(picture.width, 2410u);
    ASSERT_EQ(picture.height, 3438u);
    long wrong = 0;
    for (unsigned row = 0; row < picture.height; ++row) {
        const int y = 3438 - int(row);
        for (unsigned x = 0; x < picture.width; ++x) {
            std::uint8_t want[3] = {255, 255, 255};
            for (const Fill& f : kFills)
                if (int(x) >= f.x0 && int(x) < f.x1 && y >= f.y0 && y < f.y1) {
                    want[0] = f.r;
                    want[1] = f.g;
                    want[2] = f.b;
                }
            const std::uint8_t* got = &picture.rgb[(std::size_t(row) * picture.width + x) * 3];
            if (std::memcmp(got, want, 3) != 0 && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << ", row " << row << ": " << int(got[0]) << " " << int(got[1]) << " "
                              << int(got[2]) << ", expected " << int(want[0]) << " " << int(want[1]) << " "
                              << int(want[2]);
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(HostCommands, PreviewOfEveryCopy)
{
    ASSERT_EQ(run({"set", "res_color_mem.entry", "2"}), 0);
    ASSERT_EQ(run({"set", "res_color_mem.resolution", "0"}), 0);
    const std::string drw = file("mark.drw", "color 0 0 0\nrect 10 10 20 20\n");
    const std::string prn = m_root + "/mark.prn";
    const std::string cwd = fs::current_path().string();
    fs::current_path(m_root);  // the spool file lands in the current folder
    const int rc = run({"plot", drw, "-o", prn, "--copies", "3", "--preview", m_root + "/mark.png"});
    fs::current_path(cwd);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(decoded(prn).size(), 3u);
    Picture first, third;
    ASSERT_TRUE(read_png(m_root + "/mark.png", first));
    EXPECT_TRUE(fs::exists(m_root + "/mark-2.png"));
    ASSERT_TRUE(read_png(m_root + "/mark-3.png", third));
    EXPECT_EQ(first.rgb, third.rgb);
    EXPECT_FALSE(fs::exists(m_root + "/mark-4.png"));
}

TEST_F(HostCommands, DialogChoicesReachTheNextPlot)
{
    // Gloss Photo Stock (170) is colour paper 9 (index 8); at 600 dpi its
    // print-mode row 17 gives media code 363, output resolution 2400 x 1200
    // and print mode 1, and its paper-setting row 28 turns bidirectional
    // printing off and keeps one density for every ink: 50 % gives 1536.
    const std::string script = file("dialog.txt",
                                    "select 1002 \"Gloss Photo Stock (170)\"\n"
                                    "click 1032\nslide 1034 50\nok\nok\n");
    ASSERT_EQ(run({"configure", script}), 0);
    const std::string drw = file("mark.drw", "color 0 0 0\nrect 10 10 20 20\n");
    const std::string prn = m_root + "/mark.prn";
    ASSERT_EQ(run({"plot", drw, "-o", prn}), 0);

    const auto jobs = decoded(prn);
    ASSERT_EQ(jobs.size(), 1u);
    const prndecode::Record* job = jobs[0].record(prndecode::kJobSettings);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->number(0x14), 2400);
    EXPECT_EQ(job->number(0x18), 1200);
    EXPECT_EQ(job->number(0x3C), 363);
    EXPECT_EQ(job->number(0x48), 1);
    EXPECT_EQ(job->number(0x58), 9);
    const prndecode::Record* ink = jobs[0].record(prndecode::kInkDensitySettings);
    ASSERT_NE(ink, nullptr);
    for (std::uint8_t offset : {0x34, 0x38, 0x3C, 0x40})
        EXPECT_EQ(ink->number(offset), 1536) << int(offset);
    // No printer is installed: the page goes without its information block.
    ASSERT_EQ(jobs[0].pages.size(), 1u);
    EXPECT_FALSE(jobs[0].pages[0].settings.bytes(0x3C).has_value());
}

TEST_F(HostCommands, ConfigureFailsWhenTheDriverCannotSaveItsFile)
{
    // The temporary folder does not exist: the advanced-definitions file
    // cannot be saved there, and the driver says so.
    setenv("TMP", (m_root + "/no-such-folder").c_str(), 1);
    const std::string script = file("dialog.txt", "select 1012 1.8\nok\n");
    win32::clear_message_boxes();
    EXPECT_EQ(run({"configure", script}), 1);
    const auto boxes = win32::message_boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, L"The paper settings could not be saved.");
}

TEST_F(HostCommands, ConfigureNeverWritesThroughALinkPlantedInTheTemporaryFolder)
{
    fs::permissions(m_root + "/tmp", fs::perms::all);
    file("victim", "victim");
    fs::create_symlink(m_root + "/victim", m_root + "/tmp/velkoRZ61M28K.px_.new");
    const std::string script = file("dialog.txt", "select 1012 1.8\nok\n");
    EXPECT_EQ(run({"configure", script}), 0);
    std::ifstream in(m_root + "/victim");
    const std::string victim((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(victim, "victim");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(m_root + "/tmp/velkoRZ61M28K.px_")));
}

TEST_F(HostCommands, PrinterInformationReachesThePage)
{
    // The configured port IP_127.0.0.1 is the installed printer's; the
    // picture asks it for its information block and hands it on.
    printer_test::PrinterSetup printers;
    printer_test::Simulator printer({"--block", "5a0001ff"});
    ASSERT_NE(printer.port(), 0) << "the simulator did not start";
    const std::string data = printers.write_data_file("VKRZ61.INI", "VKRQAPI.DLL", "4");
    printers.add_printer("Plotter", "LPT1:," + printer.port_name(), "VELKO RZ61M28K", "R:\\VKRZ61.DLL", data);
    const std::string drw = file("mark.drw", "color 0 0 0\nrect 10 10 20 20\n");
    const std::string prn = m_root + "/mark.prn";
    ASSERT_EQ(run({"plot", drw, "-o", prn}), 0);

    const auto jobs = decoded(prn);
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_EQ(jobs[0].pages.size(), 1u);
    const std::optional<std::string> block = jobs[0].pages[0].settings.bytes(0x3C);
    ASSERT_TRUE(block.has_value());
    std::string expected("\x5a\x00\x01\xff", 4);
    expected.resize(256, '\0');
    EXPECT_EQ(*block, expected);
}

struct StatusCase {
    const char* what;
    std::vector<std::string> simulator;
    std::string port_prefix;  // the printer's port: this, then the simulator's port
    int exit_code;
    std::string message;  // what stderr says; {port} is the printer's port
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.what; }

class StatusMessages : public HostCommands, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusMessages, TellWhatWentWrong)
{
    // The configured port is IP_127.0.0.1; the printer answers over SNMP.
    const StatusCase& c = GetParam();
    printer_test::PrinterSetup printers;
    printer_test::Simulator printer(c.simulator);
    ASSERT_NE(printer.port(), 0) << "the simulator did not start";
    const std::string port = c.port_prefix + std::to_string(printer.port());
    const std::string data = printers.write_data_file("VKRZ61.INI", "VKRQAPI.DLL", "4");
    printers.add_printer("Plotter", "LPT1:," + port, "VELKO RZ61M28K", "R:\\VKRZ61.DLL", data);

    std::ostringstream out, err;
    std::streambuf* const old_out = std::cout.rdbuf(out.rdbuf());
    std::streambuf* const old_err = std::cerr.rdbuf(err.rdbuf());
    const int code = run({"status", "--printers", printers.list_path()});
    std::cout.rdbuf(old_out);
    std::cerr.rdbuf(old_err);

    EXPECT_EQ(code, c.exit_code);
    std::string message = c.message;
    const std::size_t at = message.find("{port}");
    if (at != std::string::npos)
        message.replace(at, 6, port);
    EXPECT_EQ(err.str(), message);
}

static const StatusCase kStatus[] = {
    {"valid block", {}, "IP_127.0.0.1:", 0, ""},
    {"printer on a longer address",
     {},
     "IP_127.0.0.12:",
     1,
     "plothost: no printer with the driver \"VELKO RZ61M28K\" on port \"IP_127.0.0.1\"\n"},
    {"no answer",
     {"--fault", "silent"},
     "IP_127.0.0.1:",
     1,
     "plothost: no answer from the printer at {port} within 5 s\n"},
    {"not a valid block",
     {"--fault", "malformed"},
     "IP_127.0.0.1:",
     1,
     "plothost: the printer's answer was not a valid information block\n"},
};

INSTANTIATE_TEST_SUITE_P(Printers, StatusMessages, ::testing::ValuesIn(kStatus));

}  // namespace
