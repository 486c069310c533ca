// plothost: plays the CAD host for the VELKO RZ61M28K driver. It loads the
// driver as the host does, applies its saved configuration and runs one
// command (see kCommands).
//
// Options: --language FOLDER (the host's language folder, default en-US),
// --driver PATH (Windows path of the driver module, default drv\ beside
// plothost), --config FILE (the host's configuration file, default
// plothost.cfg beside plothost).
#include "commands.h"
#include "config_store.h"
#include "plot_drawing.h"

#include <hcreg.h>
#include <win32_host.h>

#include <cstring>
#include <iostream>
#include <new>

#ifndef VELKO_MODULE_FILE
#error "VELKO_MODULE_FILE names the driver module"
#endif

namespace {

const Command kCommands[] = {
    {"info", "", run_info},
    {"set", "ITEM|KEY VALUE", run_set},
    {"plot", "DRAWING [PLOTFILE] [-o OUT] [--preview PNG] [--copies N]", run_plot},
    {"configure", "SCRIPT... [--show]", run_configure},
    {"status", "[--printers FILE]", run_status},
};

int usage()
{
    for (const Command& c : kCommands)
        std::cerr << "usage: plothost [--language FOLDER] [--driver PATH] [--config FILE] " << c.name
                  << (*c.usage ? " " : "") << c.usage << "\n";
    return 64;
}

std::wstring program_folder()
{
    wchar_t path[4096];
    DWORD n = GetModuleFileNameW(nullptr, path, 4096);
    std::wstring p(path, n < 4096 ? n : 0);
    std::size_t slash = p.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : p.substr(0, slash + 1);
}

}

int main(int argc, char** argv)
{
    std::wstring language = L"en-US";
    std::wstring driver;
    std::string config_path;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--language" || a == "--driver" || a == "--config") && i + 1 < argc) {
            std::string v = argv[++i];
            if (a == "--language")
                language = widen(v);
            else if (a == "--driver")
                driver = widen(v);
            else
                config_path = v;
        } else if (a == "-h" || a == "--help") {
            usage();
            return 0;
        } else {
            args.push_back(a);
        }
    }
    const Command* command = nullptr;
    for (const Command& c : kCommands)
        if (!args.empty() && args[0] == c.name)
            command = &c;
    if (!command)
        return usage();

    win32::set_message_box_echo(true);
    hcreg::set_language(language.c_str());
    std::wstring folder = program_folder();
    if (driver.empty())
        driver = folder + L"drv\\" VELKO_MODULE_FILE;
    if (config_path.empty())
        config_path = win32::unix_path((folder + L"plothost.cfg").c_str());

    DriverHost host;
    if (!host.load_module(driver) || !host.create_definition()) {
        std::cerr << "plothost: " << host.error() << "\n";
        return 1;
    }
    std::string error;
    if (!load_configuration(config_path, *host.definition(), error)) {
        std::cerr << "plothost: " << error << "\n";
        return 1;
    }

    CommandContext context{host, config_path, std::vector<std::string>(args.begin() + 1, args.end())};
    int rc = 0;
    // Memory the command could not have for an input is its failure, not
    // an abort; an input reader says which input it was.
    try {
        rc = command->run(context);
    } catch (const NotEnoughMemory& e) {
        std::cerr << "plothost: " << e.what() << "\n";
        return 1;
    } catch (const std::bad_alloc&) {
        std::cerr << "plothost: not enough memory for the " << args[0] << " command\n";
        return 1;
    }
    return rc == 64 ? usage() : rc;
}
