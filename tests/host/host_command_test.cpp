// The host program's commands run in process against the installed driver:
// a drawing plotted and previewed, compared pixel by pixel with what it
// asks for, the settings dialog's choices reaching the next plot's job, and
// the printer's information block reaching the page header.
#include "commands.h"
#include "config_store.h"
#include "plothost_run.h"
#include "printer_setup.h"

#include <prndecode.h>

#include <hcreg.h>
#include <mfc_script.h>
#include <win32_host.h>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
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
        ASSERT_TRUE(m_folder.make("host"));
        m_root = m_folder.root();
        config = m_root + "/plothost.cfg";
    }
    void TearDown() override
    {
        mfc::clear_script();
        m_folder.remove();
    }

    int run(const std::vector<std::string>& args) { return run_plothost(config, args); }

    // A run with what it printed on standard output and standard error.
    int run(const std::vector<std::string>& args, std::string& out, std::string& err)
    {
        std::ostringstream o, e;
        std::streambuf* old_out = std::cout.rdbuf(o.rdbuf());
        std::streambuf* old_err = std::cerr.rdbuf(e.rdbuf());
        const int rc = run(args);
        std::cout.rdbuf(old_out);
        std::cerr.rdbuf(old_err);
        out = o.str();
        err = e.str();
        return rc;
    }

    std::string config_text() const
    {
        std::ifstream in(config);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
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
        std::ostringstream text;
        text << in.rdbuf();
        const std::string read = text.str();
        const std::vector<std::uint8_t> data(read.begin(), read.end());
        std::vector<prndecode::Job> jobs;
        prndecode::DecodeError error;
        EXPECT_TRUE(prndecode::decode(data.data(), data.size(), jobs, error)) << error.message;
        return jobs;
    }

    Host_Test_Folder m_folder;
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
    // The printer's port is one where nothing listens.
    bool closed_port = false;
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
    const printer_test::ClosedPort closed;
    const std::string port = c.port_prefix + std::to_string(c.closed_port ? closed.port() : printer.port());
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
    // Only a valid block is printed; a failure leaves nothing a script
    // could read as one.
    if (c.exit_code == 0)
        EXPECT_NE(out.str().find("Block:   valid\n"), std::string::npos) << out.str();
    else
        EXPECT_EQ(out.str(), "");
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
    {"refused", {}, "IP_127.0.0.1:", 1, "plothost: the printer at {port} refused or reset the connection\n", true},
};

INSTANTIATE_TEST_SUITE_P(Printers, StatusMessages, ::testing::ValuesIn(kStatus));

// ---- Which printer status names ----

// status names the printer the query asked, whichever others of the
// driver the list holds before it.
struct AskedCase {
    const char* name;
    std::string first_name;  // a printer of the driver listed first
    bool first_on_port;      // on the configured port (else on another)
};

void PrintTo(const AskedCase& c, std::ostream* os) { *os << c.name; }

class StatusNamesThePrinterAsked : public HostCommands, public ::testing::WithParamInterface<AskedCase> {};

TEST_P(StatusNamesThePrinterAsked, NotAnotherOfTheDriver)
{
    const AskedCase& c = GetParam();
    printer_test::PrinterSetup printers;
    printer_test::Simulator printer({"--block", "01"});
    ASSERT_NE(printer.port(), 0) << "the simulator did not start";
    const printer_test::ClosedPort other;
    const std::string data = printers.write_data_file("VKRZ61.INI", "VKRQAPI.DLL", "4");
    printers.add_printer(c.first_name,
                         c.first_on_port ? printer.port_name() : "IP_127.0.0.2:" + std::to_string(other.port()),
                         "VELKO RZ61M28K", "R:\\VKRZ61.DLL", data);
    printers.add_printer("Plotter", printer.port_name(), "VELKO RZ61M28K", "R:\\VKRZ61.DLL", data);

    std::string out, err;
    ASSERT_EQ(run({"status", "--printers", printers.list_path()}, out, err), 0) << err;
    EXPECT_NE(out.find("Printer: Plotter\nAt:      " + printer.port_name() + "\n"), std::string::npos) << out;
}

static const AskedCase kAsked[] = {
    // The query takes no name it would have to cut (128 bytes).
    {"NameTooLongForTheQuery", std::string(140, 'L'), true},
    {"SameDriverOnAnotherPort", "Other", false},
};

INSTANTIATE_TEST_SUITE_P(Printers, StatusNamesThePrinterAsked, ::testing::ValuesIn(kAsked),
                         [](const auto& info) { return std::string(info.param.name); });

// A printer on a port that is no network port (LPT1:) is one the query
// cannot reach: said so, whatever the library met on the way.
TEST_F(HostCommands, StatusOnAPortThatIsNoNetworkPort)
{
    const printer_test::ClosedPort closed;
    ASSERT_EQ(run({"set", "io.port", "LPT1:"}), 0);
    // The printer on LPT1: alone, and on LPT1: and a refusing network port.
    for (const std::string& ports : {std::string("LPT1:"), "LPT1:," + closed.port_name()}) {
        printer_test::PrinterSetup printers;
        const std::string data = printers.write_data_file("VKRZ61.INI", "VKRQAPI.DLL", "4,0x10000005");
        printers.add_printer("Plotter", ports, "VELKO RZ61M28K", "R:\\VKRZ61.DLL", data);
        std::string out, err;
        EXPECT_EQ(run({"status", "--printers", printers.list_path()}, out, err), 1);
        EXPECT_EQ(out, "");
        EXPECT_EQ(err,
                  "plothost: the printer \"Plotter\" is on port LPT1:, which is no network port: the information "
                  "query reaches a printer only on a port IP_a.b.c.d\n")
            << ports;
    }
}

