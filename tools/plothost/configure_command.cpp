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
#include "messages.h"

#include <mfc_script.h>
#include <safeio.h>
#include <win32_host.h>

#include <cstring>

namespace {

// What a dialog script can hold. Its longest useful line answers a file
// dialog with a path of the dialog's 1024 characters, each up to 4 bytes
// in UTF-8; a megabyte is tens of thousands of actions, far more than one
// sitting at the dialog. Anything longer is no script, and reading it
// whole would hold an endless input (a device, a pipe) in memory.
constexpr std::size_t kMaxScriptLine = 8192;
constexpr long long kMaxScriptBytes = 1024 * 1024;

// The script's text, from a file or a stream (process substitution);
// false after saying why it is no script.
bool read_script(const std::string& path, std::string& text)
{
    std::string error;
    if (safeio::read_input(path, safeio::Kind::stream, kMaxScriptBytes, text, error) != safeio::Read::read) {
        complain() << error << "\n";
        return false;
    }
    std::size_t start = 0;
    for (long long line = 1; start <= text.size(); ++line) {
        const void* end = std::memchr(text.data() + start, '\n', text.size() - start);
        const std::size_t stop =
            end ? static_cast<std::size_t>(static_cast<const char*>(end) - text.data()) : text.size();
        if (stop - start > kMaxScriptLine) {
            complain() << path << ": line " << line << ": longer than " << kMaxScriptLine << " bytes\n";
            return false;
        }
        start = stop + 1;
    }
    return true;
}

// A script read and checked before any dialog opens.
struct Script {
    std::string path, text;
};

// One opening of the dialog with one script; 0, or 1 for a script that
// could not be played in full or a configuration that could not be kept.
int configure_once(CommandContext& context, const Script& script, bool show)
{
    const std::string& script_path = script.path;
    std::string error;
    if (!mfc::load_script(script.text, error)) {
        complain() << script_path << ": " << error << "\n";
        return 1;
    }

    HT_Plotter_Definition& definition = *context.host.definition();
    const std::vector<ConfigurationSetting> before = configuration_settings(definition);
    mfc::clear_dialog_states();
    const std::size_t boxes_before = win32::message_boxes().size();
    win32::clear_copies_made();
    HWND window = mfc::create_host_window();
    const bool confirmed = definition.CustomConfigure(window);
    mfc::destroy_host_window(window);

    if (show)
        for (const mfc::DialogState& state : mfc::dialog_states())
            report() << mfc::describe(state);
    // Export writes its file under a name of its own in the folder chosen,
    // whatever name was typed: say where it went.
    for (const std::string& copy : win32::copies_made())
        report() << script_path << ": the dialog wrote " << copy << "\n";
    const std::vector<std::string> errors = mfc::script_errors();
    for (const std::string& e : errors)
        complain() << script_path << ": " << e << "\n";
    const std::size_t left = mfc::script_actions_left();
    if (left > 0)
        complain() << script_path << ": " << left << (left == 1 ? " script line was" : " script lines were")
                   << " not played\n";
    // An error the driver showed, such as a file it could not save, fails
    // the command; confirmed settings are still kept.
    bool driver_error = false;
    const std::vector<win32::MessageBoxRecord> boxes = win32::message_boxes();
    for (std::size_t i = boxes_before; i < boxes.size(); ++i)
        driver_error = driver_error || (boxes[i].type & 0xF0u) == MB_ICONERROR;
    const int status = errors.empty() && left == 0 && !driver_error ? 0 : 1;
    if (!confirmed) {
        (status == 0 ? report() : complain())
            << script_path << ": the dialog was not confirmed; the configuration is unchanged.\n";
        return status;
    }
    ConfigurationLock lock(context.config_path);
    if (!lock.locked()) {
        complain() << lock.error() << "\n";
        return 1;
    }
    std::vector<std::string> not_kept, notes;
    if (!save_changes(context.config_path, definition, before, not_kept, notes, error)) {
        complain() << error << "\n";
        return 1;
    }
    report() << script_path << ": settings kept in " << context.config_path << "\n";
    for (const std::string& line : not_kept)
        complain() << script_path << ": " << line << "\n";
    // What the driver still does not take, which info, plot and status refuse.
    for (const std::string& note : notes)
        complain() << note << "\n";
    return not_kept.empty() ? status : 1;
}

}  // namespace

int run_configure(CommandContext& context)
{
    std::vector<Script> scripts;
    bool show = false, options_ended = false;
    for (const std::string& a : context.args) {
        if (!options_ended && a == "--")
            options_ended = true;
        else if (!options_ended && a == "--show")
            show = true;
        else if (!options_ended && a.size() > 1 && a[0] == '-')
            return usage_mistake("configure: unknown option " + a);
        else
            scripts.push_back({a, std::string()});
    }
    if (scripts.empty())
        return usage_mistake("configure: no script given");
    // Every script is read and checked before the first plays, so that a
    // later one that cannot be had changes nothing.
    for (Script& script : scripts) {
        std::string error;
        if (!read_script(script.path, script.text))
            return 1;
        if (!mfc::load_script(script.text, error)) {
            complain() << script.path << ": " << error << "\n";
            return 1;
        }
    }
    // A script that failed leaves the dialog elsewhere than the next one
    // expects it: stop there.
    for (const Script& script : scripts)
        if (configure_once(context, script, show) != 0)
            return 1;
    return 0;
}
