// "info": what the host learns from the driver; "set": change one settings
// item and keep the configuration.
#include "commands.h"
#include "config_store.h"

#include <iostream>

namespace {

void print_definition(const HT_Plotter_Definition& def)
{
    HT_Smart_Pointer<HT_Meta_Capabilities> meta = def.get_meta_capabilities();
    if (meta) {
        std::cout << "Driver version: " << utf8(meta->get_driver_version().str()) << "\n";
        std::cout << "Driver path:    " << utf8(meta->get_driver_path().str()) << "\n";
        std::cout << "Tag line:       \"" << utf8(meta->get_tag_line().str()) << "\"\n";
        HT_Smart_Pointer<HT_Model> model = meta->get_model();
        HT_Smart_Pointer<HT_Family> family = meta->get_family();
        if (model) {
            std::cout << "Platform:       " << utf8(model->get_platform().str()) << "\n";
            std::cout << "Locale:         " << utf8(model->get_locale().str()) << "\n";
        }
        if (family)
            std::cout << "Family:         " << utf8(family->get_description().str()) << " / "
                      << utf8(family->get_info().str()) << "\n";
        if (model)
            std::cout << "Model:          " << utf8(model->get_description().str()) << " / "
                      << utf8(model->get_info().str()) << "\n";
    }

    HT_Smart_Pointer<HT_Plotter_Capabilities> caps = def.get_plotter_capabilities();
    HT_Smart_Pointer<HT_Plotter_Configuration> config = def.get_plotter_configuration();
    if (!caps || !config)
        return;
    HT_Smart_Pointer<HT_ResColorMem_Capabilities> rcm_caps = caps->get_res_color_mem_capabilities();
    HT_Smart_Pointer<HT_ResColorMem_Configuration> rcm = config->get_res_color_mem_configuration();
    if (rcm_caps && rcm) {
        HT_Smart_Pointer<HT_ResColorMem> entry = rcm_caps->get_entry(rcm->get_selected_entry());
        float x = 0, y = 0;
        if (entry && entry->get_resolution(rcm->get_selected_resolution(), x, y))
            std::cout << "Output:         " << utf8(entry->get_name().str()) << ", colour system "
                      << entry->get_color_system() << ", colour value " << rcm->get_colors() << ", " << x << " x " << y
                      << " dpi\n";
    }
    if (HT_Smart_Pointer<HT_Media_Configuration> media = config->get_media_configuration())
        std::cout << "Media:          source " << utf8(media->get_source_name().str()) << ", size "
                  << utf8(media->get_size_name().str()) << "\n";
    if (HT_Smart_Pointer<HT_Plotter_IO_Configuration> io = config->get_io_configuration())
        std::cout << "Port:           " << utf8(io->get_port_name().str()) << "\n";

    HT_Smart_Pointer<HT_Custom_Configurations> custom = config->get_custom_configuration();
    HT_Smart_Pointer<HT_Custom_Capabilities> custom_caps = caps->get_custom_capabilities();
    std::cout << "Settings items:\n";
    for (int i = 0; custom && i < custom->get_item_count(); ++i) {
        HT_Smart_Pointer<HT_Custom_Config_Item> item = custom->get_item(i);
        bool has_cap = custom_caps && custom_caps->find_capability(item->get_name());
        std::cout << "  " << utf8(item->get_name().str()) << " = " << utf8(item_value_text(*item))
                  << (has_cap ? "" : "  (no capability)") << "\n";
    }
}

}

int run_info(CommandContext& context)
{
    if (!context.args.empty())
        return 64;
    print_definition(*context.host.definition());
    return 0;
}

int run_set(CommandContext& context)
{
    if (context.args.size() != 2)
        return 64;
    const std::string& name = context.args[0];
    const std::string& value = context.args[1];
    std::string error;
    if (name.find('.') != std::string::npos) {
        if (!set_configuration_value(*context.host.definition(), name, value, error)) {
            std::cerr << "plothost: " << error << "\n";
            return 1;
        }
    } else if (!set_item_value(*context.host.definition(), widen(name), value)) {
        std::cerr << "plothost: no settings item " << name << " takes the value " << value << "\n";
        return 1;
    }
    if (!save_configuration(context.config_path, *context.host.definition(), error)) {
        std::cerr << "plothost: " << error << "\n";
        return 1;
    }
    std::cout << name << " = " << value << " (kept in " << context.config_path << ")\n";
    return 0;
}
