// plothost: plays the CAD host for the VELKO RZ61M28K driver. It loads the
// driver as the host does, applies its saved configuration and runs one
// command (see kCommands; the options in kOptions).
#include "commands.h"
#include "config_store.h"
#include "messages.h"
#include "plot_drawing.h"

#include <hcreg.h>
#include <safeio.h>
#include <win32_host.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#ifndef VELKO_MODULE_FILE
#error "VELKO_MODULE_FILE names the driver module"
#endif
#ifndef VELKO_VERSION
#error "VELKO_VERSION is what --version says"
#endif

namespace {

// The usage text is made from these two tables.
const Command kCommands[] = {
    {"info", "", "prints what the host learns from the driver and every settings item with its value", run_info},
    {"set", "ITEM|KEY VALUE",
     "changes one settings item (or a key such as media.size) and keeps it in the configuration file", run_set},
    {"plot", "DRAWING [PLOTFILE] [-o OUT] [--preview PNG] [--copies N]",
     "plots a drawing (examples/drawing-format.md) through the driver", run_plot},
    {"configure", "SCRIPT... [--show]",
     "opens the driver's settings dialog once per script, which plays the user (platform/mfc/SCRIPT.md); OK keeps "
     "the settings in the configuration file",
     run_configure},
    {"status", "[--printers FILE]", "asks the printer for its information block and prints it in hex", run_status},
};

struct OptionHelp {
    const char* command;  // nullptr: an option of the program, before or after the command
    const char* words;
    const char* what;
};

const OptionHelp kOptions[] = {
    {"plot", "PLOTFILE", "a plot file: the plot goes to it, in one copy, instead of to the device"},
    {"plot", "-o OUT", "keeps the printer data of a plot to the device in OUT"},
    {"plot", "--preview PNG", "writes the first page of every copy as a picture (copy 2 of page.png as page-2.png)"},
    {"plot", "--copies N", "sends the job to the device N times (1 to 999)"},
    {"configure", "--show", "prints every dialog as it stood when it closed"},
    {"status", "--printers FILE",
     "the list of installed printers (default: the file VELKO_PRINTER_LIST names, else printers.ini beside "
     "plothost)"},
    {nullptr, "--language FOLDER", "the host's language folder, in the driver's folder (default en-US)"},
    {nullptr, "--driver PATH", "the driver module, a Windows path (default: the one in drv\\ beside plothost)"},
    {nullptr, "--config FILE", "the host's configuration file (default plothost.cfg beside plothost)"},
    {nullptr, "-h, --help", "prints this text"},
    {nullptr, "--version", "prints the program's version"},
    {nullptr, "--", "ends the options: every argument after it is a command or its argument (a file named -x)"},
};

// The words of a row in a column of their own, the meaning beside them
// wrapped within 80 columns; words too wide for their column stand on a
// line of their own, the meaning below them.
void usage_row(std::ostream& out, const std::string& indent, const std::string& words, const std::string& what)
{
    constexpr std::size_t kColumn = 28, kWidth = 80;
    std::string line = indent + words;
    if (line.size() + 2 > kColumn) {
        out << line << "\n";
        line.clear();
    }
    line.resize(kColumn, ' ');
    std::size_t start = 0;
    while (start < what.size()) {
        std::size_t end = what.find(' ', start);
        if (end == std::string::npos)
            end = what.size();
        const std::string word = what.substr(start, end - start);
        if (line.size() > kColumn && line.size() + 1 + word.size() > kWidth) {
            out << line << "\n";
            line.assign(kColumn, ' ');
        }
        line += (line.size() > kColumn ? " " : "") + word;
        start = end + 1;
    }
    out << line << "\n";
}

int usage(std::ostream& out, int status)
{
    out << "usage: plothost [OPTION...] COMMAND [ARGUMENT...]\n"
           "Plays the CAD host for the VELKO RZ61M28K driver: loads the driver, applies\n"
           "the saved configuration and runs one command.\n"
           "\n"
           "Commands:\n";
    for (const Command& c : kCommands) {
        usage_row(out, "  ", std::string(c.name) + (*c.usage ? " " : "") + c.usage, c.what);
        for (const OptionHelp& o : kOptions)
            if (o.command != nullptr && std::string(o.command) == c.name)
                usage_row(out, "      ", o.words, o.what);
    }
    out << "\nOptions:\n";
    for (const OptionHelp& o : kOptions)
        if (o.command == nullptr)
            usage_row(out, "  ", o.words, o.what);
    return status;
}

// A mistake in the command line: what it was, and where help is.
int mistake(const std::string& what)
{
    usage_mistake(what);
    return usage_hint();
}

// An option of a command given before the command: say where it belongs.
std::string option_before_its_command(const std::string& option)
{
    for (const OptionHelp& o : kOptions) {
        const std::string words = o.words;
        if (o.command != nullptr && words.compare(0, words.find(' '), option) == 0)
            return option + " is an option of " + o.command + ": give it after " + o.command;
    }
    return "unknown option " + option;
}

// The driver takes its texts and its description file from the language
// folder in its own folder: a language without one cannot load it.
bool language_folder_exists(const std::wstring& driver, const std::wstring& language)
{
    const std::string module = win32::unix_path(driver.c_str());
    if (module.empty())
        return true;  // the driver's loading says what is wrong with its path
    const std::filesystem::path folder = std::filesystem::path(module).parent_path();
    std::vector<std::string> languages;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code kind_error;
        if (it->is_directory(kind_error))
            languages.push_back(it->path().filename().string());
    }
    if (error)
        return true;
    if (std::find(languages.begin(), languages.end(), utf8(language)) != languages.end())
        return true;
    std::sort(languages.begin(), languages.end());
    std::string found;
    for (const std::string& name : languages)
        found += (found.empty() ? "" : ", ") + name;
    complain() << "there is no language folder " << utf8(language) << " in the driver's folder " << folder.string()
               << (languages.empty() ? " (it holds none)" : " (it holds " + found + ")") << "\n";
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    std::wstring language = L"en-US";
    std::wstring driver;
    std::string config_path;
    // The command and its arguments; "--" stays among them where the
    // command's own options end.
    std::vector<std::string> args;
    enum class Asked { command, help, version } asked = Asked::command;
    std::string wrong;  // the first mistake, told unless help or the version was asked for
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (options_ended) {
            args.push_back(a);
            if (args.size() == 1)
                args.push_back("--");
        } else if (a == "--") {
            options_ended = true;
            if (!args.empty())
                args.push_back(a);
        } else if (a == "--language" || a == "--driver" || a == "--config") {
            if (i + 1 == argc) {
                if (wrong.empty())
                    wrong = a + " needs a value";
                break;
            }
            const std::string v = argv[++i];
            // An empty value (an unset shell variable) would quietly mean
            // the default.
            if (v.empty()) {
                if (wrong.empty())
                    wrong = a + " needs a value";
                continue;
            }
            if (a == "--language")
                language = widen(v);
            else if (a == "--driver")
                driver = widen(v);
            else
                config_path = v;
        } else if (a == "-h" || a == "--help" || a == "--version") {
            if (asked == Asked::command)
                asked = a == "--version" ? Asked::version : Asked::help;
        } else if (args.empty() && a.size() > 1 && a[0] == '-') {
            if (wrong.empty())
                wrong = option_before_its_command(a);
        } else {
            args.push_back(a);
        }
    }
    if (asked == Asked::help)
        return usage(std::cout, 0);
    if (asked == Asked::version) {
        std::cout << "plothost " << VELKO_VERSION << "\n";
        return 0;
    }
    if (!wrong.empty())
        return mistake(wrong);
    if (args.empty())
        return mistake("no command given");
    const Command* command = nullptr;
    for (const Command& c : kCommands)
        if (args[0] == c.name)
            command = &c;
    if (!command)
        return mistake("unknown command " + args[0]);

    win32::set_message_box_echo(true);
    hcreg::set_language(language.c_str());
    const std::wstring folder = program_folder();
    if (driver.empty())
        driver = folder + L"drv\\" VELKO_MODULE_FILE;
    if (config_path.empty())
        config_path = win32::unix_path((folder + L"plothost.cfg").c_str());

    if (const std::string missing = DriverHost::missing_module(driver); !missing.empty()) {
        complain() << missing << "\n";
        return 1;
    }
    if (!language_folder_exists(driver, language))
        return 1;
    DriverHost host;
    if (!host.load_module(driver) || !host.create_definition()) {
        complain() << host.error() << "\n";
        return 1;
    }
    std::string error;
    if (!load_configuration(config_path, *host.definition(), error, load_for(args[0]))) {
        complain() << error << "\n";
        return 1;
    }

    CommandContext context{host, config_path, std::vector<std::string>(args.begin() + 1, args.end())};
    int rc = 0;
    {
        // Whatever the command leaves in the file system while it works goes
        // with any signal that ends the process.
        safeio::Temporary_Cleanup cleanup;
        // Memory the command could not have for an input is its failure, not
        // an abort; an input reader says which input it was.
        try {
            rc = command->run(context);
        } catch (const NotEnoughMemory& e) {
            complain() << e.what() << "\n";
            return 1;
        } catch (const std::bad_alloc&) {
            complain() << "not enough memory for the " << args[0] << " command\n";
            return 1;
        }
    }
    return rc == 64 ? usage_hint() : rc;
}
