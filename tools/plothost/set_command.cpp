// "set ITEM|KEY VALUE": changes one setting and keeps the configuration.
#include "commands.h"
#include "config_store.h"
#include "messages.h"

#include <algorithm>

int run_set(CommandContext& context)
{
    // set has no options: a value may begin with "-" ("-5").
    std::vector<std::string> args = context.args;
    const auto end_of_options = std::find(args.begin(), args.end(), "--");
    if (end_of_options != args.end())
        args.erase(end_of_options);
    if (args.empty())
        return usage_mistake("set: no item given");
    if (args.size() == 1)
        return usage_mistake("set: " + args[0] + " needs a value");
    if (args.size() > 2)
        return usage_mistake("set: " + args[2] + ": set takes one item and one value");
    const std::string& name = args[0];
    const std::string& value = args[1];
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
