// plothost's command line as a user meets it: the usage asked for and
// after a mistake, a line for every command and option, a language the
// driver has no folder for; and what "status" says when the printer list
// cannot be read or the printer cannot be reached.
#include "commands.h"
#include "plothost_run.h"
#include "printer_setup.h"
#include "program_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool starts_with(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

class Cli : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.make("cli"));
        config_ = folder_.root() + "/plothost.cfg";
    }
    void TearDown() override { folder_.remove(); }

    // The program itself, with the test's own configuration file.
    test_support::Program_Result plothost(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--config", config_});
        return test_support::run_program(PLOTHOST_LAUNCHER, PLOTHOST_PROGRAM, args);
    }
    // A command in process, with what it said on each stream.
    int run(const std::vector<std::string>& args, std::string& out, std::string& err)
    {
        std::ostringstream o, e;
        std::streambuf* const old_out = std::cout.rdbuf(o.rdbuf());
        std::streambuf* const old_err = std::cerr.rdbuf(e.rdbuf());
        const int rc = run_plothost(config_, args);
        std::cout.rdbuf(old_out);
        std::cerr.rdbuf(old_err);
        out = o.str();
        err = e.str();
        return rc;
    }

    Host_Test_Folder folder_;
    std::string config_;
};

// ---- Usage ----

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    bool usage_on_stdout;  // else on stderr, after the message
    const char* message;   // empty: none
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class UsageTest : public Cli, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageTest, AskedForOnStdoutAfterAMistakeOnStderr)
{
    const UsageCase& c = GetParam();
    const test_support::Program_Result run = plothost(c.args);
    EXPECT_EQ(run.status, c.status);
    const std::string& usage = c.usage_on_stdout ? run.out : run.err;
    const std::string& other = c.usage_on_stdout ? run.err : run.out;
    const std::string message = *c.message ? std::string("plothost: ") + c.message + "\n" : "";
    EXPECT_TRUE(starts_with(usage, message + "usage: plothost [OPTION...] COMMAND [ARGUMENT...]\n")) << usage;
    EXPECT_EQ(other, "");
}

static const UsageCase kUsage[] = {
    {"Help", {"--help"}, 0, true, ""},
    {"ShortHelp", {"-h"}, 0, true, ""},
    {"HelpAfterACommand", {"status", "--help"}, 0, true, ""},
    {"NoCommand", {}, 64, false, ""},
    {"UnknownCommand", {"bogus"}, 64, false, "unknown command bogus"},
    {"UnknownOption", {"--bogus", "info"}, 64, false, "unknown option --bogus"},
    {"OptionWithoutItsValue", {"info", "--driver"}, 64, false, "--driver needs a value"},
    {"CommandLineOfACommand", {"info", "extra"}, 64, false, ""},
};

INSTANTIATE_TEST_SUITE_P(CommandLines, UsageTest, ::testing::ValuesIn(kUsage),
                         [](const auto& info) { return std::string(info.param.name); });

// Every command and option has a line of its own that says what it is.
struct HelpLine {
    const char* words;
    const char* says;  // part of what the line says
};

void PrintTo(const HelpLine& c, std::ostream* os) { *os << c.words; }

class HelpLineTest : public Cli, public ::testing::WithParamInterface<HelpLine> {};

TEST_P(HelpLineTest, SaysWhatItIs)
{
    const test_support::Program_Result run = plothost({"--help"});
    ASSERT_EQ(run.status, 0);
    // The words start a line; what they are follows on the line or below.
    const std::string words = GetParam().words;
    std::istringstream lines(run.out);
    std::string line, said;
    bool found = false;
    while (std::getline(lines, line)) {
        const std::size_t at = line.find_first_not_of(' ');
        if (!found && at != std::string::npos && line.compare(at, words.size(), words) == 0 &&
            (line.size() == at + words.size() || line[at + words.size()] == ' ')) {
            found = true;
            said = line.substr(at + words.size());
        } else if (found && line.size() > 28 && line.compare(0, 28, std::string(28, ' ')) == 0) {
            said += line;  // its meaning goes on
        } else if (found) {
            break;
        }
    }
    ASSERT_TRUE(found) << run.out;
    EXPECT_NE(said.find(GetParam().says), std::string::npos) << said;
}

static const HelpLine kHelpLines[] = {
    {"info", "settings item"},
    {"set ITEM|KEY VALUE", "configuration file"},
    {"plot DRAWING [PLOTFILE] [-o OUT] [--preview PNG] [--copies N]", "plots a drawing"},
    {"configure SCRIPT... [--show]", "settings dialog"},
    {"status [--printers FILE]", "information block"},
    {"PLOTFILE", "plot file"},
    {"-o OUT", "printer data"},
    {"--preview PNG", "picture"},
    {"--copies N", "1 to 999"},
    {"--show", "dialog"},
    {"--printers FILE", "list of installed printers"},
    {"--language FOLDER", "language folder"},
    {"--driver PATH", "driver module"},
    {"--config FILE", "configuration file"},
    {"-h, --help", "this text"},
};

INSTANTIATE_TEST_SUITE_P(Lines, HelpLineTest, ::testing::ValuesIn(kHelpLines));

// ---- Refusals: the reason, without the usage ----

