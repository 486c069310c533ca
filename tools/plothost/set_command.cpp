// "set ITEM|KEY VALUE": changes one setting and keeps the configuration.
#include "commands.h"
#include "config_store.h"
#include "messages.h"

int run_set(CommandContext& context)
{
    if (context.args.size() != 2)
        return 64;
    const std::string& name = context.args[0];
    const std::string& value = context.args[1];
    const HT_Plotter_Definition& definition = *context.host.definition();
    // Read, change and write under the lock, so sets running at once each
    // start from the file the one before them wrote.
    ConfigurationLock lock(context.config_path);
    if (!lock.locked()) {
        complain() << lock.error() << "\n";
        return 1;
    }
    std::string error, kept;
    std::vector<std::string> notes;
    if (!set_and_save(context.config_path, definition, name, value, kept, notes, error)) {
        complain() << error << "\n";
        return 1;
    }
    report() << name << " = " << kept << " (kept in " << context.config_path << ")\n";
    // What the driver still does not take, which every other command refuses.
    for (const std::string& note : notes)
        complain() << note << "\n";
    return 0;
}