// An empty VELKO_PRINTER_LIST names no list: status reads the list beside
// the program, as without the variable.
TEST_F(HostCommands, StatusTakesAnEmptyPrinterListVariableAsUnset)
{
    const char* saved = std::getenv("VELKO_PRINTER_LIST");
    const std::string kept = saved != nullptr ? saved : "";
    unsetenv("VELKO_PRINTER_LIST");
    std::string out_unset, err_unset;
    const int unset_code = run({"status"}, out_unset, err_unset);
    setenv("VELKO_PRINTER_LIST", "", 1);
    std::string out, err;
    const int code = run({"status"}, out, err);
    if (saved != nullptr)
        setenv("VELKO_PRINTER_LIST", kept.c_str(), 1);
    else
        unsetenv("VELKO_PRINTER_LIST");
    win32::set_printer_list("");

    EXPECT_EQ(err.find("printer list cannot be read"), std::string::npos) << err;
    EXPECT_EQ(code, unset_code);
    EXPECT_EQ(err, err_unset);
    EXPECT_EQ(out, out_unset);
}

// A plot whose device asks the printer says which printer it waits on, and
// how long the driver may wait, before the wait.
TEST_F(HostCommands, PlotSaysWhichPrinterItWaitsOn)
{
    printer_test::PrinterSetup printers;
    printer_test::Simulator printer({"--block", "01"});
    ASSERT_NE(printer.port(), 0) << "the simulator did not start";
    const std::string data = printers.write_data_file("VKRZ61.INI", "VKRQAPI.DLL", "4");
    printers.add_printer("Plotter", "LPT1:," + printer.port_name(), "VELKO RZ61M28K", "R:\\VKRZ61.DLL", data);
    const std::string drw = file("mark.drw", "color 0 0 0\nrect 10 10 20 20\n");
    std::string out, err;
    ASSERT_EQ(run({"plot", drw, "-o", m_root + "/mark.prn"}, out, err), 0) << err;
    EXPECT_EQ(out.rfind("asking the printer \"Plotter\" at " + printer.port_name() +
                            " for its information block: the driver waits up to 5 s for an answer, 15 s over a raw "
                            "channel\n",
                        0),
              0u)
        << out;

    // Without a printer of the driver, nobody is asked and nothing is said.
    win32::set_printer_list("");
    ASSERT_EQ(run({"plot", drw, "-o", m_root + "/mark.prn"}, out, err), 0) << err;
    EXPECT_EQ(out.find("asking"), std::string::npos) << out;
}

// A printer list that is a device would be read without end.
TEST_F(HostCommands, PrinterListThatIsADeviceIsRefused)
{
    std::string out, err;
    EXPECT_EQ(run({"status", "--printers", "/dev/zero"}, out, err), 1);
    EXPECT_EQ(err,
              "plothost: the printer list cannot be read: /dev/zero: is not a regular file (a pipe or a device)\n");
}

// A value outside what the driver offers is refused with the values it
// takes, and the configuration stays as it was.
struct RefusedSet {
    const char* name;
    const char* key;
    const char* value;
    const char* allowed;  // part of the message
};

class SetRefuses : public HostCommands, public ::testing::WithParamInterface<RefusedSet> {};

TEST_P(SetRefuses, ValuesOutsideTheCapabilities)
{
    ASSERT_EQ(run({"set", "Device_ID", "2"}), 0);
    const std::string before = config_text();
    std::string out, err;
    EXPECT_EQ(run({"set", GetParam().key, GetParam().value}, out, err), 1);
    EXPECT_NE(err.find(GetParam().allowed), std::string::npos) << err;
    EXPECT_EQ(config_text(), before);
}

const RefusedSet kRefusedSets[] = {
    {"ResolutionBeyondTheList", "res_color_mem.resolution", "2", "0 or 1, or the dots per inch 300, 600"},
    {"ResolutionTheEntryLacks", "res_color_mem.resolution", "1200", "300x300 or 600x600"},
    {"UnevenResolution", "res_color_mem.resolution", "300x600", "300x300 or 600x600"},
    {"EntryBeyondTheList", "res_color_mem.entry", "3", "0 (Colour 256), 1 (True colour) or 2 (Monochrome)"},
    {"GammaBeyondTheList", "GammaMode_Speed", "5", "GammaMode_Speed takes 0 or 1"},
    {"ColourModeBeyondTheList", "ColorCorrectMode", "2", "ColorCorrectMode takes 0 or 1"},
    {"DeviceIdBeyondTheGroups", "Device_ID", "3", "Device_ID takes 0 to 2"},
    {"InkDensityAboveFifty", "InkDensity_Quality", "51", "-50 to 50"},
    {"PaperBelowTheList", "PaperKindMode_mk_color", "-1", "0 to 11"},
    {"ColourWithATopByte", "RASTER_RGB_Back_Color", "0x1000000", "0x00000000 to 0x00FFFFFF"},
    {"FlagNotABoolean", "RASTER_ChangeColor", "2", "true or false"},
    {"NotANumber", "GammaMode_Quality", "high", "GammaMode_Quality takes 0 or 1"},
    {"UnknownSource", "media.source", "P7", "P0, P1, P2 or P3"},
    {"UnknownPort", "io.port", "COM9", "IP_127.0.0.1 or LPT1:"},
    {"UnknownItem", "Gamma", "1", "no settings item Gamma"},
    {"LineBreakInASource", "media.source", "P0\nbogus = 1", "control character"},
    {"LineBreakInAPort", "io.port", "LPT1:\nitem.Device_ID = long 9", "control character"},
    {"CarriageReturn", "media.source", "P0\r", "control character"},
    {"Tab", "io.port", "LPT1:\t", "control character"},
    {"DeviceIdInHex", "Device_ID", "0x2", "Device_ID takes 0 to 2, not 0x2"},
    {"BlankBeforeANumber", "Device_ID", " 1", "Device_ID takes 0 to 2, not  1"},
    {"ColourBeyond64Bits", "RASTER_RGB_Swap2_IndexColor", "99999999999999999999", "not 99999999999999999999"},
    {"ColourToReplaceSaysHowBlackAndWhiteAreKept", "RASTER_RGB_Compare1_IndexColor", "-1",
     "RASTER_RGB_Compare1_IndexColor takes a colour 0x00BBGGRR from 0x00000000 to 0x00FFFFFF (as the dialog "
     "stores them here, Black is 0x00FFFFFF and White is 0x00000000), not -1"},
    {"ReplacementSaysHowBlackAndWhiteAreKept", "RASTER_RGB_Swap3_IndexColor", "white",
     "(as the dialog stores them here, Black is 0x00FFFFFF and White is 0x00000000), not white"},
    {"ItemByItsFileKey", "item.Device_ID", "1", "unknown setting item.Device_ID"},
};