// The driver takes its texts from the language folder in its own folder.
TEST_F(Cli, LanguageWithoutAFolderNamesTheOnesThere)
{
    const test_support::Program_Result run = plothost({"--language", "de-DE", "info"});
    EXPECT_EQ(run.status, 1);
    const std::string drv = (fs::path(PLOTHOST_PROGRAM).parent_path() / "drv").string();
    EXPECT_EQ(run.err,
              "plothost: there is no language folder de-DE in the driver's folder " + drv + " (it holds en-US)\n");
    EXPECT_EQ(run.out, "");
}

TEST_F(Cli, UnreadablePrinterListIsARefusal)
{
    const test_support::Program_Result run = plothost({"status", "--printers", folder_.root() + "/none.ini"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "plothost: the printer list cannot be read: " + folder_.root() +
                           "/none.ini: " + std::strerror(ENOENT) + "\n");
}

// ---- Status ----

// A printer list the query could not read would look like a machine
// without the printer: it is named, with what is wrong with it.
struct ListCase {
    const char* name;
    std::string (*make)(const std::string& folder);  // the list's path
    const char* reason;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class PrinterListTest : public Cli, public ::testing::WithParamInterface<ListCase> {};

TEST_P(PrinterListTest, IsNamedWithTheReason)
{
    const std::string list = GetParam().make(folder_.root());
    std::string out, err;
    EXPECT_EQ(run({"status", "--printers", list}, out, err), 1);
    EXPECT_EQ(err, "plothost: the printer list cannot be read: " + list + ": " + GetParam().reason + "\n");
    EXPECT_EQ(out, "");
}

static const ListCase kLists[] = {
    {"Missing", [](const std::string& folder) { return folder + "/none.ini"; }, "No such file or directory"},
    {"Folder", [](const std::string& folder) { return folder + "/tmp"; }, "is a folder"},
    {"Device", [](const std::string&) { return std::string("/dev/zero"); },
     "is not a regular file (a pipe or a device)"},
    {"OverItsLimit",
     [](const std::string& folder) {
         const std::string path = folder + "/huge.ini";
         std::ofstream(path) << "[Plotter]\n";
         fs::resize_file(path, (1 << 20) + 1);
         return path;
     },
     "is larger than allowed (1048576 bytes)"},
};

INSTANTIATE_TEST_SUITE_P(Lists, PrinterListTest, ::testing::ValuesIn(kLists),
                         [](const auto& info) { return std::string(info.param.name); });

// A list of exactly the largest size is read.
TEST_F(Cli, PrinterListOfTheLargestSizeIsRead)
{
    const std::string list = folder_.root() + "/full.ini";
    std::ofstream(list) << "; no printers\n";
    fs::resize_file(list, 1 << 20);
    std::string out, err;
    EXPECT_EQ(run({"status", "--printers", list}, out, err), 1);
    EXPECT_EQ(err, "plothost: no printer with the driver \"VELKO RZ61M28K\" on port \"IP_127.0.0.1\"\n");
}

// The network failing on the way to the printer is neither silence nor a
// bad answer: status says what could not be done and why. The library's
// sockets fail as RQCOMM_FAIL tells them.
struct NetworkCase {
    const char* name;
    const char* channels;
    const char* step;     // the socket call that fails
    int error;            // and how
    const char* message;  // {at} is the printer's address
};

void PrintTo(const NetworkCase& c, std::ostream* os) { *os << c.name; }

class StatusNetworkTest : public Cli, public ::testing::WithParamInterface<NetworkCase> {
protected:
    void TearDown() override
    {
        unsetenv("RQCOMM_FAIL");
        Cli::TearDown();
    }
};

TEST_P(StatusNetworkTest, SaysWhyThePrinterCannotBeAsked)
{
    const NetworkCase& c = GetParam();
    printer_test::PrinterSetup printers;
    printer_test::Simulator printer;
    ASSERT_NE(printer.port(), 0) << "the simulator did not start";
    const std::string data = printers.write_data_file("VKRZ61.INI", "VKRQAPI.DLL", c.channels);
    printers.add_printer("Plotter", "LPT1:," + printer.port_name(), "VELKO RZ61M28K", "R:\\VKRZ61.DLL", data);
    setenv("RQCOMM_FAIL", (std::string(c.step) + ":" + std::to_string(c.error)).c_str(), 1);

    std::string out, err;
    EXPECT_EQ(run({"status", "--printers", printers.list_path()}, out, err), 1);
    std::string message = std::string("plothost: ") + c.message + "\n";
    message.replace(message.find("{at}"), 4, printer.port_name());
    EXPECT_EQ(err, message);
    EXPECT_EQ(out, "");
}

static const NetworkCase kNetwork[] = {
    {"NoRouteForTheAnswer", "4", "recv", EHOSTUNREACH, "the printer at {at} cannot be reached: No route to host"},
    {"NetworkDownForTheAnswer", "0x10000005", "recv", ENETDOWN,
     "the printer at {at} cannot be reached: Network is down"},
    {"WaitForTheAnswerFails", "4", "poll", ENOMEM, "the printer at {at} cannot be reached: Cannot allocate memory"},
    {"NoRouteForTheConnection", "0x10000005", "connect", ENETUNREACH,
     "the printer at {at} cannot be reached: Network is unreachable"},
    {"RawQueryNotSent", "0x10000005", "send", ENOBUFS,
     "the query could not be sent to the printer at {at}: No buffer space available"},
    {"DatagramNotSent", "4", "send", EHOSTUNREACH,
     "the query could not be sent to the printer at {at}: No route to host"},
};

INSTANTIATE_TEST_SUITE_P(Failures, StatusNetworkTest, ::testing::ValuesIn(kNetwork),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
