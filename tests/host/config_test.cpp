// The host's configuration file against the installed driver: what stands
// under its name when it is not a readable configuration, saving that
// fails or would not read back, the mode and link it keeps, its lock
// file, and a "set" made while the settings dialog is open.
#include "commands.h"
#include "config_store.h"
#include "plothost_run.h"

#include <hcreg.h>
#include <mfc_script.h>
#include <win32_host.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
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

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.make("config"));
        m_root = m_folder.root();
        config = m_root + "/plothost.cfg";
    }
    void TearDown() override
    {
        config_file_testing::clear_faults();
        mfc::clear_script();
        m_folder.remove();
    }

    static bool load(DriverHost& host)
    {
        if (host.load_module(win32::windows_path(VELKO_TEST_DELIVERABLE)) && host.create_definition())
            return true;
        ADD_FAILURE() << host.error();
        return false;
    }

    // One command as plothost runs it: a fresh driver, the configuration
    // applied (a failure is the run's, as in main), then the command.
    int run(const std::vector<std::string>& args, std::string& err)
    {
        DriverHost host;
        if (!load(host))
            return -1;
        std::string error;
        if (!load_configuration(config, *host.definition(), error, load_for(args[0]))) {
            err = error;
            return 1;
        }
        return command(host, args, err);
    }
    int run(const std::vector<std::string>& args)
    {
        std::string err;
        return run(args, err);
    }

    // The command alone, on a definition as the driver built it.
    int command(DriverHost& host, const std::vector<std::string>& args, std::string& err)
    {
        CommandContext context{host, config, std::vector<std::string>(args.begin() + 1, args.end())};
        std::ostringstream o, e;
        std::streambuf* old_out = std::cout.rdbuf(o.rdbuf());
        std::streambuf* old_err = std::cerr.rdbuf(e.rdbuf());
        const int rc = args[0] == "set"    ? run_set(context)
                       : args[0] == "plot" ? run_plot(context)
                       : args[0] == "info" ? run_info(context)
                                           : run_configure(context);
        std::cout.rdbuf(old_out);
        std::cerr.rdbuf(old_err);
        err = e.str();
        out = o.str();
        return rc;
    }

    std::string file(const std::string& name, const std::string& text)
    {
        const std::string path = m_root + "/" + name;
        std::ofstream(path) << text;
        return path;
    }

    // The regular files in a folder, by name.
    static std::vector<std::string> files_in(const std::string& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file())
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // A configuration with settings worth losing: another paper and the
    // monochrome colour system.
    void store_settings()
    {
        ASSERT_EQ(run({"set", "media.size", "A1_Roll_Paper_Portrait"}), 0);
        ASSERT_EQ(run({"set", "res_color_mem.entry", "2"}), 0);
        ASSERT_TRUE(contains(read_text(config), "media.size = A1_Roll_Paper_Portrait\n"));
    }

    Host_Test_Folder m_folder;
    std::string m_root;
    std::string config;
    std::string out;  // what the last command printed on standard output
};

// ---- Reading: only a missing file means the defaults

// Something under the configuration's name that is not a configuration
// file: refused at once, with what it is, and left as it stands.
struct NotAFile {
    const char* name;
    void (*make)(const std::string& path);
    const char* message;
};

class NotAConfiguration : public ConfigFile, public ::testing::WithParamInterface<NotAFile> {};

TEST_P(NotAConfiguration, IsRefusedWithoutWaiting)
{
    GetParam().make(config);
    const fs::file_type kind = fs::symlink_status(config).type();
    const std::string before = fs::is_regular_file(config) ? read_text(config) : std::string();

    DriverHost host;
    ASSERT_TRUE(load(host));
    std::string error;
    EXPECT_FALSE(load_configuration(config, *host.definition(), error));
    EXPECT_TRUE(contains(error, config + ": ")) << error;
    EXPECT_TRUE(contains(error, GetParam().message)) << error;

    std::string err;
    EXPECT_EQ(command(host, {"set", "Device_ID", "2"}, err), 1);
    EXPECT_TRUE(contains(err, GetParam().message)) << err;
    EXPECT_EQ(fs::symlink_status(config).type(), kind);
    if (kind == fs::file_type::regular) {
        EXPECT_EQ(read_text(config), before);
    }
}

// Comment lines, which a reader without a bound would take in whole.
void comments(const std::string& path, long long bytes)
{
    std::string text;
    while (static_cast<long long>(text.size()) < bytes)
        text += "# a comment line of the configuration, read and skipped\n";
    text.resize(static_cast<std::size_t>(bytes - 1));
    std::ofstream(path) << text << "\n";
}

