// plothost's command line as a user meets it: the usage asked for and
// after a mistake, a line for every command and option, a language the
// driver has no folder for; and what "status" says when the printer list
// cannot be read or the printer cannot be reached.
#include "commands.h"
#include "plothost_run.h"
#include "printer_setup.h"
#include "program_run.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <iterator>
#include <tuple>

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

// True when text begins with start. Position 0 never exceeds the text's size, so compare does not
// throw; a text shorter than start compares unequal, and an empty start always matches.
bool starts_with(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

// Gives each test a fresh folder and a configuration path inside it. Both ways of running plothost
// below hand that path over, so a test never writes a configuration outside its own folder.
class Cli : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
        // folder.
        ASSERT_TRUE(folder_.make("cli"));
        // The file need not exist yet: the save tests create it by running "set" first.
        config_ = folder_.root() + "/plothost.cfg";
    }
    void TearDown() override { folder_.remove(); }

    // The program itself, with the test's own configuration file.
    test_support::Program_Result plothost(std::vector<std::string> args)
    {
        // --config goes in front of every argument a test gives. A case that names --config
        // itself, such as ConfigurationNamedEmpty, therefore gives it a second time.
        args.insert(args.begin(), {"--config", config_});
        // The program runs as a separate process through the launcher, so the real exit status and
        // both output streams are what the test sees.
        return test_support::run_program(PLOTHOST_LAUNCHER, PLOTHOST_PROGRAM, args);
    }
    // A command in process, with what it said on each stream.
    int run(const std::vector<std::string>& args, std::string& out, std::string& err)
    {
        std::ostringstream o, e;
        // cout and cerr are pointed at string buffers, so output from run_plothost in this process
        // is captured; the old buffers are kept so they can be put back.
        std::streambuf* const old_out = std::cout.rdbuf(o.rdbuf());
        std::streambuf* const old_err = std::cerr.rdbuf(e.rdbuf());
        const int rc = run_plothost(config_, args);
        // Both streams are restored before o and e go out of scope; otherwise later output would
        // go into destroyed buffers.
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

// Help asked for is the usage on standard output; a mistake is one line
// naming it and where help is, on standard error, and exit 64.
struct UsageCase {
    // Names the gtest instance and is what PrintTo shows.
    const char* name;
    std::vector<std::string> args;
    const char* mistake;  // empty: the usage was asked for
};

// gtest prints a failing parameter with this instead of dumping the struct's bytes.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class UsageTest : public Cli, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageTest, AskedForOnStdoutAMistakeInOneLine)
{
    const UsageCase& c = GetParam();
    const test_support::Program_Result run = plothost(c.args);
    // An empty mistake means help was asked for. This branch checks only the usage's first line;
    // the help text's individual lines are checked by HelpLineTest.
    if (!*c.mistake) {
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(starts_with(run.out, "usage: plothost [OPTION...] COMMAND [ARGUMENT...]\n")) << run.out;
        EXPECT_EQ(run.err, "");
        return;
    }
    // For a mistake, the whole of standard error is compared: one line naming it, then the hint,
    // with nothing on standard output.
    EXPECT_EQ(run.status, 64);
    EXPECT_EQ(run.err, std::string("plothost: ") + c.mistake + "\nTry 'plothost --help'.\n");
    EXPECT_EQ(run.out, "");
}

// HelpAfterAMistake shows help winning over an earlier unknown option. The last two rows show that
// "--" ends option parsing both before a command and after one.
static const UsageCase kUsage[] = {
    {"Help", {"--help"}, ""},
    {"ShortHelp", {"-h"}, ""},
    {"HelpAfterACommand", {"status", "--help"}, ""},
    {"HelpAfterAMistake", {"--bogus", "--help"}, ""},
    {"NoCommand", {}, "no command given"},
    {"UnknownCommand", {"plto", "x"}, "unknown command plto"},
    {"UnknownOption", {"--bogus", "info"}, "unknown option --bogus"},
    {"OptionWithoutItsValue", {"info", "--driver"}, "--driver needs a value"},
    {"ConfigurationNamedEmpty", {"--config", "", "info"}, "--config needs a value"},
    {"LanguageNamedEmpty", {"info", "--language", ""}, "--language needs a value"},
    {"PlotOptionBeforePlot", {"-o", "x.prn", "plot", "a.drw"}, "-o is an option of plot: give it after plot"},
    {"ShowBeforeConfigure",
     {"--show", "configure", "a.script"},
     "--show is an option of configure: give it after configure"},
    {"PrintersBeforeStatus",
     {"--printers", "p.ini", "status"},
     "--printers is an option of status: give it after status"},
    {"InfoWithAnArgument", {"info", "extra"}, "info: unexpected argument extra"},
    {"InfoWithAnOption", {"info", "--all"}, "info: unknown option --all"},
    {"SetWithoutAnItem", {"set"}, "set: no item given"},
    {"SetWithoutAValue", {"set", "Device_ID"}, "set: Device_ID needs a value"},
    {"SetWithTwoValues", {"set", "Device_ID", "1", "2"}, "set: 2: set takes one item and one value"},
    {"StatusPrintersWithoutAFile", {"status", "--printers"}, "status: --printers needs a file name"},
    {"StatusWithAnArgument", {"status", "Plotter"}, "status: unexpected argument Plotter"},
    {"StatusWithAnUnknownOption", {"status", "--printer", "p.ini"}, "status: unknown option --printer"},
    {"ConfigureWithoutAScript", {"configure"}, "configure: no script given"},
    {"ConfigureWithOnlyShow", {"configure", "--show"}, "configure: no script given"},
    {"ConfigureWithAMistypedOption", {"configure", "a.script", "--shwo"}, "configure: unknown option --shwo"},
    {"PlotWithoutADrawing", {"plot"}, "plot: no drawing given"},
    {"PlotWithAnUnknownOption", {"plot", "a.drw", "--copy", "2"}, "plot: unknown option --copy"},
    // After "--" nothing is an option, not even --help.
    {"HelpAfterTheEndOfOptions", {"--", "--help"}, "unknown command --help"},
    {"HelpAfterTheEndOfACommandsOptions", {"info", "--", "--help"}, "info: unexpected argument --help"},
};

// Each instance is named after its row, so the names must be unique and made only of letters,
// digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(CommandLines, UsageTest, ::testing::ValuesIn(kUsage),
                         [](const auto& info) { return std::string(info.param.name); });