INSTANTIATE_TEST_SUITE_P(Rows, SetRefuses, ::testing::ValuesIn(kRefusedSets),
                         [](const ::testing::TestParamInfo<RefusedSet>& info) { return info.param.name; });

// The resolution is kept as the place in the entry's list (0 is 300 dpi,
// 1 is 600 dpi) and also taken as the dots per inch a user types.
struct ResolutionSet {
    const char* name;
    const char* value;
    const char* kept;
};

class SetResolution : public HostCommands, public ::testing::WithParamInterface<ResolutionSet> {};

TEST_P(SetResolution, KeepsThePlaceInTheList)
{
    ASSERT_EQ(run({"set", "res_color_mem.resolution", GetParam().value}), 0);
    EXPECT_NE(config_text().find(std::string("res_color_mem.resolution = ") + GetParam().kept + "\n"),
              std::string::npos)
        << config_text();
}

const ResolutionSet kResolutionSets[] = {
    {"Index0", "0", "0"},   {"Index1", "1", "1"},        {"Dpi300", "300", "0"},
    {"Dpi600", "600", "1"}, {"Pair300", "300x300", "0"}, {"Pair600", "600x600", "1"},
};

INSTANTIATE_TEST_SUITE_P(Rows, SetResolution, ::testing::ValuesIn(kResolutionSets),
                         [](const ::testing::TestParamInfo<ResolutionSet>& info) { return info.param.name; });

TEST_F(HostCommands, LineBreakCannotInjectAKey)
{
    std::string out, err;
    ASSERT_EQ(run({"set", "media.source", "P0\nitem.Device_ID = long 7"}, out, err), 1);
    // Every later command still runs on the file.
    ASSERT_EQ(run({"set", "media.source", "P3"}), 0);
    ASSERT_EQ(run({"info"}, out, err), 0) << err;
    EXPECT_NE(out.find("source P3"), std::string::npos) << out;
    EXPECT_NE(out.find("Device_ID = 1\n"), std::string::npos) << out;
    EXPECT_EQ(config_text().find("long 7"), std::string::npos);
}

TEST_F(HostCommands, SaveRefusesATextThatWouldSpanLines)
{
    // A value that reached the configuration some other way is not written
    // either: the file keeps its previous content.
    ASSERT_EQ(run({"set", "media.source", "P1"}), 0);
    const std::string before = config_text();
    DriverHost host;
    ASSERT_TRUE(host.load_module(win32::windows_path(VELKO_TEST_DELIVERABLE)) && host.create_definition());
    host.definition()->get_plotter_configuration()->get_media_configuration()->set_source_name(L"P0\nbogus = 1");
    std::string error;
    EXPECT_FALSE(save_configuration(config, *host.definition(), error));
    EXPECT_NE(error.find("media.source"), std::string::npos) << error;
    EXPECT_EQ(config_text(), before);
}

// What "set" answers is the value kept, as "info" shows it, never the text
// typed: "010" is ten, not eight, and a colour is shown in hex.
struct SetAnswer {
    const char* name;
    const char* key;
    const char* typed;
    const char* shown;
    const char* line;  // in the file
};

void PrintTo(const SetAnswer& c, std::ostream* os) { *os << c.name; }

class SetAnswers : public HostCommands, public ::testing::WithParamInterface<SetAnswer> {};

TEST_P(SetAnswers, WithTheValueKept)
{
    const SetAnswer& c = GetParam();
    std::string out, err;
    ASSERT_EQ(run({"set", c.key, c.typed}, out, err), 0) << err;
    EXPECT_EQ(out, std::string(c.key) + " = " + c.shown + " (kept in " + config + ")\n");
    EXPECT_NE(config_text().find(std::string(c.line) + "\n"), std::string::npos) << config_text();
}

const SetAnswer kSetAnswers[] = {
    {"ColourWithALeadingZero", "RASTER_RGB_Swap1_IndexColor", "010", "0x0000000A",
     "item.RASTER_RGB_Swap1_IndexColor = long 10"},
    {"ColourInHex", "RASTER_RGB_Compare2_IndexColor", "0x0000FF", "0x000000FF",
     "item.RASTER_RGB_Compare2_IndexColor = long 255"},
    {"NumberWithASign", "Device_ID", "+2", "2", "item.Device_ID = long 2"},
    {"NumberWithLeadingZeros", "FeedOffset_Quality", "-0012", "-12", "item.FeedOffset_Quality = long -12"},
    {"Flag", "RASTER_Draw2Black", "true", "true", "item.RASTER_Draw2Black = bool 1"},
    {"ResolutionInDotsPerInch", "res_color_mem.resolution", "300", "0 (300x300 dpi)", "res_color_mem.resolution = 0"},
    {"Entry", "res_color_mem.entry", "2", "2 (Monochrome)", "res_color_mem.entry = 2"},
    {"Source", "media.source", "P2", "P2", "media.source = P2"},
};

INSTANTIATE_TEST_SUITE_P(Rows, SetAnswers, ::testing::ValuesIn(kSetAnswers),
                         [](const ::testing::TestParamInfo<SetAnswer>& info) { return info.param.name; });

// A size the driver does not describe is refused with the sizes of the
// driver's own table for the configured source and Device_ID: 0 has the
// sheets up to 24 inches wide, 1 and 2 also those of 30 to 36 inches.
struct SizeList {
    const char* name;
    const char* device_id;
    const char* source;
    const char* sizes;
};

void PrintTo(const SizeList& c, std::ostream* os) { *os << c.name; }

class SizeRefusal : public HostCommands, public ::testing::WithParamInterface<SizeList> {};

TEST_P(SizeRefusal, NamesTheDriversSizes)
{
    const SizeList& c = GetParam();
    ASSERT_EQ(run({"set", "Device_ID", c.device_id}), 0);
    ASSERT_EQ(run({"set", "media.source", c.source}), 0);
    const std::string before = config_text();
    std::string out, err;
    EXPECT_EQ(run({"set", "media.size", "A5"}, out, err), 1);
    EXPECT_EQ(err, std::string("plothost: media.size A5 is not a media size of the driver; ") + c.sizes + "\n");
    EXPECT_EQ(config_text(), before);
}