const NotAFile kNotFiles[] = {
    {"Folder", [](const std::string& path) { fs::create_directory(path); }, "is a folder"},
    {"Pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }, "is not a regular file"},
    {"LinkToADevice", [](const std::string& path) { fs::create_symlink("/dev/zero", path); }, "is not a regular file"},
    {"OneByteOverTheBound", [](const std::string& path) { comments(path, kConfigurationFileLimit + 1); },
     "is larger than allowed (65536 bytes)"},
};

INSTANTIATE_TEST_SUITE_P(Rows, NotAConfiguration, ::testing::ValuesIn(kNotFiles),
                         [](const ::testing::TestParamInfo<NotAFile>& info) { return info.param.name; });

// A file of exactly the bound is a configuration as far as its size goes
// (one byte more is refused above).
TEST_F(ConfigFile, UpToTheBoundLoads)
{
    const std::string setting = "media.source = P3\n";
    comments(config, kConfigurationFileLimit - static_cast<long long>(setting.size()));
    std::ofstream(config, std::ios::app) << setting;
    ASSERT_EQ(fs::file_size(config), static_cast<std::uintmax_t>(kConfigurationFileLimit));
    DriverHost host;
    ASSERT_TRUE(load(host));
    std::string error;
    ASSERT_TRUE(load_configuration(config, *host.definition(), error)) << error;
    EXPECT_EQ(host.definition()->get_plotter_configuration()->get_media_configuration()->get_source_name().str(),
              L"P3");
}

TEST_F(ConfigFile, AFolderOnThePathIsNotAMissingFile)
{
    config = file("plain", "") + "/plothost.cfg";
    DriverHost host;
    ASSERT_TRUE(load(host));
    std::string error;
    EXPECT_FALSE(load_configuration(config, *host.definition(), error));
    EXPECT_EQ(error, "cannot read the configuration " + config + ": Not a directory");
}

// A configuration that is there but may not be read: "set" says so and
// keeps the stored paper and colour system instead of writing defaults.
struct Unreadable {
    const char* name;
    int mode;  // -1: the read refused by the fault switch
};

class UnreadableConfiguration : public ConfigFile, public ::testing::WithParamInterface<Unreadable> {};

TEST_P(UnreadableConfiguration, SetSaysSoAndKeepsTheFile)
{
    if (GetParam().mode >= 0 && geteuid() == 0)
        GTEST_SKIP() << "root reads a file whatever its mode; the ReadRefused row fails the read instead";
    store_settings();
    const std::string before = read_text(config);
    if (GetParam().mode >= 0)
        fs::permissions(config, static_cast<fs::perms>(GetParam().mode));
    else
        config_file_testing::fail(config_file_testing::Fault::open, 2);

    DriverHost host;
    ASSERT_TRUE(load(host));
    std::string error, err;
    EXPECT_FALSE(load_configuration(config, *host.definition(), error));
    EXPECT_EQ(error, "cannot read the configuration " + config + ": Permission denied");
    EXPECT_EQ(command(host, {"set", "Device_ID", "2"}, err), 1);
    EXPECT_TRUE(contains(err, "Permission denied")) << err;

    fs::permissions(config, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(read_text(config), before);
}

const Unreadable kUnreadable[] = {
    {"ReadRefused", -1},
    {"WriteOnly", 0200},
    {"NoPermissions", 0},
};

INSTANTIATE_TEST_SUITE_P(Rows, UnreadableConfiguration, ::testing::ValuesIn(kUnreadable),
                         [](const ::testing::TestParamInfo<Unreadable>& info) { return info.param.name; });

// ---- Saving: the good file stays unless the new one is whole

struct SaveFault {
    const char* name;
    config_file_testing::Fault fault;
    const char* message;
};

class FailedSave : public ConfigFile, public ::testing::WithParamInterface<SaveFault> {};

TEST_P(FailedSave, LeavesTheGoodFile)
{
    store_settings();
    const std::string before = read_text(config);
    config_file_testing::fail(GetParam().fault, 1);
    std::string err;
    EXPECT_EQ(run({"set", "Device_ID", "2"}, err), 1);
    EXPECT_TRUE(contains(err, config)) << err;
    EXPECT_TRUE(contains(err, GetParam().message)) << err;
    EXPECT_EQ(read_text(config), before);
    // The new file went with it.
    EXPECT_EQ(files_in(m_root), (std::vector<std::string>{"plothost.cfg", "plothost.cfg.lock"}));
}

const SaveFault kSaveFaults[] = {
    {"Write", config_file_testing::Fault::write, "No space left on device"},
    {"Flush", config_file_testing::Fault::flush, "Input/output error"},
    {"Rename", config_file_testing::Fault::rename, "Input/output error"},
};

INSTANTIATE_TEST_SUITE_P(Rows, FailedSave, ::testing::ValuesIn(kSaveFaults),
                         [](const ::testing::TestParamInfo<SaveFault>& info) { return info.param.name; });

// ---- One rule per setting for the file and "set"

// A value either way into the configuration: typed to "set" and written in
// the file. The driver's description offers three entries of 300 and 600
// dpi, the sources P0 to P3, the ports IP_127.0.0.1 and LPT1:, and the
// item ranges of its Custom capabilities (Device_ID 0 to 2, the gamma
// places 0 and 1, densities -50 to 50, the rest any 32-bit value); colours
// are 0x00BBGGRR.
struct SettingCase {
    const char* name;
    const char* set_name;  // as "set" takes it
    const char* typed;
    const char* line;     // the same value in the file
    const char* refusal;  // part of both messages; null: taken
};

void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.name; }

class EveryWay : public ConfigFile, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(EveryWay, TakesWhatTheOtherTakes)
{
    const SettingCase& c = GetParam();
    std::string err;
    EXPECT_EQ(run({"set", c.set_name, c.typed}, err), c.refusal ? 1 : 0) << err;
    if (c.refusal) {
        EXPECT_TRUE(contains(err, c.refusal)) << err;
        EXPECT_FALSE(fs::exists(config));
    }

    std::ofstream(config) << "# written by hand\n" << c.line << "\n";
    DriverHost host;
    ASSERT_TRUE(load(host));
    std::string error;
    EXPECT_EQ(load_configuration(config, *host.definition(), error), c.refusal == nullptr) << error;
    if (c.refusal) {
        EXPECT_TRUE(contains(error, config + ":2: ")) << error;
        EXPECT_TRUE(contains(error, c.refusal)) << error;
    }
}

const SettingCase kSettingCases[] = {
    {"EntryOfTheList", "res_color_mem.entry", "2", "res_color_mem.entry = 2", nullptr},
    {"EntryPastTheList", "res_color_mem.entry", "3", "res_color_mem.entry = 3",
     "res_color_mem.entry takes 0 (Colour 256), 1 (True colour) or 2 (Monochrome), not 3"},
    {"ResolutionPlace", "res_color_mem.resolution", "0", "res_color_mem.resolution = 0", nullptr},
    {"ResolutionDotsPerInch", "res_color_mem.resolution", "600x600", "res_color_mem.resolution = 600x600", nullptr},
    {"ResolutionOfNoEntry", "res_color_mem.resolution", "1200", "res_color_mem.resolution = 1200",
     "res_color_mem.resolution takes 0 or 1, or the dots per inch 300, 600, 300x300 or 600x600"},
    {"SourceOfTheList", "media.source", "P3", "media.source = P3", nullptr},
    {"SourceNotListed", "media.source", "P7", "media.source = P7", "media.source takes P0, P1, P2 or P3, not P7"},
    {"SizeDescribed", "media.size", "A1_Roll_Paper_Portrait", "media.size = A1_Roll_Paper_Portrait", nullptr},
    {"SizeNotDescribed", "media.size", "A5", "media.size = A5", "media.size A5 is not a media size of the driver"},
    {"PortOfTheList", "io.port", "LPT1:", "io.port = LPT1:", nullptr},
    {"PortNotListed", "io.port", "COM9", "io.port = COM9", "io.port takes IP_127.0.0.1 or LPT1:, not COM9"},
    {"KeyOfNoSetting", "media.colour", "1", "media.colour = 1",
     "unknown setting media.colour; the settings are res_color_mem.entry, res_color_mem.resolution, media.source, "
     "media.size, io.port and the settings items (plothost info lists them)"},
    {"FlagOn", "RASTER_ChangeColor", "true", "item.RASTER_ChangeColor = bool 1", nullptr},
    {"FlagNotABoolean", "RASTER_ChangeColor", "2", "item.RASTER_ChangeColor = bool 2",
     "RASTER_ChangeColor takes true or false (1 or 0), not 2"},
    {"NumberInRange", "Device_ID", "2", "item.Device_ID = long 2", nullptr},
    {"NumberPastItsRange", "Device_ID", "3", "item.Device_ID = long 3", "Device_ID takes 0 to 2, not 3"},
    {"NumberOfAllBits", "Device_ID", "0xFFFFFFFF", "item.Device_ID = long 0xFFFFFFFF",
     "Device_ID takes 0 to 2, not 0xFFFFFFFF"},
    {"GammaPlacePastTheList", "GammaMode_Quality", "77", "item.GammaMode_Quality = long 77",
     "GammaMode_Quality takes 0 or 1, not 77"},
    {"DensityBelowItsRange", "InkDensity_Speed", "-51", "item.InkDensity_Speed = long -51",
     "InkDensity_Speed takes -50 to 50, not -51"},
    {"AnyNumberPast32Bits", "FeedOffset_Speed", "2147483648", "item.FeedOffset_Speed = long 2147483648",
     "FeedOffset_Speed takes -2147483648 to 2147483647, not 2147483648"},
    {"NumberWithLeadingZeros", "FeedOffset_Speed", "010", "item.FeedOffset_Speed = long 010", nullptr},
    {"ColourInHex", "RASTER_RGB_Back_Color", "0x00FF00", "item.RASTER_RGB_Back_Color = long 0x00FF00", nullptr},
    {"ColourWithATopByte", "RASTER_RGB_Back_Color", "0x01000000", "item.RASTER_RGB_Back_Color = long 0x01000000",
     "RASTER_RGB_Back_Color takes a colour 0x00BBGGRR from 0x00000000 to 0x00FFFFFF, not 0x01000000"},
};

INSTANTIATE_TEST_SUITE_P(Rows, EveryWay, ::testing::ValuesIn(kSettingCases),
                         [](const ::testing::TestParamInfo<SettingCase>& info) { return info.param.name; });

// An item written as the other kind of data, either way round: refused
// with the kind it holds, and mended by "set" alone.
struct OtherKind {
    const char* name;
    const char* line;
    const char* message;
    const char *item, *value;  // the "set" that mends it
    const char* mended;        // the line it writes
};

void PrintTo(const OtherKind& c, std::ostream* os) { *os << c.name; }

class ItemOfTheOtherKind : public ConfigFile, public ::testing::WithParamInterface<OtherKind> {};

TEST_P(ItemOfTheOtherKind, IsNamedAndMendedBySet)
{
    const OtherKind& c = GetParam();
    std::ofstream(config) << c.line << "\n";
    DriverHost host;
    ASSERT_TRUE(load(host));
    std::string error;
    EXPECT_FALSE(load_configuration(config, *host.definition(), error));
    EXPECT_EQ(error, config + ":1: " + c.message + "; set it with \"plothost set " + c.item + " VALUE\"");
    std::string err;
    EXPECT_EQ(run({"set", c.item, c.value}, err), 0) << err;
    EXPECT_TRUE(contains(read_text(config), std::string(c.mended) + "\n")) << read_text(config);
    EXPECT_FALSE(contains(read_text(config), c.line));
}

const OtherKind kOtherKinds[] = {
    {"NumberWrittenAsAFlag", "item.Device_ID = bool 1", "Device_ID holds a whole number (long), not bool", "Device_ID",
     "2", "item.Device_ID = long 2"},
    {"FlagWrittenAsANumber", "item.RASTER_ChangeColor = long 1",
     "RASTER_ChangeColor holds true or false (bool), not long", "RASTER_ChangeColor", "true",
     "item.RASTER_ChangeColor = bool 1"},
};

INSTANTIATE_TEST_SUITE_P(Rows, ItemOfTheOtherKind, ::testing::ValuesIn(kOtherKinds),
                         [](const ::testing::TestParamInfo<OtherKind>& info) { return info.param.name; });

// A plot never runs with a value the driver does not take: the file is
// named with the line and the values allowed, and nothing is written.
struct PlotRefusal {
    const char* name;
    const char* line;
    const char* message;
};

void PrintTo(const PlotRefusal& c, std::ostream* os) { *os << c.name; }

class PlotWithTheFile : public ConfigFile, public ::testing::WithParamInterface<PlotRefusal> {};

TEST_P(PlotWithTheFile, RefusesAValueTheDriverDoesNotTake)
{
    std::ofstream(config) << "# plothost plotter configuration\nmedia.source = P0\n" << GetParam().line << "\n";
    const std::string drawing = file("mark.drw", "color 0 0 0\nrect 10 10 20 20\n");
    std::string err;
    EXPECT_EQ(run({"plot", drawing, "-o", m_root + "/mark.prn"}, err), 1);
    EXPECT_EQ(err, config + ":3: " + GetParam().message);
    EXPECT_FALSE(fs::exists(m_root + "/mark.prn"));
}

const PlotRefusal kPlotRefusals[] = {
    {"DeviceIdOfAllBits", "item.Device_ID = long 0xFFFFFFFF",
     "Device_ID takes 0 to 2, not 0xFFFFFFFF; set it with \"plothost set Device_ID VALUE\""},
    {"QualityGammaPastTheList", "item.GammaMode_Quality = long 77",
     "GammaMode_Quality takes 0 or 1, not 77; set it with \"plothost set GammaMode_Quality VALUE\""},
    // 600 as the resolution's place in a list of two is 600 dpi; 1200 is
    // neither a place nor a resolution of the entry.
    {"ResolutionOfNoEntry", "res_color_mem.resolution = 1200",
     "res_color_mem.resolution takes 0 or 1, or the dots per inch 300, 600, 300x300 or 600x600; not 1200; set it "
     "with \"plothost set res_color_mem.resolution VALUE\""},
    // The sizes of the Part's tables: Device_ID 0 has no sheet wider than
    // 24 inches; manual feed takes its own sizes only.
    {"SizeTheModelLacks", "media.size = A0_Roll_Paper_Portrait\nitem.Device_ID = long 0",
     "media.size A0_Roll_Paper_Portrait is not a size the driver offers for source P0 (roll paper) and Device_ID "
     "0; its sizes there are A4_Roll_Paper_Portrait, A4_Roll_Paper_Landscape, A3_Roll_Paper_Portrait, "
     "A3_Roll_Paper_Landscape, A2_Roll_Paper_Portrait, A2_Roll_Paper_Landscape, A1_Roll_Paper_Portrait, "
     "ANSI_B_Roll_Paper_Portrait, ANSI_B_Roll_Paper_Landscape, ANSI_C_Roll_Paper_Portrait, "
     "ANSI_C_Roll_Paper_Landscape, ANSI_D_Roll_Paper_Portrait, ARCH_A_Roll_Paper_Portrait, "
     "ARCH_A_Roll_Paper_Landscape, ARCH_B_Roll_Paper_Portrait, ARCH_B_Roll_Paper_Landscape, "
     "ARCH_C_Roll_Paper_Portrait, ARCH_C_Roll_Paper_Landscape, ARCH_D_Roll_Paper_Portrait or UserDefined; set it "
     "with \"plothost set media.size VALUE\""},
    {"RollSizeForManualFeed", "media.size = A4_Roll_Paper_Portrait\nmedia.source = P3",
     "media.size A4_Roll_Paper_Portrait is not a size the driver offers for source P3 (manual feed) and Device_ID "
     "1; its sizes there are A4_Manual_Feed, A3_Manual_Feed, A2_Manual_Feed, A1_Manual_Feed, A0_Manual_Feed, "
     "ANSI_B_Manual_Feed, ANSI_C_Manual_Feed, ANSI_D_Manual_Feed, ANSI_E_Manual_Feed, ARCH_A_Manual_Feed, "
     "ARCH_B_Manual_Feed, ARCH_C_Manual_Feed, ARCH_D_Manual_Feed, ARCH_E1_Manual_Feed, ARCH_E_Manual_Feed or "
     "UserDefined; set it with \"plothost set media.size VALUE\""},
};

INSTANTIATE_TEST_SUITE_P(Rows, PlotWithTheFile, ::testing::ValuesIn(kPlotRefusals),
                         [](const ::testing::TestParamInfo<PlotRefusal>& info) { return info.param.name; });

// A driver that lists no ports leaves the port to the user: "set", the file
// and the plot's check all take any; with a list, all three keep to it.
TEST_F(ConfigFile, PortsFollowTheDriversListOrItsLackOfOne)
{
    DriverHost listless;
    ASSERT_TRUE(load(listless));
    const HT_Plotter_IO_Capabilities no_ports;
    listless.definition()->get_plotter_capabilities()->set_io_capabilities(&no_ports);
    std::string err;
    EXPECT_EQ(command(listless, {"set", "io.port", "COM9"}, err), 0) << err;
    EXPECT_TRUE(contains(read_text(config), "io.port = COM9\n"));
    EXPECT_TRUE(configuration_problems(*listless.definition()).empty());
    std::string error;
    EXPECT_TRUE(load_configuration(config, *listless.definition(), error)) << error;

    DriverHost listing;
    ASSERT_TRUE(load(listing));
    EXPECT_FALSE(load_configuration(config, *listing.definition(), error));
    EXPECT_TRUE(contains(error, "io.port takes IP_127.0.0.1 or LPT1:, not COM9")) << error;
    fs::remove(config);
    EXPECT_EQ(command(listing, {"set", "io.port", "COM8"}, err), 1);
    EXPECT_TRUE(contains(err, "io.port takes IP_127.0.0.1 or LPT1:, not COM8")) << err;
    listing.definition()->get_plotter_configuration()->get_io_configuration()->set_port_name(L"COM9");
    const std::vector<std::string> problems = configuration_problems(*listing.definition());
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(contains(problems[0], "io.port takes IP_127.0.0.1 or LPT1:, not COM9")) << problems[0];
}

// A setting whose value another one decides (the resolution, a place in
// the entry's list) is checked against the configuration as a whole: a
// change that would leave it outside is refused, and so is a file that
// orders its lines so.
TEST_F(ConfigFile, AChangeThatLeavesAnotherSettingOutsideIsRefused)
{
    DriverHost host;
    ASSERT_TRUE(load(host));
    HT_ResColorMem draft;
    draft.set_name(L"Draft");
    draft.set_colors(2);
    draft.add_resolution(300, 300);
    host.definition()->get_plotter_capabilities()->get_res_color_mem_capabilities()->add_entry(&draft);
    std::string err;
    ASSERT_EQ(command(host, {"set", "res_color_mem.resolution", "600"}, err), 0) << err;
    const std::string before = read_text(config);
    EXPECT_EQ(command(host, {"set", "res_color_mem.entry", "3"}, err), 1);
    EXPECT_TRUE(contains(err,
                         "with res_color_mem.entry 3, res_color_mem.resolution takes 0, or the dots per "
                         "inch 300 or 300x300; not 1; set that first"))
        << err;
    EXPECT_EQ(read_text(config), before);
    EXPECT_EQ(host.definition()->get_plotter_configuration()->get_res_color_mem_configuration()->get_selected_entry(),
              0);

    std::ofstream(config) << "res_color_mem.resolution = 1\nres_color_mem.entry = 3\n";
    std::string error;
    EXPECT_FALSE(load_configuration(config, *host.definition(), error));
    EXPECT_TRUE(contains(error, config + ":1: res_color_mem.resolution takes 0, or the dots per inch")) << error;
}

// The dialog's changes reach the file through the same rules: a value the
// driver does not take (here the page background, which the dialog leaves
// alone, changed while it is open) is not kept and is named, while the
// dialog's other changes are.
TEST_F(ConfigFile, TheDialogsChangesAreCheckedLikeAnyOther)
{
    ASSERT_EQ(run({"set", "media.source", "P1"}), 0);
    const std::string before = read_text(config);
    DriverHost host;
    ASSERT_TRUE(load(host));
    mfc::on_show([&](CWnd*) {
        HT_Smart_Pointer<HT_Custom_Configurations> custom =
            host.definition()->get_plotter_configuration()->get_custom_configuration();
        HT_Std_Long_Custom_Data beyond(0x1000000);
        custom->find_item(L"RASTER_RGB_Back_Color")->set_data(&beyond);
    });
    // Apply Color Conversion, one of the dialog's own changes.
    const std::string script = file("dialog.txt", "show\ncheck 1001\nok\n");
    std::string err;
    EXPECT_EQ(command(host, {"configure", script}, err), 1);
    EXPECT_TRUE(contains(err,
                         "the dialog's RASTER_RGB_Back_Color is not kept: RASTER_RGB_Back_Color takes a colour "
                         "0x00BBGGRR from 0x00000000 to 0x00FFFFFF, not 16777216; it stays 0x00FFFFFF"))
        << err;
    std::string expected = before;
    const std::string change = "item.RASTER_ChangeColor = bool 0";
    const std::size_t at = expected.find(change);
    ASSERT_NE(at, std::string::npos);
    expected.replace(at, change.size(), "item.RASTER_ChangeColor = bool 1");
    EXPECT_EQ(read_text(config), expected);
}

// Editors may start a UTF-8 file with a byte-order mark.
TEST_F(ConfigFile, AByteOrderMarkIsSkipped)
{
    std::ofstream(config) << "\xEF\xBB\xBFmedia.size = A1_Roll_Paper_Portrait\nmedia.source = P1\n";
    DriverHost host;
    ASSERT_TRUE(load(host));
    std::string error;
    ASSERT_TRUE(load_configuration(config, *host.definition(), error)) << error;
    HT_Smart_Pointer<HT_Media_Configuration> media =
        host.definition()->get_plotter_configuration()->get_media_configuration();
    EXPECT_EQ(media->get_size_name().str(), L"A1_Roll_Paper_Portrait");
    EXPECT_EQ(media->get_source_name().str(), L"P1");
}

// The reader ends a value at the line's end and trims its outer blanks: a
// value that would come back otherwise is not saved, and the file keeps
// what it held.
struct UnkeptValue {
    const char* name;
    const char* key;
    const wchar_t* value;
};

class SaveRefuses : public ConfigFile, public ::testing::WithParamInterface<UnkeptValue> {};

TEST_P(SaveRefuses, AValueThatWouldNotReadBack)
{
    ASSERT_EQ(run({"set", "media.source", "P1"}), 0);
    const std::string before = read_text(config);
    DriverHost host;
    ASSERT_TRUE(load(host));
    HT_Smart_Pointer<HT_Plotter_Configuration> settings = host.definition()->get_plotter_configuration();
    HT_Smart_Pointer<HT_Media_Configuration> media = settings->get_media_configuration();
    const std::string key = GetParam().key;
    if (key == "media.source")
        media->set_source_name(GetParam().value);
    else if (key == "media.size")
        media->set_selected_size(media->get_selected_size(), GetParam().value);
    else
        settings->get_io_configuration()->set_port_name(GetParam().value);
    std::string error;
    EXPECT_FALSE(save_configuration(config, *host.definition(), error));
    EXPECT_TRUE(contains(error, "cannot keep " + key)) << error;
    EXPECT_EQ(read_text(config), before);
}

const UnkeptValue kUnkeptValues[] = {
    {"LeadingBlankSource", "media.source", L" P0"},
    {"TrailingBlankSize", "media.size", L"A4_Roll_Paper_Portrait "},
    {"BlanksRoundAPort", "io.port", L" LPT1: "},
    {"TabAfterAPort", "io.port", L"LPT1:\t"},
    {"LineBreakInASize", "media.size", L"A4\nio.port = COM9"},
};

INSTANTIATE_TEST_SUITE_P(Rows, SaveRefuses, ::testing::ValuesIn(kUnkeptValues),
                         [](const ::testing::TestParamInfo<UnkeptValue>& info) { return info.param.name; });

// The umask a run starts with, put back afterwards.
class Umask {
public:
    explicit Umask(mode_t mask) : m_old(umask(mask)) {}
    ~Umask() { umask(m_old); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t m_old;
};

struct ModeCase {
    const char* name;
    int mode;  // of the file replaced; 0: no file yet
    int mask;  // the umask of the run
    int kept;  // the mode of the file written
};

class SavedMode : public ConfigFile, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(SavedMode, IsTheReplacedFilesOrTheUmasks)
{
    if (GetParam().mode != 0) {
        ASSERT_EQ(run({"set", "Device_ID", "2"}), 0);
        fs::permissions(config, static_cast<fs::perms>(GetParam().mode));
    }
    {
        Umask mask(static_cast<mode_t>(GetParam().mask));
        ASSERT_EQ(run({"set", "Device_ID", "0"}), 0);
    }
    struct stat info;
    ASSERT_EQ(stat(config.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, static_cast<mode_t>(GetParam().kept)) << std::oct << (info.st_mode & 07777);
    EXPECT_TRUE(contains(read_text(config), "item.Device_ID = long 0\n"));
}

const ModeCase kModes[] = {
    {"PrivateStaysPrivate", 0600, 022, 0600},     {"GroupReadable", 0640, 022, 0640},
    {"OpenFileUnderATightMask", 0644, 077, 0644}, {"GroupWritable", 0664, 022, 0664},
    {"NewUnderTheUsualMask", 0, 022, 0644},       {"NewUnderAGroupMask", 0, 027, 0640},
    {"NewUnderAPrivateMask", 0, 077, 0600},
};

INSTANTIATE_TEST_SUITE_P(Rows, SavedMode, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

TEST_F(ConfigFile, SaveWritesThroughALink)
{
    fs::create_directories(m_root + "/kept");
    const std::string target = m_root + "/kept/real.cfg";
    std::ofstream(target) << "media.source = P2\n";
    fs::create_symlink("kept/real.cfg", config);
    ASSERT_EQ(run({"set", "Device_ID", "2"}), 0);
    EXPECT_TRUE(fs::is_symlink(config));
    const std::string text = read_text(target);
    EXPECT_TRUE(contains(text, "media.source = P2\n")) << text;
    EXPECT_TRUE(contains(text, "item.Device_ID = long 2\n")) << text;
    // No temporary left; the lock lies beside the file itself.
    EXPECT_EQ(files_in(m_root + "/kept"), (std::vector<std::string>{"real.cfg", "real.cfg.lock"}));
    EXPECT_FALSE(fs::exists(config + ".lock"));
}

TEST_F(ConfigFile, SaveNeverReplacesAPipe)
{
    ASSERT_EQ(mkfifo(config.c_str(), 0644), 0);
    DriverHost host;
    ASSERT_TRUE(load(host));
    std::string error;
    EXPECT_FALSE(save_configuration(config, *host.definition(), error));
    EXPECT_TRUE(contains(error, "is not a regular file")) << error;
    EXPECT_EQ(fs::symlink_status(config).type(), fs::file_type::fifo);
}

// ---- The lock file

struct LockStandIn {
    const char* name;
    void (*make)(const std::string& lock, const std::string& root);
    const char* message;
};

class LockFile : public ConfigFile, public ::testing::WithParamInterface<LockStandIn> {};

TEST_P(LockFile, IsOurOwnRegularFile)
{
    file("victim", "victim");
    const std::string lock = config + ".lock";
    GetParam().make(lock, m_root);
    const fs::file_type kind = fs::symlink_status(lock).type();
    std::string err;
    EXPECT_EQ(run({"set", "Device_ID", "2"}, err), 1);
    EXPECT_TRUE(contains(err, lock)) << err;
    EXPECT_TRUE(contains(err, GetParam().message)) << err;
    EXPECT_EQ(fs::symlink_status(lock).type(), kind);
    EXPECT_EQ(read_text(m_root + "/victim"), "victim");
    EXPECT_FALSE(fs::exists(m_root + "/made-by-the-lock"));
    EXPECT_FALSE(fs::exists(config));
}

const LockStandIn kLockStandIns[] = {
    {"LinkToAFile",
     [](const std::string& lock, const std::string& root) { fs::create_symlink(root + "/victim", lock); },
     "is a symbolic link"},
    {"DanglingLink",
     [](const std::string& lock, const std::string& root) { fs::create_symlink(root + "/made-by-the-lock", lock); },
     "is a symbolic link"},
    {"Folder", [](const std::string& lock, const std::string&) { fs::create_directory(lock); }, "Is a directory"},
    {"Pipe", [](const std::string& lock, const std::string&) { ASSERT_EQ(mkfifo(lock.c_str(), 0644), 0); },
     "is not a regular file"},
};

INSTANTIATE_TEST_SUITE_P(Rows, LockFile, ::testing::ValuesIn(kLockStandIns),
                         [](const ::testing::TestParamInfo<LockStandIn>& info) { return info.param.name; });

// Every name of the configuration takes one lock: while one name holds
// it, another name's lock is refused at once (the probe does not wait),
// and free again once it is let go.
struct LockNames {
    const char* name;
    const char* held;   // the name locked first, under the test's folder
    const char* probe;  // the other name
};

class SharedLock : public ConfigFile, public ::testing::WithParamInterface<LockNames> {
protected:
    void SetUp() override
    {
        ConfigFile::SetUp();
        fs::create_directories(m_root + "/kept");
        std::ofstream(m_root + "/kept/real.cfg") << "media.source = P2\n";
        fs::create_symlink("kept/real.cfg", m_root + "/link.cfg");
        fs::create_symlink("link.cfg", m_root + "/chain.cfg");
        fs::create_symlink("kept/new.cfg", m_root + "/dangling.cfg");
    }
};

TEST_P(SharedLock, HoldsForEveryNameOfTheFile)
{
    const std::string held = m_root + "/" + GetParam().held, probe = m_root + "/" + GetParam().probe;
    {
        ConfigurationLock lock(held);
        ASSERT_TRUE(lock.locked()) << lock.error();
        ConfigurationLock other(probe, ConfigurationLock::Wait::no);
        EXPECT_FALSE(other.locked()) << probe << " took a lock of its own";
        EXPECT_TRUE(contains(other.error(), "Resource temporarily unavailable")) << other.error();
    }
    ConfigurationLock other(probe, ConfigurationLock::Wait::no);
    EXPECT_TRUE(other.locked()) << other.error();
}

const LockNames kLockNames[] = {
    {"LinkThenRealName", "link.cfg", "kept/real.cfg"},
    {"RealNameThenLink", "kept/real.cfg", "link.cfg"},
    {"ChainOfLinks", "chain.cfg", "kept/real.cfg"},
    {"DanglingLinkThenItsTarget", "dangling.cfg", "kept/new.cfg"},
};

INSTANTIATE_TEST_SUITE_P(Rows, SharedLock, ::testing::ValuesIn(kLockNames),
                         [](const ::testing::TestParamInfo<LockNames>& info) { return info.param.name; });

// ---- The settings dialog and "set" at once

TEST_F(ConfigFile, ASetMadeWhileTheDialogIsOpenStays)
{
    ASSERT_EQ(run({"set", "media.source", "P1"}), 0);
    ASSERT_TRUE(contains(read_text(config), "item.GammaMode_Quality = long 1\n"));
    // The dialog changes the quality gamma (1.8 is the list's first entry,
    // 0) and writes Device_ID back as it found it; while it is open another
    // process sets the paper, Device_ID and the quality gamma.
    DriverHost other;
    ASSERT_TRUE(load(other));
    int other_status = -1;
    mfc::on_show([&](CWnd*) {
        const pid_t child = fork();
        if (child == 0) {
            std::string err;
            int rc = command(other, {"set", "media.size", "A1_Save_Roll_Paper"}, err);
            rc |= command(other, {"set", "Device_ID", "2"}, err);
            rc |= command(other, {"set", "GammaMode_Quality", "1"}, err);
            _exit(rc);
        }
        waitpid(child, &other_status, 0);
    });
    const std::string script = file("dialog.txt", "select 1012 1.8\nshow\nok\n");
    std::string err;
    ASSERT_EQ(run({"configure", script}, err), 0) << err;
    ASSERT_TRUE(WIFEXITED(other_status) && WEXITSTATUS(other_status) == 0) << other_status;

    const std::string text = read_text(config);
    EXPECT_TRUE(contains(text, "media.source = P1\n")) << text;
    EXPECT_TRUE(contains(text, "media.size = A1_Save_Roll_Paper\n")) << text;
    EXPECT_TRUE(contains(text, "item.Device_ID = long 2\n")) << text;
    // What the dialog changed is the later word.
    EXPECT_TRUE(contains(text, "item.GammaMode_Quality = long 0\n")) << text;
}

// ---- What the file holds that the driver does not take

// A value in the file that the driver does not take (an earlier build
// wrote it, or a hand did): every other command refuses it with the "set"
// that mends it; "set" of another setting keeps its line as it stands and
// says so; "set" of its own setting replaces it, every other value kept.
struct HeldValue {
    const char* name;
    const char* line;
    const char* setting;  // as "set" takes it
    const char* value;
    const char* mended;  // the line that "set" writes
    const char* refusal;
};

void PrintTo(const HeldValue& c, std::ostream* os) { *os << c.name; }

class HeldInTheFile : public ConfigFile, public ::testing::WithParamInterface<HeldValue> {};

TEST_P(HeldInTheFile, IsMendedBySetAlone)
{
    const HeldValue& c = GetParam();
    const std::string mend = std::string(c.refusal) + "; set it with \"plothost set " + c.setting + " VALUE\"";
    std::ofstream(config) << "# by an earlier build\nmedia.size = A2_Roll_Paper_Portrait\n"
                          << c.line << "\nitem.InkDensity_Quality = long 7\n";
    std::string err;
    EXPECT_EQ(run({"info"}, err), 1);
    EXPECT_EQ(err, config + ":3: " + mend);

    EXPECT_EQ(run({"set", "InkDensity_Speed", "-3"}, err), 0) << err;
    EXPECT_EQ(err, "plothost: " + mend + "\n");
    std::string text = read_text(config);
    for (const std::string& line :
         {std::string(c.line), std::string("media.size = A2_Roll_Paper_Portrait"),
          std::string("item.InkDensity_Quality = long 7"), std::string("item.InkDensity_Speed = long -3")})
        EXPECT_TRUE(contains(text, line + "\n")) << line << " in\n" << text;
    EXPECT_EQ(run({"info"}, err), 1);

    EXPECT_EQ(run({"set", c.setting, c.value}, err), 0) << err;
    EXPECT_EQ(err, "");
    text = read_text(config);
    EXPECT_FALSE(contains(text, c.line)) << text;
    for (const std::string& line :
         {std::string(c.mended), std::string("media.size = A2_Roll_Paper_Portrait"),
          std::string("item.InkDensity_Quality = long 7"), std::string("item.InkDensity_Speed = long -3")})
        EXPECT_TRUE(contains(text, line + "\n")) << line << " in\n" << text;
    EXPECT_EQ(run({"info"}, err), 0) << err;
}

const HeldValue kHeldValues[] = {
    {"GammaPastTheList", "item.GammaMode_Speed = long 5", "GammaMode_Speed", "1", "item.GammaMode_Speed = long 1",
     "GammaMode_Speed takes 0 or 1, not 5"},
    {"ColourWithATopByte", "item.RASTER_RGB_Back_Color = long 0x01000000", "RASTER_RGB_Back_Color", "0xFFFFFF",
     "item.RASTER_RGB_Back_Color = long 16777215",
     "RASTER_RGB_Back_Color takes a colour 0x00BBGGRR from 0x00000000 to 0x00FFFFFF, not 0x01000000"},
    {"NoNumber", "item.FeedOffset_Speed = long ten", "FeedOffset_Speed", "10", "item.FeedOffset_Speed = long 10",
     "FeedOffset_Speed takes -2147483648 to 2147483647, not ten"},
    {"FlagWrittenAsANumber", "item.RASTER_Draw2Black = long 1", "RASTER_Draw2Black", "1",
     "item.RASTER_Draw2Black = bool 1", "RASTER_Draw2Black holds true or false (bool), not long"},
    {"SourceNotListed", "media.source = P7", "media.source", "P0", "media.source = P0",
     "media.source takes P0, P1, P2 or P3, not P7"},
    {"EntryPastTheList", "res_color_mem.entry = 3", "res_color_mem.entry", "1", "res_color_mem.entry = 1",
     "res_color_mem.entry takes 0 (Colour 256), 1 (True colour) or 2 (Monochrome), not 3"},
};

INSTANTIATE_TEST_SUITE_P(Rows, HeldInTheFile, ::testing::ValuesIn(kHeldValues),
                         [](const ::testing::TestParamInfo<HeldValue>& info) { return info.param.name; });

// The dialog's OK replaces such a value with the one it shows, as "set"
// does; Cancel leaves the file as it was.
TEST_F(ConfigFile, TheDialogsOkMendsAValueTheFileHeld)
{
    const std::string held =
        "# by an earlier build\nmedia.size = A2_Roll_Paper_Portrait\n"
        "item.GammaMode_Quality = long 5\n";
    std::ofstream(config) << held;
    std::string err;
    EXPECT_EQ(run({"configure", file("cancel.txt", "cancel\n")}, err), 0) << err;
    EXPECT_EQ(read_text(config), held);
    EXPECT_EQ(run({"configure", file("ok.txt", "select 1012 1.8\nok\n")}, err), 0) << err;
    const std::string text = read_text(config);
    EXPECT_TRUE(contains(text, "item.GammaMode_Quality = long 0\n")) << text;
    EXPECT_TRUE(contains(text, "media.size = A2_Roll_Paper_Portrait\n")) << text;
    EXPECT_EQ(run({"info"}, err), 0) << err;
}

// The dialog's OK keeps what the file held and the dialog did not change,
// and names it as "set" does, since info, plot and status refuse it.
TEST_F(ConfigFile, TheDialogsOkNamesWhatTheFileStillHolds)
{
    std::ofstream(config) << "item.Device_ID = long abc\nitem.GammaMode_Quality = long 5\n";
    std::string err;
    EXPECT_EQ(run({"configure", file("ok.txt", "check 1001\nok\n")}, err), 0) << err;
    for (const char* said :
         {"Device_ID takes 0 to 2, not abc; set it with \"plothost set Device_ID VALUE\"",
          "GammaMode_Quality takes 0 or 1, not 5; set it with \"plothost set GammaMode_Quality VALUE\""})
        EXPECT_TRUE(contains(err, said)) << said << " in\n" << err;
    const std::string text = read_text(config);
    for (const char* line :
         {"item.Device_ID = long abc\n", "item.GammaMode_Quality = long 5\n", "item.RASTER_ChangeColor = bool 1\n"})
        EXPECT_TRUE(contains(text, line)) << line << " in\n" << text;
}

// A file from another version of the driver may name items this one
// lacks: it loads, and "set" keeps those lines for that driver.
TEST_F(ConfigFile, ItemsOfAnotherDriverLoadAndStay)
{
    std::ofstream(config) << "item.Paper_Cutter = long 5\nmedia.size = A1_Roll_Paper_Portrait\n"
                          << "item.Old_Flag = bool 1\nitem.Device_ID = long 2\n";
    DriverHost host;
    ASSERT_TRUE(load(host));
    std::string error;
    ASSERT_TRUE(load_configuration(config, *host.definition(), error)) << error;
    EXPECT_EQ(host.definition()->get_plotter_configuration()->get_media_configuration()->get_size_name().str(),
              L"A1_Roll_Paper_Portrait");
    std::string err;
    ASSERT_EQ(run({"set", "GammaMode_Speed", "0"}, err), 0) << err;
    const std::string text = read_text(config);
    for (const char* line : {"item.Paper_Cutter = long 5\n", "item.Old_Flag = bool 1\n", "item.Device_ID = long 2\n",
                             "media.size = A1_Roll_Paper_Portrait\n", "item.GammaMode_Speed = long 0\n"})
        EXPECT_TRUE(contains(text, line)) << line << " in\n" << text;
}

// The entry brings its colour value: monochrome is 2, as info shows it,
// in the process that set it and in the next.
TEST_F(ConfigFile, AnEntryBringsItsColourValue)
{
    const struct {
        const char* entry;
        const char* output;
    } rows[] = {
        {"2", "Output:         Monochrome, colour system 2, colour value 2, 600 x 600 dpi\n"},
        {"1", "Output:         True colour, colour system 1, colour value 256, 600 x 600 dpi\n"},
    };
    for (const auto& row : rows) {
        DriverHost host;
        ASSERT_TRUE(load(host));
        std::string err;
        ASSERT_EQ(command(host, {"set", "res_color_mem.entry", row.entry}, err), 0) << err;
        ASSERT_EQ(command(host, {"info"}, err), 0) << err;
        EXPECT_TRUE(contains(out, row.output)) << out;
        ASSERT_EQ(run({"info"}, err), 0) << err;
        EXPECT_TRUE(contains(out, row.output)) << out;
    }
}

// A control character in a value would end or break its line: refused by
// "set" and in the file, even where the driver lists no ports and would
// take any name; bytes of UTF-8 are no control characters.
struct ControlCase {
    const char* name;
    const char* port;
    bool taken;
};

void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }

class ControlCharacter : public ConfigFile, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlCharacter, IsNoPartOfAValue)
{
    const ControlCase& c = GetParam();
    DriverHost host;
    ASSERT_TRUE(load(host));
    const HT_Plotter_IO_Capabilities no_ports;
    host.definition()->get_plotter_capabilities()->set_io_capabilities(&no_ports);
    std::string err;
    EXPECT_EQ(command(host, {"set", "io.port", c.port}, err), c.taken ? 0 : 1) << err;
    if (!c.taken) {
        EXPECT_TRUE(contains(err, "io.port cannot hold a line break or other control character")) << err;
        EXPECT_FALSE(fs::exists(config));
    }
    std::ofstream(config) << "io.port = " << c.port << "\n";
    std::string error;
    EXPECT_EQ(load_configuration(config, *host.definition(), error), c.taken) << error;
    if (!c.taken) {
        EXPECT_TRUE(contains(error, config + ":1: io.port cannot hold a line break")) << error;
    }
}

const ControlCase kControlCases[] = {
    {"Delete",
     "COM\x7F"
     "9",
     false},
    {"Escape",
     "COM\x1B"
     "9",
     false},
    {"Tab", "COM\t9", false},
    {"UnitSeparator",
     "COM\x1F"
     "9",
     false},
    {"Utf8Letters", "Drucker-\xC3\xBC", true},
};

INSTANTIATE_TEST_SUITE_P(Rows, ControlCharacter, ::testing::ValuesIn(kControlCases),
                         [](const ::testing::TestParamInfo<ControlCase>& info) { return info.param.name; });

// A key the file names is shown with its control characters escaped: a
// planted escape sequence or the NULs of UTF-16 text never reach the
// terminal as they stand.
TEST_F(ConfigFile, AnUnknownKeyIsShownWithoutItsControlCharacters)
{
    const struct {
        std::string file, shown;
    } rows[] = {
        {"item\x1B[2J.Device_ID = long 1\n", "unknown setting item\\x1B[2J.Device_ID;"},
        {std::string("\xFF\xFEk\0e\0y\0 \0=\0 \0\x31\0\n\0", 18), "unknown setting \xFF\xFEk\\x00e\\x00y\\x00 \\x00;"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shown);
        std::ofstream(config, std::ios::binary) << row.file;
        std::string err;
        EXPECT_EQ(run({"info"}, err), 1);
        EXPECT_TRUE(contains(err, config + ":1: " + row.shown)) << err;
        for (char c : err)
            EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << static_cast<int>(c);
    }
}

// ---- Media sizes by the model and the source

// "set media.size" takes exactly the sizes its refusal lists: the Part's
// tables, 20, 12, 7 and 12 sizes for sources P0 to P3 with Device_ID 0,
// and 27, 16, 11 and 16 with 1 and 2. Every size the driver describes is
// tried for Device_ID 0 on roll paper and on manual feed.
TEST_F(ConfigFile, SetTakesExactlyTheSizesItsRefusalLists)
{
    DriverHost host;
    ASSERT_TRUE(load(host));
    HT_Smart_Pointer<HT_Media_Capabilities> caps =
        host.definition()->get_plotter_capabilities()->get_media_capabilities();
    const int counts[2][4] = {{20, 12, 7, 12}, {27, 16, 11, 16}};
    const char* sources[] = {"P0", "P1", "P2", "P3"};
    for (int id = 0; id < 2; ++id)
        for (int s = 0; s < 4; ++s) {
            SCOPED_TRACE(std::string("Device_ID ") + std::to_string(id) + ", source " + sources[s]);
            std::string err;
            ASSERT_EQ(command(host, {"set", "media.size", "UserDefined"}, err), 0) << err;
            ASSERT_EQ(command(host, {"set", "Device_ID", std::to_string(id)}, err), 0) << err;
            ASSERT_EQ(command(host, {"set", "media.source", sources[s]}, err), 0) << err;
            ASSERT_EQ(command(host, {"set", "media.size", "A5"}, err), 1);
            const std::string marker = "the driver's sizes are ";
            const std::size_t at = err.find(marker);
            ASSERT_NE(at, std::string::npos) << err;
            std::string list = err.substr(at + marker.size());
            list = list.substr(0, list.find('\n'));
            const std::size_t last_or = list.rfind(" or ");
            ASSERT_NE(last_or, std::string::npos) << list;
            list = list.substr(0, last_or) + ", " + list.substr(last_or + 4);
            std::vector<std::string> listed;
            std::istringstream in(list);
            for (std::string name; std::getline(in, name, ',');)
                listed.push_back(name[0] == ' ' ? name.substr(1) : name);
            EXPECT_EQ(listed.size(), std::size_t(counts[id][s])) << list;
            if (id != 0 || (s != 0 && s != 3))
                continue;
            HT_String size;
            for (int i = 0; i < caps->get_size_count(); ++i) {
                ASSERT_TRUE(caps->get_size_name(i, size));
                const std::string name = utf8(size.str());
                const bool in_list = std::find(listed.begin(), listed.end(), name) != listed.end();
                EXPECT_EQ(command(host, {"set", "media.size", name}, err), in_list ? 0 : 1) << name << ": " << err;
                if (!in_list) {
                    EXPECT_TRUE(contains(
                        err, "media.size " + name + " is not a size the driver offers for source " + sources[s]))
                        << err;
                }
            }
        }
}

// A change of Device_ID or source that leaves the stored size outside its
// table is kept and said with the "set" that mends it; a plot refuses the
// size in the same words until it is set, while info shows the settings.
struct LeftOutside {
    const char* name;
    const char* size;     // stored first
    const char* setting;  // then changed
    const char* value;
    const char* said;
    const char* mend;  // a size that fits
};

void PrintTo(const LeftOutside& c, std::ostream* os) { *os << c.name; }

class SizeLeftOutside : public ConfigFile, public ::testing::WithParamInterface<LeftOutside> {};

TEST_P(SizeLeftOutside, IsSaidAndRefusedByThePlot)
{
    const LeftOutside& c = GetParam();
    const std::string drawing = file("mark.drw", "color 0 0 0\nrect 10 10 20 20\n");
    const std::string out = m_root + "/mark.prn";
    std::string err;
    ASSERT_EQ(run({"set", "media.size", c.size}, err), 0) << err;
    EXPECT_EQ(run({"set", c.setting, c.value}, err), 0) << err;
    const std::string lead = "plothost: ";
    ASSERT_EQ(err.compare(0, lead.size() + std::strlen(c.said), lead + c.said), 0) << err;
    const std::string said = err.substr(lead.size(), err.find('\n') - lead.size());
    EXPECT_TRUE(contains(said, "; set it with \"plothost set media.size VALUE\"")) << said;
    EXPECT_TRUE(contains(read_text(config), std::string("media.size = ") + c.size + "\n"));
    EXPECT_EQ(run({"info"}, err), 0) << err;
    EXPECT_EQ(run({"plot", drawing, "-o", out}, err), 1);
    EXPECT_TRUE(contains(err, said)) << err;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(run({"set", "media.size", c.mend}, err), 0) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(run({"plot", drawing, "-o", out}, err), 0) << err;
}

const LeftOutside kLeftOutside[] = {
    {"ModelWithoutA0", "A0_Roll_Paper_Portrait", "Device_ID", "0",
     "media.size A0_Roll_Paper_Portrait is not a size the driver offers for source P0 (roll paper) and Device_ID 0",
     "A1_Roll_Paper_Portrait"},
    {"ManualFeed", "A4_Roll_Paper_Portrait", "media.source", "P3",
     "media.size A4_Roll_Paper_Portrait is not a size the driver offers for source P3 (manual feed) and Device_ID 1",
     "A4_Manual_Feed"},
};

INSTANTIATE_TEST_SUITE_P(Rows, SizeLeftOutside, ::testing::ValuesIn(kLeftOutside),
                         [](const ::testing::TestParamInfo<LeftOutside>& info) { return info.param.name; });

// ---- Where the configuration cannot be locked

// A folder the lock file cannot be made in: the configuration is named,
// and the option that puts it elsewhere.
TEST_F(ConfigFile, ALockThatCannotBeMadeNamesTheConfiguration)
{
    config = m_root + "/no-such-folder/plothost.cfg";
    std::string err;
    EXPECT_EQ(run({"set", "Device_ID", "2"}, err), 1);
    EXPECT_TRUE(contains(err, "cannot open the lock file " + config + ".lock")) << err;
    EXPECT_TRUE(contains(err, "of the configuration " + config)) << err;
    EXPECT_TRUE(contains(err, "--config")) << err;
}

}  // namespace