// The version is asked for wherever the option stands, before anything is
// loaded or checked.
struct VersionCase {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class VersionTest : public Cli, public ::testing::WithParamInterface<VersionCase> {};

// The WithAMissingDriver row gives a driver path that does not exist. Success there shows the
// version is printed before the driver is looked at.
TEST_P(VersionTest, IsTheProjectsOnStdout)
{
    const test_support::Program_Result run = plothost(GetParam().args);
    EXPECT_EQ(run.status, 0);
    // Expected output is the program name, a space, the build's version text and exactly one
    // newline.
    EXPECT_EQ(run.out, std::string("plothost ") + VELKO_VERSION_TEXT + "\n");
    EXPECT_EQ(run.err, "");
}

static const VersionCase kVersions[] = {
    {"Alone", {"--version"}},
    {"AfterACommand", {"plot", "--version"}},
    {"WithAMissingDriver", {"--driver", "/nonexistent/x.hdi", "--version"}},
};

INSTANTIATE_TEST_SUITE_P(Places, VersionTest, ::testing::ValuesIn(kVersions),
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
    // Lines are scanned for the first one whose first non-space text is exactly the words. The
    // words must be followed by a space or by the end of the line.
    std::istringstream lines(run.out);
    std::string line, said;
    bool found = false;
    while (std::getline(lines, line)) {
        const std::size_t at = line.find_first_not_of(' ');
        // The character check keeps a row from matching a longer entry. For example, the "--" row
        // cannot match "--preview PNG", because the character after "--" is 'p'. The !found guard
        // keeps only the first match.
        if (!found && at != std::string::npos && line.compare(at, words.size(), words) == 0 &&
            (line.size() == at + words.size() || line[at + words.size()] == ' ')) {
            found = true;
            // May be empty when the meaning starts on the next line.
            said = line.substr(at + words.size());
        } else if (found && line.size() > 28 && line.compare(0, 28, std::string(28, ' ')) == 0) {
            said += line;  // its meaning goes on
        } else if (found) {
            break;
        }
    }
    ASSERT_TRUE(found) << run.out;
    // The expected phrase need only appear somewhere in the joined text, so wording around it can
    // change.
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
    {"--version", "version"},
    {"--", "ends the options"},
};

// With no name generator, instances are numbered by position, so inserting a row renumbers every
// row after it.
INSTANTIATE_TEST_SUITE_P(Lines, HelpLineTest, ::testing::ValuesIn(kHelpLines));

// ---- Refusals: the reason, without the usage ----

// The driver takes its texts from the language folder in its own folder.
TEST_F(Cli, LanguageWithoutAFolderNamesTheOnesThere)
{
    const test_support::Program_Result run = plothost({"--language", "de-DE", "info"});
    EXPECT_EQ(run.status, 1);
    // The expected folder is derived from the built program's own path, so the test follows
    // wherever the build places it.
    const std::string drv = (fs::path(PLOTHOST_PROGRAM).parent_path() / "drv").string();
    EXPECT_EQ(run.err,
              "plothost: there is no language folder de-DE in the driver's folder " + drv + " (it holds en-US)\n");
    EXPECT_EQ(run.out, "");
}

TEST_F(Cli, UnreadablePrinterListIsARefusal)
{
    // Runs out of process to check the real exit status. The reason comes from strerror, so it
    // follows the C library's wording rather than a fixed text.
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
    // Prepares whatever the case needs inside the test folder and returns the path. The
    // captureless lambdas in the table convert to this function pointer.
    std::string (*make)(const std::string& folder);  // the list's path
    const char* reason;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class PrinterListTest : public Cli, public ::testing::WithParamInterface<ListCase> {};

TEST_P(PrinterListTest, IsNamedWithTheReason)
{
    const std::string list = GetParam().make(folder_.root());
    std::string out, err;
    // Runs in process, so the test sees the command's return value and both streams without a
    // child process.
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
         // The temporary stream is destroyed at the end of its statement, which flushes and closes
         // the file before it is resized.
         const std::string path = folder + "/huge.ini";
         std::ofstream(path) << "[Plotter]\n";
         // (1 << 20) + 1 is 1048577 bytes, one past the 1048576 named in the expected reason.
         // Growing a file fills the new bytes with zeros.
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
    // Exactly 1048576 bytes, the limit itself.
    fs::resize_file(list, 1 << 20);
    std::string out, err;
    // Here the failure is that no printer matches. That shows the file passed the size check and
    // was searched.
    EXPECT_EQ(run({"status", "--printers", list}, out, err), 1);
    EXPECT_EQ(err, "plothost: no printer with the driver \"VELKO RZ61M28K\" on port \"IP_127.0.0.1\"\n");
}

// The network failing on the way to the printer is neither silence nor a
// bad answer: status says what could not be done and why. The library's
// sockets fail as RQCOMM_FAIL tells them.
struct NetworkCase {
    const char* name;
    // Passed unchanged to the printer data file the setup writes.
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
        // The variable is removed before the base TearDown, even after a failed expectation. This
        // keeps it from reaching later tests in the same process.
        unsetenv("RQCOMM_FAIL");
        Cli::TearDown();
    }
};

TEST_P(StatusNetworkTest, SaysWhyThePrinterCannotBeAsked)
{
    const NetworkCase& c = GetParam();
    printer_test::PrinterSetup printers;
    printer_test::Simulator printer;
    // A port of 0 means the simulator is not listening. The test stops here rather than report a
    // network failure the simulator caused.
    ASSERT_NE(printer.port(), 0) << "the simulator did not start";
    const std::string data = printers.write_data_file("VKRZ61.INI", "VKRQAPI.DLL", c.channels);
    // The printer's port is "LPT1:," followed by the simulator's port name, the same text that
    // replaces {at} in the expected message.
    printers.add_printer("Plotter", "LPT1:," + printer.port_name(), "VELKO RZ61M28K", "R:\\VKRZ61.DLL", data);
    // The value is "step:error", for example "recv:" followed by EHOSTUNREACH's number. It is set
    // in this process's environment, which the in-process run below reads; overwrite 1 replaces
    // any earlier value.
    setenv("RQCOMM_FAIL", (std::string(c.step) + ":" + std::to_string(c.error)).c_str(), 1);

    std::string out, err;
    EXPECT_EQ(run({"status", "--printers", printers.list_path()}, out, err), 1);
    std::string message = std::string("plothost: ") + c.message + "\n";
    // Only the first {at} is replaced; each row's message holds exactly one. "{at}" is 4
    // characters long.
    message.replace(message.find("{at}"), 4, printer.port_name());
    EXPECT_EQ(err, message);
    EXPECT_EQ(out, "");
}

// Failures at recv, poll and connect read "cannot be reached"; failures at send read "could not be
// sent". Each message ends with the system's text for the error.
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

// ---- printersim's command line ----

// As plothost's: help on standard output, a mistake in one line with where
// help is, exit 64.
struct SimulatorLine {
    const char* name;
    std::vector<std::string> args;
    const char* mistake;  // empty: help asked for
};

void PrintTo(const SimulatorLine& c, std::ostream* os) { *os << c.name; }

// Does not derive from Cli: printersim is run without a configuration, so no test folder is made.
class SimulatorLines : public ::testing::TestWithParam<SimulatorLine> {};

TEST_P(SimulatorLines, HelpOnStdoutAMistakeInOneLine)
{
    const SimulatorLine& c = GetParam();
    const test_support::Program_Result run =
        test_support::run_program(PRINTER_TEST_LAUNCHER, PRINTER_TEST_SIMULATOR, c.args);
    if (!*c.mistake) {
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(starts_with(run.out, "usage: printersim ")) << run.out;
        // Beyond the first line, help must at least mention --fault.
        EXPECT_NE(run.out.find("--fault"), std::string::npos) << run.out;
        EXPECT_EQ(run.err, "");
        return;
    }
    EXPECT_EQ(run.status, 64);
    EXPECT_EQ(run.err, std::string("printersim: ") + c.mistake + "\nTry 'printersim --help'.\n");
    EXPECT_EQ(run.out, "");
}

// PortEmpty shows an empty value echoed back: nothing stands between "--port " and the colon.
// PortTooLarge shows 65536 refused, one past the largest accepted port.
static const SimulatorLine kSimulatorLines[] = {
    {"Help", {"--help"}, ""},
    {"ShortHelp", {"-h"}, ""},
    {"PortWithoutANumber", {"--port"}, "--port needs a value"},
    {"PortNotANumber", {"--port", "x"}, "--port x: the port is a whole number from 0 to 65535"},
    {"PortEmpty", {"--port", ""}, "--port : the port is a whole number from 0 to 65535"},
    {"PortTooLarge", {"--port", "65536"}, "--port 65536: the port is a whole number from 0 to 65535"},
    {"OddHex", {"--block", "abc"}, "--block abc: the block is written as pairs of hex digits"},
    {"UnknownFault",
     {"--fault", "loud"},
     "--fault loud: the faults are none, silent, short, malformed, wrong-oid and huge-length"},
    {"UnknownOption", {"--ports", "1"}, "unknown option --ports"},
    {"Argument", {"16161"}, "unexpected argument 16161"},
    {"HelpAfterTheEndOfOptions", {"--", "--help"}, "unexpected argument --help"},
};

INSTANTIATE_TEST_SUITE_P(CommandLines, SimulatorLines, ::testing::ValuesIn(kSimulatorLines),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain TEST: it needs no folder or configuration.
TEST(SimulatorVersion, IsTheProjectsOnStdout)
{
    const test_support::Program_Result run =
        test_support::run_program(PRINTER_TEST_LAUNCHER, PRINTER_TEST_SIMULATOR, {"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string("printersim ") + VELKO_VERSION_TEXT + "\n");
    EXPECT_EQ(run.err, "");
}

// ---- The driver's path ----

// A driver path where no driver stands is said as such, before anything
// is asked of its folder; one that cannot be loaded is said with the
// system's reason.
struct DriverCase {
    const char* name;
    const char* driver;   // FOLDER is the test's folder
    const char* message;  // {driver} is the path
};

void PrintTo(const DriverCase& c, std::ostream* os) { *os << c.name; }

class DriverPath : public Cli, public ::testing::WithParamInterface<DriverCase> {};

TEST_P(DriverPath, SaysWhatIsThere)
{
    // A drv folder with an en-US subfolder is made, so the AFolder row names a real folder.
    // zeros.hdi, 256 zero bytes, exists but is not a loadable module.
    fs::create_directories(folder_.root() + "/drv/en-US");
    std::ofstream(folder_.root() + "/drv/zeros.hdi") << std::string(256, '\0');
    std::string driver = GetParam().driver;
    // rfind with position 0 is a starts-with test. substr(6) drops the six letters of FOLDER and
    // keeps the slash, so "FOLDER/drv" becomes the root followed by "/drv".
    if (driver.rfind("FOLDER", 0) == 0)
        driver = folder_.root() + driver.substr(6);
    const test_support::Program_Result run = plothost({"--driver", driver, "info"});
    EXPECT_EQ(run.status, 1);
    std::string message = std::string("plothost: ") + GetParam().message + "\n";
    // "{driver}" is 8 characters long.
    message.replace(message.find("{driver}"), 8, driver);
    EXPECT_EQ(run.err, message);
    EXPECT_EQ(run.out, "");
}

// NoModule's expected reason after the colon is the system loader's own text for a file that is
// not a module.
static const DriverCase kDrivers[] = {
    {"NoFile", "FOLDER/drv/none.hdi", "there is no driver at {driver}"},
    {"NoFolder", "/nonexistent.hdi", "there is no driver at {driver}"},
    {"NoFolderOnTheWay", "FOLDER/none/x.hdi", "there is no driver at {driver}"},
    {"AFolder", "FOLDER/drv", "there is no driver at {driver}: it is a folder"},
    {"NoModule", "FOLDER/drv/zeros.hdi", "cannot load the driver {driver}: invalid ELF header"},
};

INSTANTIATE_TEST_SUITE_P(Paths, DriverPath, ::testing::ValuesIn(kDrivers),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A signal in the middle of a save ----

// plothost (made to stop in the middle of saving the configuration) ended
// there by a signal leaves no temporary, and the old file whole.
struct SaveCase {
    const char* name;
    std::vector<std::string> args;  // SCRIPT is a script that confirms the dialog
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

// Each parameter pairs a save case with a signal. The Combine below makes every pair: 2 cases by 3
// signals gives 6 tests.
class SaveStops : public Cli, public ::testing::WithParamInterface<std::tuple<SaveCase, int>> {};

TEST_P(SaveStops, LeaveNoTemporaryAndTheOldFile)
{
    const int sig = std::get<1>(GetParam());
    // A first, successful set writes the configuration, so there is an old file to compare with
    // afterwards.
    ASSERT_EQ(plothost({"set", "FeedOffset_Speed", "3"}).status, 0);
    std::ifstream old_in(config_);
    const std::string old((std::istreambuf_iterator<char>(old_in)), std::istreambuf_iterator<char>());
    // The script and said.txt go in tmp because the listing below counts only files directly in
    // the root; folders are skipped.
    const std::string script = folder_.root() + "/tmp/ok.script";
    std::ofstream(script) << "select 1012 1.8\nok\n";

    std::vector<std::string> command;
    // The launcher is split at each '|' into separate words, so "a|b" gives "a" and "b". An empty
    // launcher adds no words.
    for (std::string launcher = PLOTHOST_LAUNCHER; !launcher.empty();) {
        const std::size_t bar = launcher.find('|');
        command.push_back(launcher.substr(0, bar));
        launcher = bar == std::string::npos ? "" : launcher.substr(bar + 1);
    }
    // The command is the launcher words, then the stopping build, the test's configuration and the
    // case's arguments, with SCRIPT replaced by the script's path.
    command.insert(command.end(), {PLOTHOST_STOPPING, "--config", config_});
    for (const std::string& a : std::get<0>(GetParam()).args)
        command.push_back(a == "SCRIPT" ? script : a);
    // argv points into command's strings, so command must not change from here on. The trailing
    // null ends the list for execvp.
    std::vector<char*> argv;
    for (std::string& word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string said = folder_.root() + "/tmp/said.txt";

    // The child writes the pipe's write end; the parent takes one byte read from it as the sign
    // that the save was reached.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        // The child keeps only the write end. Its number and the file name at which to stop are
        // passed through the environment.
        close(ready[0]);
        setenv("PLOTHOST_STOP_FD", std::to_string(ready[1]).c_str(), 1);
        setenv("PLOTHOST_STOP_AT", "plothost.cfg", 1);
        // As in the foreground, whatever the test runner ignores.
        signal(sig, SIG_DFL);
        // Both output streams of the child go to said.txt, which the failure message below prints.
        const int out = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        execvp(argv[0], argv.data());
        // Reached only if execvp fails. _exit leaves the child without running the parent's exit
        // handlers or flushing its copied buffers.
        _exit(127);
    }
    // With the parent's write end closed, read returns end of file instead of blocking if the
    // child exits without writing.
    close(ready[1]);
    char byte = 0;
    // child > 0 rules out a failed fork; short-circuit evaluation then skips the read.
    const bool reached = child > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    EXPECT_TRUE(reached) << "plothost never reached the save";
    if (child > 0 && reached)
        kill(child, sig);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::ifstream said_in(said);
    // The child must end by exactly the signal sent. A child that caught the signal and exited
    // normally fails here, and its output is shown.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig)
        << "wait status " << status << ": " << std::string(std::istreambuf_iterator<char>(said_in), {});

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_.root()))
        if (!entry.is_directory())
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // Only the configuration and its lock may remain, so any temporary left by the save would show
    // up as an extra name. Sorting makes the comparison independent of directory order.
    EXPECT_EQ(names, (std::vector<std::string>{"plothost.cfg", "plothost.cfg.lock"}));
    std::ifstream now_in(config_);
    // The file must match the one written by the first set byte for byte: 3, not the 5 the
    // interrupted set was writing.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(now_in), {}), old);
}

static const SaveCase kSaves[] = {
    {"Set", {"set", "FeedOffset_Speed", "5"}},
    {"Configure", {"configure", "SCRIPT"}},
};

INSTANTIATE_TEST_SUITE_P(Saves, SaveStops,
                         ::testing::Combine(::testing::ValuesIn(kSaves), ::testing::Values(SIGINT, SIGTERM, SIGHUP)),
                         [](const auto& info) {
                             // Each instance is named after its case and its signal, for example
                             // SetInterrupt or ConfigureHangUp. Any signal other than SIGINT or
                             // SIGTERM is called HangUp, which holds because only three signals
                             // are combined.
                             const int sig = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) + (sig == SIGINT    ? "Interrupt"
                                                                                 : sig == SIGTERM ? "Terminate"
                                                                                                  : "HangUp");
                         });

}  // namespace
