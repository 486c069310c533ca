// The host program's commands. Each runs with the driver loaded and its
// definition built, and answers the process exit code: 64 for a mistake in
// its command line, told in one line (usage_mistake; the program then says
// where help is), 1 for a refusal or a failure, which the command has told.
#pragma once

#include "driver_host.h"

#include <string>
#include <vector>

struct CommandContext {
    DriverHost& host;
    // The host's configuration file (a file-system path).
    std::string config_path;
    // The command's own arguments, after its name; an argument "--" ends
    // the command's options, so that every one after it is taken as it is.
    std::vector<std::string> args;
};

struct Command {
    const char* name;
    const char* usage;  // arguments, for the usage text
    const char* what;   // what it does, in a line of the usage text
    int (*run)(CommandContext& context);
};

int run_info(CommandContext& context);
int run_set(CommandContext& context);
int run_status(CommandContext& context);
int run_configure(CommandContext& context);
int run_plot(CommandContext& context);

// Before the device receives the definition, and with it asks the printer
// for its information block: which printer, and how long the driver may
// wait on it. Nothing when the spooler lists no such printer (without a
// printer list it lists none).
void say_printer_query(const HT_Plotter_Definition& definition);
