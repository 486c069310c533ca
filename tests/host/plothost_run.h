// One plothost command run in process the way main runs it: the installed
// driver loaded afresh, the saved configuration applied, then the command.
#pragma once

#include "commands.h"
#include "config_store.h"

#include <win32_host.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// The command named by args[0] (info, set, configure, status or plot) with
// the arguments after it; `after` sees the definition once the command is
// done. -1, and a test failure, when the driver or the configuration
// cannot be had.
inline int run_plothost(const std::string& config, const std::vector<std::string>& args,
                        const std::function<void(HT_Plotter_Definition&)>& after = nullptr)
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
    const std::string& name = args[0];
    const int rc = name == "set"         ? run_set(context)
                   : name == "info"      ? run_info(context)
                   : name == "configure" ? run_configure(context)
                   : name == "status"    ? run_status(context)
                                         : run_plot(context);
    if (after)
        after(*host.definition());
    return rc;
}