const SizeList kSizeLists[] = {
    {"RollPaperOfTheWideGroup", "1", "P0",
     "for source P0 (roll paper) and Device_ID 1 the driver's sizes are A4_Roll_Paper_Portrait, "
     "A4_Roll_Paper_Landscape, A3_Roll_Paper_Portrait, A3_Roll_Paper_Landscape, A2_Roll_Paper_Portrait, "
     "A2_Roll_Paper_Landscape, A1_Roll_Paper_Portrait, A1_Roll_Paper_Landscape, A0_Roll_Paper_Portrait, "
     "ANSI_B_Roll_Paper_Portrait, ANSI_B_Roll_Paper_Landscape, ANSI_C_Roll_Paper_Portrait, "
     "ANSI_C_Roll_Paper_Landscape, ANSI_D_Roll_Paper_Portrait, ANSI_D_Roll_Paper_Landscape, "
     "ANSI_E_Roll_Paper_Portrait, ARCH_A_Roll_Paper_Portrait, ARCH_A_Roll_Paper_Landscape, "
     "ARCH_B_Roll_Paper_Portrait, ARCH_B_Roll_Paper_Landscape, ARCH_C_Roll_Paper_Portrait, "
     "ARCH_C_Roll_Paper_Landscape, ARCH_D_Roll_Paper_Portrait, ARCH_D_Roll_Paper_Landscape, "
     "ARCH_E1_Roll_Paper_Portrait, ARCH_E_Roll_Paper_Portrait or UserDefined"},
    {"ManualFeedOfTheNarrowGroup", "0", "P3",
     "for source P3 (manual feed) and Device_ID 0 the driver's sizes are A4_Manual_Feed, A3_Manual_Feed, "
     "A2_Manual_Feed, A1_Manual_Feed, ANSI_B_Manual_Feed, ANSI_C_Manual_Feed, ANSI_D_Manual_Feed, "
     "ARCH_A_Manual_Feed, ARCH_B_Manual_Feed, ARCH_C_Manual_Feed, ARCH_D_Manual_Feed or UserDefined"},
    {"BorderlessOfTheWideGroup", "2", "P2",
     "for source P2 (borderless roll paper) and Device_ID 2 the driver's sizes are A2_Roll_Borderless_Landscape, "
     "A1_Roll_Borderless_Portrait, A1_Roll_Borderless_Landscape, A0_Roll_Borderless_Portrait, "
     "ANSI_B_Roll_Borderless_Landscape, ANSI_C_Roll_Borderless_Portrait, ARCH_C_Roll_Borderless_Landscape, "
     "ARCH_D_Roll_Borderless_Portrait, ARCH_D_Roll_Borderless_Landscape, ARCH_E_Roll_Borderless_Portrait or "
     "UserDefined"},
    {"SaveRollPaperOfTheNarrowGroup", "0", "P1",
     "for source P1 (save roll paper) and Device_ID 0 the driver's sizes are A4_Save_Roll_Paper, "
     "A3_Save_Roll_Paper, A2_Save_Roll_Paper, A1_Save_Roll_Paper, ANSI_B_Save_Roll_Paper, ANSI_C_Save_Roll_Paper, "
     "ANSI_D_Save_Roll_Paper, ARCH_A_Save_Roll_Paper, ARCH_B_Save_Roll_Paper, ARCH_C_Save_Roll_Paper, "
     "ARCH_D_Save_Roll_Paper or UserDefined"},
};

INSTANTIATE_TEST_SUITE_P(Rows, SizeRefusal, ::testing::ValuesIn(kSizeLists),
                         [](const ::testing::TestParamInfo<SizeList>& info) { return info.param.name; });

// A command line that is wrong is a usage mistake (64); a value or a file
// that is refused is not (1).
struct ExitCase {
    const char* name;
    std::vector<std::string> args;
    int code;
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class ExitCodes : public HostCommands, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitCodes, TellAMistakeFromARefusal)
{
    std::vector<std::string> args = GetParam().args;
    for (std::string& a : args)
        if (a.rfind("ROOT", 0) == 0)
            a = m_root + a.substr(4);
    std::string out, err;
    EXPECT_EQ(run(args, out, err), GetParam().code) << err;
}

const ExitCase kExitCases[] = {
    {"SetWithoutAValue", {"set", "Device_ID"}, 64},
    {"SetWithTwoValues", {"set", "Device_ID", "1", "2"}, 64},
    {"SetRefused", {"set", "Device_ID", "9"}, 1},
    {"SetOfNoItem", {"set", "Gamma", "1"}, 1},
    {"InfoWithAnArgument", {"info", "more"}, 64},
    {"ConfigureWithoutAScript", {"configure", "--show"}, 64},
    {"ConfigureWithAMissingScript", {"configure", "ROOT/no-such-script.txt"}, 1},
};

INSTANTIATE_TEST_SUITE_P(Rows, ExitCodes, ::testing::ValuesIn(kExitCases),
                         [](const ::testing::TestParamInfo<ExitCase>& info) { return info.param.name; });

