// "configure SCRIPT... [--show]": opens the driver's Custom Properties
// dialog as the host does (the definition's CustomConfigure over a host
// window) once per script, in one process, plays the user's actions from
// the script file (platform/mfc/SCRIPT.md) and keeps the configuration
// each time the dialog ends with OK: what the dialog changed goes into the
// file as it stands then, under the lock "set" takes, so that a "set" made
// while the dialog was open stays. What one opening leaves in the
// process (the export gate opened by an OK) holds for the next, so OK,
// export and import can follow each other. --show prints every dialog as
// it stood when it closed.
#include "commands.h"
#include "config_store.h"

#include <mfc_script.h>
#include <win32_host.h>

#include <fstream>
#include <iostream>
#include <sstream>

namespace {

// One opening of the dialog with one script; 0, or 1 for a script that
// could not be played in full or a configuration that could not be kept.
int configure_once(CommandContext& context, const std::string& script_path, bool show)
{
    std::ifstream in(script_path);
    if (!in) {
        std::cerr << "plothost: cannot read the script " << script_path << "\n";
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    if (!mfc::load_script(text.str(), error)) {
        std::cerr << "plothost: " << script_path << ": " << error << "\n";
        return 1;
    }

    HT_Plotter_Definition& definition = *context.host.definition();
    const std::vector<ConfigurationSetting> before = configuration_settings(definition);
    mfc::clear_dialog_states();
    const std::size_t boxes_before = win32::message_boxes().size();
    HWND window = mfc::create_host_window();
    const bool confirmed = definition.CustomConfigure(window);
    mfc::destroy_host_window(window);

    if (show)
        for (const mfc::DialogState& state : mfc::dialog_states())
            std::cout << mfc::describe(state);
    const std::vector<std::string> errors = mfc::script_errors();
    for (const std::string& e : errors)
        std::cerr << "plothost: " << script_path << ": " << e << "\n";
    if (mfc::script_actions_left() > 0)
        std::cerr << "plothost: " << script_path << ": " << mfc::script_actions_left()
                  << " script lines were not played\n";
    // An error the driver showed, such as a file it could not save, fails
    // the command; confirmed settings are still kept.
    bool driver_error = false;
    const std::vector<win32::MessageBoxRecord> boxes = win32::message_boxes();
    for (std::size_t i = boxes_before; i < boxes.size(); ++i)
        driver_error = driver_error || (boxes[i].type & 0xF0u) == MB_ICONERROR;
    const int status = errors.empty() && !driver_error ? 0 : 1;
    if (!confirmed) {
        std::cout << script_path << ": the dialog was not confirmed; the configuration is unchanged.\n";
        return status;
    }
    ConfigurationLock lock(context.config_path);
    if (!lock.locked()) {
        std::cerr << "plothost: " << lock.error() << "\n";
        return 1;
    }
    if (!save_changes(context.config_path, definition, before, error)) {
        std::cerr << "plothost: " << error << "\n";
        return 1;
    }
    std::cout << script_path << ": settings kept in " << context.config_path << "\n";
    return status;
}

}

int run_configure(CommandContext& context)
{
    std::vector<std::string> scripts;
    bool show = false;
    for (const std::string& a : context.args) {
        if (a == "--show")
            show = true;
        else
            scripts.push_back(a);
    }
    if (scripts.empty())
        return 64;
    // A script that failed leaves the dialog elsewhere than the next one
    // expects it: stop there.
    for (const std::string& script : scripts)
        if (configure_once(context, script, show) != 0)
            return 1;
    return 0;
}