TEST_F(HostCommands, ConcurrentSetsLoseNothing)
{
    // Eight writers at once, each its own item, a hundred times over: every
    // round's eight values are all in the file afterwards.
    static const char* const kItems[] = {"FeedOffset_Speed",    "FeedOffset_Quality",    "VacuumIndex_Speed",
                                         "VacuumIndex_Quality", "RollTensionMode_Speed", "RollTensionMode_Quality",
                                         "PaperThick_Speed",    "PaperThick_Quality"};
    ASSERT_EQ(run({"set", "media.source", "P2"}), 0);
    DriverHost host;
    ASSERT_TRUE(host.load_module(win32::windows_path(VELKO_TEST_DELIVERABLE)) && host.create_definition());
    // Eight writer processes started once; each round the test lets all
    // eight go at once and waits for their eight answers.
    struct Writer {
        pid_t pid;
        int go, done;
    };
    std::vector<Writer> writers;
    for (int i = 0; i < 8; ++i) {
        int go[2], done[2];
        ASSERT_EQ(pipe(go), 0);
        ASSERT_EQ(pipe(done), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Only the parent may hold the other writers' ends, or they
            // would never see the end of their input.
            for (const Writer& w : writers) {
                close(w.go);
                close(w.done);
            }
            close(go[1]);
            close(done[0]);
            std::cout.setstate(std::ios::failbit);
            int round = 0;
            while (read(go[0], &round, sizeof round) == sizeof round) {
                CommandContext context{host, config, {kItems[i], std::to_string(round * 10 + i)}};
                const char rc = static_cast<char>(run_set(context));
                if (write(done[1], &rc, 1) != 1)
                    break;
            }
            _exit(0);
        }
        close(go[0]);
        close(done[1]);
        writers.push_back({pid, go[1], done[0]});
    }
    for (int round = 1; round <= 100 && !HasFailure(); ++round) {
        for (const Writer& w : writers)
            ASSERT_EQ(write(w.go, &round, sizeof round), static_cast<ssize_t>(sizeof round));
        for (const Writer& w : writers) {
            char rc = -1;
            EXPECT_EQ(read(w.done, &rc, 1), 1);
            EXPECT_EQ(rc, 0) << "round " << round;
        }
        const std::string text = config_text();
        for (int i = 0; i < 8; ++i)
            EXPECT_NE(text.find(std::string("item.") + kItems[i] + " = long " + std::to_string(round * 10 + i) + "\n"),
                      std::string::npos)
                << "round " << round << ":\n"
                << text;
        EXPECT_NE(text.find("media.source = P2\n"), std::string::npos) << "round " << round;
    }
    for (const Writer& w : writers) {
        close(w.go);
        close(w.done);
        int status = 0;
        EXPECT_EQ(waitpid(w.pid, &status, 0), w.pid);
    }
    // Nothing but the file and its lock is left beside it.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_root))
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"plothost.cfg", "plothost.cfg.lock"}));
}

TEST_F(HostCommands, InfoLabelsItsCodes)
{
    std::string out, err;
    ASSERT_EQ(run({"info"}, out, err), 0) << err;
    // The English build's version block: language 0x0409 with code page 1200.
    EXPECT_NE(out.find("Locale:         language 0x0409, code page 1200 (4B00409)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("platform id "), std::string::npos) << out;
    // Colours in the 0x00BBGGRR convention; the default background is white.
    EXPECT_NE(out.find("  RASTER_RGB_Back_Color = 0x00FFFFFF  (page background; no capability)\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("  RASTER_RGB_Swap1_IndexColor = 0x00000000  (set by the dialog; no capability)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  RASTER_ChangeColor = false  (set by the dialog; no capability)\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("  (no capability)"), std::string::npos) << out;
}

TEST_F(HostCommands, InfoListsThePairsInTheKeysOrder)
{
    static const char* const kPairs[] = {"GammaMode",     "BothSideProcess", "InkDensity",      "InkDensity2",
                                         "FeedOffset",    "VacuumIndex",     "RollTensionMode", "PaperThick",
                                         "PlatenGapMode", "PageDryingTime"};
    std::string out, err;
    ASSERT_EQ(run({"info"}, out, err), 0) << err;
    std::size_t at = 0;
    for (const char* pair : kPairs)
        for (const char* suffix : {"_Speed = ", "_Quality = "}) {
            const std::size_t next = out.find(std::string("  ") + pair + suffix, at);
            ASSERT_NE(next, std::string::npos) << pair << suffix << " missing or out of order:\n" << out;
            at = next;
        }
}

TEST_F(HostCommands, ConfigureOkThenExportThenImport)
{
    // Export opens only after an OK in an earlier opening of the dialog in
    // the same process: three scripts, three openings, one run.
    fs::create_directories(m_root + "/export");
    const std::string exported = m_root + "/export/velkoRZ61M28K.px_";
    const std::string where = utf8(win32::windows_path(exported));
    const std::string ok = file("ok.txt", "select 1012 1.8\nok\n");
    const std::string export_script = file("export.txt", "click 1034\nfile " + where + "\nok\n");
    // 2.2 chosen, then the import brings back the exported paper's 1.8.
    const std::string import_script = file("import.txt", "select 1012 2.2\nclick 1033\nfile " + where + "\nok\n");
    std::string out, err;
    ASSERT_EQ(run({"configure", ok, export_script, import_script}, out, err), 0) << err;
    EXPECT_TRUE(fs::exists(exported)) << out << err;
    EXPECT_NE(config_text().find("item.GammaMode_Quality = long 0\n"), std::string::npos) << config_text();
}

TEST_F(HostCommands, ConfigureStopsAtAScriptThatFails)
{
    const std::string bad = file("bad.txt", "click 4242\n");
    const std::string ok = file("ok.txt", "select 1012 1.8\nok\n");
    std::string out, err;
    EXPECT_EQ(run({"configure", bad, ok}, out, err), 1);
    EXPECT_NE(err.find("bad.txt"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(config));
}

// A dialog script is read within what a script can hold (8192 bytes a
// line, a megabyte in all) from a file or a stream, so that a device, an
// endless pipe or a folder ends the command at once instead of growing
// without end or playing nothing.
struct ScriptInput {
    const char* name;
    // Makes the script under `path` (or names another) and answers its name.
    std::string (*make)(const std::string& path);
    const char* message;  // after "plothost: NAME"; null: the script plays
};

void PrintTo(const ScriptInput& c, std::ostream* os) { *os << c.name; }

// A script of comment lines of `bytes` bytes in all, its last line "ok".
std::string commented_ok(std::size_t bytes, std::size_t line = 64)
{
    std::string text;
    while (text.size() + 3 < bytes) {
        const std::size_t n = std::min(line, bytes - 3 - text.size());
        text += n == 1 ? "\n" : "#" + std::string(n - 2, '-') + "\n";
    }
    return text + "ok\n";
}

std::string written(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

class ScriptInputs : public HostCommands, public ::testing::WithParamInterface<ScriptInput> {};

TEST_P(ScriptInputs, AreReadWithinTheirBound)
{
    const std::string script = GetParam().make(m_root + "/script");
    std::string out, err;
    const bool plays = GetParam().message == nullptr;
    EXPECT_EQ(run({"configure", script}, out, err), plays ? 0 : 1) << err;
    if (plays) {
        EXPECT_EQ(err, "");
        EXPECT_TRUE(fs::exists(config));
    } else {
        EXPECT_EQ(err, "plothost: " + script + GetParam().message);
        EXPECT_FALSE(fs::exists(config));
    }
}

const ScriptInput kScriptInputs[] = {
    {"Folder",
     [](const std::string& path) {
         fs::create_directory(path);
         return path;
     },
     ": is a folder\n"},
    {"Device", [](const std::string&) { return std::string("/dev/zero"); },
     ": is larger than allowed (1048576 bytes)\n"},
    {"Missing", [](const std::string& path) { return path; }, ": No such file or directory\n"},
    {"LineOverTheBound",
     [](const std::string& path) { return written(path, "show\n#" + std::string(8192, '-') + "\nok\n"); },
     ": line 2: longer than 8192 bytes\n"},
    {"LineAtTheBound",
     [](const std::string& path) { return written(path, "show\n#" + std::string(8191, '-') + "\nok\n"); }, nullptr},
    {"ScriptOverTheBound", [](const std::string& path) { return written(path, commented_ok(1048577)); },
     ": is larger than allowed (1048576 bytes)\n"},
    {"ScriptAtTheBound", [](const std::string& path) { return written(path, commented_ok(1048576)); }, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Rows, ScriptInputs, ::testing::ValuesIn(kScriptInputs),
                         [](const ::testing::TestParamInfo<ScriptInput>& info) { return info.param.name; });

// A script from a pipe, as "configure <(...)" hands it over: a child writes
// `text` into a FIFO, `endless` times over when asked, until the reader
// goes.
class ScriptPipe {
public:
    ScriptPipe(const std::string& path, const std::string& text, bool endless) : m_path(path)
    {
        if (mkfifo(path.c_str(), 0600) != 0) {
            ADD_FAILURE() << "no FIFO " << path;
            return;
        }
        m_child = fork();
        if (m_child == 0) {
            signal(SIGPIPE, SIG_DFL);
            const int fd = open(path.c_str(), O_WRONLY);
            do {
                for (std::size_t done = 0; done < text.size();) {
                    const ssize_t n = write(fd, text.data() + done, text.size() - done);
                    if (n <= 0)
                        _exit(0);
                    done += static_cast<std::size_t>(n);
                }
            } while (endless);
            _exit(0);
        }
    }
    ~ScriptPipe()
    {
        if (m_child <= 0)
            return;
        // A writer still waiting for its reader is let go.
        const int fd = open(m_path.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd >= 0)
            close(fd);
        waitpid(m_child, nullptr, 0);
    }
    ScriptPipe(const ScriptPipe&) = delete;
    ScriptPipe& operator=(const ScriptPipe&) = delete;

private:
    std::string m_path;
    pid_t m_child = -1;
};

TEST_F(HostCommands, ConfigureTakesAScriptFromAPipe)
{
    const std::string fifo = m_root + "/script";
    std::string out, err;
    {
        ScriptPipe pipe(fifo, "select 1012 1.8\nok\n", false);
        ASSERT_EQ(run({"configure", fifo}, out, err), 0) << err;
    }
    EXPECT_NE(config_text().find("item.GammaMode_Quality = long 0\n"), std::string::npos) << config_text();
}

TEST_F(HostCommands, ConfigureStopsAnEndlessPipe)
{
    const std::string fifo = m_root + "/script";
    std::string out, err;
    {
        ScriptPipe pipe(fifo, "show\n", true);
        EXPECT_EQ(run({"configure", fifo}, out, err), 1);
    }
    EXPECT_EQ(err, "plothost: " + fifo + ": is larger than allowed (1048576 bytes)\n");
    EXPECT_FALSE(fs::exists(config));
}

// An advanced-definitions file with values outside what the dialog's
// controls offer is still a file of the format: import takes it as it
// stands, without a message, and the values stay in the working file.
struct ImportValue {
    const char* name;
    const char* from;
    const char* to;
};

void PrintTo(const ImportValue& c, std::ostream* os) { *os << c.name; }

class ImportTakesAValue : public HostCommands, public ::testing::WithParamInterface<ImportValue> {};

TEST_P(ImportTakesAValue, AsItStands)
{
    ASSERT_EQ(run({"configure", file("ok.txt", "ok\n")}), 0);
    const std::string working = m_root + "/tmp/velkoRZ61M28K.px_";
    std::ifstream in(working);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = text.find(GetParam().from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::strlen(GetParam().from), GetParam().to);
    fs::create_directories(m_root + "/in");
    const std::string imported = m_root + "/in/velkoRZ61M28K.px_";
    std::ofstream(imported) << text;
    const std::string settings = config_text();

    win32::clear_message_boxes();
    const std::string script =
        file("import.txt", "click 1033\nfile " + utf8(win32::windows_path(imported)) + "\ncancel\n");
    std::string out, err;
    EXPECT_EQ(run({"configure", script}, out, err), 0) << err;
    EXPECT_TRUE(win32::message_boxes().empty());
    std::ifstream after(working);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), text);
    EXPECT_EQ(config_text(), settings);
}

const ImportValue kImportValues[] = {
    {"GammaBelowTheList", "<gamma>1</gamma>", "<gamma>-5</gamma>"},
    {"GammaPastTheList", "<gamma>1</gamma>", "<gamma>5</gamma>"},
    {"DensityPastFifty", "<inkdensity>0</inkdensity>", "<inkdensity>51</inkdensity>"},
    {"BidirectionalTwo", "<bothway>1</bothway>", "<bothway>2</bothway>"},
    {"FeedOffset", "<feedoffset>0</feedoffset>", "<feedoffset>77</feedoffset>"},
};

INSTANTIATE_TEST_SUITE_P(Rows, ImportTakesAValue, ::testing::ValuesIn(kImportValues),
                         [](const ::testing::TestParamInfo<ImportValue>& info) { return info.param.name; });

// A gamma past the list, imported and confirmed, is one value the
// configuration does not take: it is named and the setting keeps its
// value, while the density imported beside it is kept.
TEST_F(HostCommands, AnImportedValueTheConfigurationRefusesCostsNoOther)
{
    ASSERT_EQ(run({"configure", file("ok.txt", "ok\n")}), 0);
    std::ifstream in(m_root + "/tmp/velkoRZ61M28K.px_");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The first paper of the first resolution, the one the dialog shows.
    const std::size_t paper = text.find("<paper01>");
    ASSERT_NE(paper, std::string::npos);
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"<gamma>1<", "<gamma>5<"},
                                   std::pair<std::string, std::string>{"<inkdensity>0<", "<inkdensity>7<"}}) {
        const std::size_t at = text.find(from, paper);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
    fs::create_directories(m_root + "/in");
    const std::string imported = m_root + "/in/velkoRZ61M28K.px_";
    std::ofstream(imported) << text;
    const std::string script = file("import.txt", "click 1033\nfile " + utf8(win32::windows_path(imported)) + "\nok\n");
    std::string out, err;
    EXPECT_EQ(run({"configure", script}, out, err), 1);
    EXPECT_NE(err.find("the dialog's GammaMode_Speed is not kept: GammaMode_Speed takes 0 or 1, not 5; it stays 1"),
              std::string::npos)
        << err;
    const std::string settings = config_text();
    EXPECT_NE(settings.find("item.GammaMode_Speed = long 1\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("item.InkDensity_Speed = long 7\n"), std::string::npos) << settings;
    EXPECT_EQ(run({"info"}, out, err), 0) << err;
}

// A broken description file is named with what is wrong with it, and the
// line and key where there is one, instead of the driver's internal error.
struct DescriptionFault {
    const char* name;
    const char* find;     // text of the installed file, "" for the whole file
    const char* replace;  // null: no file at all
    const char* message;  // after the file's name
    bool fifo = false;    // a FIFO in the file's place
};

class DescriptionFile : public HostCommands, public ::testing::WithParamInterface<DescriptionFault> {};

TEST_P(DescriptionFile, SaysWhatIsWrong)
{
    const DescriptionFault& fault = GetParam();
    const fs::path installed = fs::path(VELKO_TEST_DELIVERABLE).parent_path();
    const std::string module = fs::path(VELKO_TEST_DELIVERABLE).filename().string();
    const std::string drc_name = fs::path(module).stem().string() + ".DRC";
    std::ifstream in(installed / "en-US" / drc_name);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A copy of the driver beside its own description file.
    fs::create_directories(m_root + "/drv/en-US");
    fs::copy_file(installed / module, m_root + "/drv/" + module);
    // The module finds its libraries one folder up, as in bin/.
    for (const auto& entry : fs::directory_iterator(installed.parent_path()))
        if (entry.path().extension() == ".so")
            fs::create_symlink(entry.path(), m_root + "/" + entry.path().filename().string());
    for (const auto& entry : fs::directory_iterator(installed / "en-US"))
        if (entry.path().extension() == ".dll")
            fs::copy_file(entry.path(), m_root + "/drv/en-US/" + entry.path().filename().string());
    const std::string drc = m_root + "/drv/en-US/" + drc_name;
    std::string expected = drc;
    if (fault.replace) {
        if (*fault.find) {
            const std::size_t at = text.find(fault.find);
            ASSERT_NE(at, std::string::npos) << fault.find;
            const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
            text.replace(at, std::strlen(fault.find), fault.replace);
            expected += ", line " + std::to_string(line);
        } else {
            text = fault.replace;
        }
        std::ofstream(drc) << text;
    }
    expected += fault.message;
    if (fault.fifo) {
        fs::remove(drc);
        ASSERT_EQ(mkfifo(drc.c_str(), 0600), 0);
    }

    DriverHost host;
    ASSERT_TRUE(host.load_module(win32::windows_path(m_root + "/drv/" + module))) << host.error();
    EXPECT_FALSE(host.create_definition());
    EXPECT_EQ(host.error(), "the driver description file " + expected);
}

const DescriptionFault kDescriptionFaults[] = {
    {"Missing", "", nullptr, " is missing or cannot be read"},
    {"Empty", "", "", " is empty"},
    {"Fifo", "", "", ": is not a regular file (a pipe or a device)", true},
    {"ZeroResolution", "resolutions = 300x300 600x600", "resolutions = 0x0 600x600",
     ": resolutions: 0x0 is not a resolution (XxY dots per inch, both above zero) in Colour_256"},
    {"NoColours", "colors = 256", "colors = 0", ": Colour_256: colors must be a number of colours above zero"},
    {"UnknownDefault", "default = A4_Roll_Paper_Portrait", "default = A5_Sheet",
     ": default: A5_Sheet is not a size with a sheet"},
    {"UnknownEntry", "entry = \"Colour 256\"", "entry = \"Colour 512\"",
     ": entry: no ResColorMem entry is named \"Colour 512\""},
    {"UnknownSizeSelected", "size = A4_Roll_Paper_Portrait", "size = A5_Sheet",
     ": size: A5_Sheet is not one of the sizes"},
    {"LinkLoop", "    IO {\n        ports", "    Loop -> \\Capabilities\\Loop\n    IO {\n        ports",
     ": Loop: the link to \\Capabilities\\Loop leads to no node (or round in a circle)"},
    {"SyntaxError", "info = \"VELKO large", "descriptor = \"x\" info = \"VELKO large", ": duplicate name 'descriptor'"},
    {"EmptyPrintableArea", "area = 2.963 294.037 2.963 207.037", "area = 2.963 2.963 2.963 207.037",
     ": area: the printable area of A4_Roll_Paper_Landscape is empty (x1 must exceed x0 and y1 must exceed y0)"},
    {"NegativePrintableArea", "area = 2.963 207.037 2.963 294.037", "area = 2.963 207.037 294.037 2.963",
     ": area: the printable area of A4_Roll_Paper_Portrait is empty (x1 must exceed x0 and y1 must exceed y0)"},
};

INSTANTIATE_TEST_SUITE_P(Rows, DescriptionFile, ::testing::ValuesIn(kDescriptionFaults),
                         [](const ::testing::TestParamInfo<DescriptionFault>& info) { return info.param.name; });

// ---- configure's command line and what it says ----

// Every argument is read and checked before the first script plays: a
// mistyped option or a later script that cannot be had changes nothing,
// not even the driver's working file.
struct ConfigureArguments {
    const char* name;
    std::vector<std::string> args;  // OK: a script that confirms; BAD: one that is no script; ROOT: the folder
    int code;
    const char* said;  // on standard error; ROOT as above
};

void PrintTo(const ConfigureArguments& c, std::ostream* os) { *os << c.name; }

class ConfigureChecksFirst : public HostCommands, public ::testing::WithParamInterface<ConfigureArguments> {};

TEST_P(ConfigureChecksFirst, AndChangesNothing)
{
    const std::string ok = file("ok.script", "select 1012 1.8\nok\n");
    const std::string bad = file("bad.script", "select 1012 1.8\nslide 1034 far\nok\n");
    std::vector<std::string> args{"configure"};
    for (const std::string& a : GetParam().args)
        args.push_back(a == "OK" ? ok : a == "BAD" ? bad : a.rfind("ROOT", 0) == 0 ? m_root + a.substr(4) : a);
    std::string said = GetParam().said;
    for (std::size_t at; (at = said.find("ROOT")) != std::string::npos;)
        said.replace(at, 4, m_root);
    std::string out, err;
    EXPECT_EQ(run(args, out, err), GetParam().code);
    EXPECT_EQ(err, said);
    EXPECT_EQ(out, "");
    EXPECT_FALSE(fs::exists(config));
    EXPECT_FALSE(fs::exists(m_folder.tmp() + "/velkoRZ61M28K.px_"));
}

const ConfigureArguments kConfigureArguments[] = {
    {"MistypedOptionAfter", {"OK", "--shwo"}, 64, "plothost: configure: unknown option --shwo\n"},
    {"MistypedOptionBefore", {"--shwo", "OK"}, 64, "plothost: configure: unknown option --shwo\n"},
    {"LaterScriptMissing", {"OK", "ROOT/none.script"}, 1, "plothost: ROOT/none.script: No such file or directory\n"},
    {"LaterScriptAFolder", {"OK", "--show", "ROOT"}, 1, "plothost: ROOT: is a folder\n"},
    {"LaterScriptNoScript",
     {"OK", "BAD"},
     1,
     "plothost: ROOT/bad.script: line 2: \"slide\" needs a number, not \"far\"\n"},
};

INSTANTIATE_TEST_SUITE_P(Rows, ConfigureChecksFirst, ::testing::ValuesIn(kConfigureArguments),
                         [](const ::testing::TestParamInfo<ConfigureArguments>& info) { return info.param.name; });

// After "--" a script may be named as an option would be.
TEST_F(HostCommands, ConfigureTakesAScriptNamedLikeAnOptionAfterTheEndOfOptions)
{
    m_folder.enter();
    file("--show", "select 1012 1.8\nok\n");
    std::string out, err;
    EXPECT_EQ(run({"configure", "--", "--show"}, out, err), 0) << err;
    EXPECT_EQ(out, "--show: settings kept in " + config + "\n");
    EXPECT_NE(config_text().find("item.GammaMode_Quality = long 0\n"), std::string::npos) << config_text();
}

// Export writes the driver's file name in the folder chosen, whatever name
// was typed: configure says where the file went, and only when it went.
TEST_F(HostCommands, ConfigureSaysWhereExportWrote)
{
    fs::create_directories(m_root + "/export");
    const std::string typed = utf8(win32::windows_path(m_root + "/export/mine.px_"));
    const std::string ok = file("ok.txt", "ok\n");
    const std::string export_script = file("export.txt", "click 1034\nfile " + typed + "\nok\n");
    std::string out, err;
    // Without an OK before it, Export is refused and nothing is written.
    EXPECT_EQ(run({"configure", export_script}, out, err), 1);
    EXPECT_EQ(out.find("wrote"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(m_root + "/export/velkoRZ61M28K.px_"));
    ASSERT_EQ(run({"configure", ok, export_script}, out, err), 0) << err;
    EXPECT_EQ(out, ok + ": settings kept in " + config + "\n" + export_script + ": the dialog wrote " + m_root +
                       "/export/velkoRZ61M28K.px_\n" + export_script + ": settings kept in " + config + "\n");
    EXPECT_TRUE(fs::exists(m_root + "/export/velkoRZ61M28K.px_"));
    EXPECT_FALSE(fs::exists(m_root + "/export/mine.px_"));
}

// What went wrong goes to standard error, with the exit status 1; a dialog
// cancelled as the script asks is no failure.
struct ConfigureEnd {
    const char* name;
    const char* script;
    int code;
    const char* out;               // all of standard output; SCRIPT is the script's path
    std::vector<std::string> err;  // the lines of standard error, each after "plothost: SCRIPT: "
};

void PrintTo(const ConfigureEnd& c, std::ostream* os) { *os << c.name; }

class ConfigureEnds : public HostCommands, public ::testing::WithParamInterface<ConfigureEnd> {};

TEST_P(ConfigureEnds, FailuresOnStandardError)
{
    const std::string script = file("s.script", GetParam().script);
    std::string out, err;
    EXPECT_EQ(run({"configure", script}, out, err), GetParam().code);
    std::string expected_out = GetParam().out;
    if (!expected_out.empty())
        expected_out = script + expected_out;
    std::string expected_err;
    for (const std::string& line : GetParam().err)
        expected_err += "plothost: " + script + ": " + line + "\n";
    EXPECT_EQ(out, expected_out);
    EXPECT_EQ(err, expected_err);
}

const ConfigureEnd kConfigureEnds[] = {
    {"Cancelled", "cancel\n", 0, ": the dialog was not confirmed; the configuration is unchanged.\n", {}},
    {"NoSuchControl",
     "click 4242\nok\n",
     1,
     "",
     {"line 1: the dialog \"VELKO Custom Properties\" has no control 4242", "1 script line was not played",
      "the dialog was not confirmed; the configuration is unchanged."}},
    {"LinesLeftAfterTheDialog",
     "cancel\nshow\nshow\n",
     1,
     "",
     {"2 script lines were not played", "the dialog was not confirmed; the configuration is unchanged."}},
};

INSTANTIATE_TEST_SUITE_P(Rows, ConfigureEnds, ::testing::ValuesIn(kConfigureEnds),
                         [](const ::testing::TestParamInfo<ConfigureEnd>& info) { return info.param.name; });

}  // namespace
