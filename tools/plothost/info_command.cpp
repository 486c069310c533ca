// "info": what the host learns from the driver; "set": change one settings
// item and keep the configuration.
#include "commands.h"
#include "config_store.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

namespace {

// "2,6,2": the platform id, major and minor version the driver saw.
std::string platform_text(const std::string& code)
{
    unsigned id = 0, major = 0, minor = 0;
    char end = 0;
    if (std::sscanf(code.c_str(), "%u,%u,%u%c", &id, &major, &minor, &end) != 3)
        return code;
    return "Windows " + std::to_string(major) + "." + std::to_string(minor) + ", platform id " + std::to_string(id) +
           " (" + code + ")";
}

// "4B00409": the driver's version translations, each the code page in the
// high 16 bits and the language in the low 16 bits, in hex.
std::string locale_text(const std::string& code)
{
    std::string text;
    std::istringstream in(code);
    std::string part;
    while (std::getline(in, part, ',')) {
        char* end = nullptr;
        unsigned long v = std::strtoul(part.c_str(), &end, 16);
        if (part.empty() || *end != '\0')
            return code;
        char one[64];
        std::snprintf(one, sizeof one, "language 0x%04lX, code page %lu", v & 0xFFFFu, v >> 16);
        text += (text.empty() ? "" : "; ") + std::string(one);
    }
    return text.empty() ? code : text + " (" + code + ")";
}

// Why an item has no capability: the colour substitution is the dialog's
// and the background colour is read by the device only.
const char* no_capability_note(const std::wstring& name)
{
    if (name == L"RASTER_RGB_Back_Color")
        return "  (page background; no capability)";
    if (name.rfind(L"RASTER_", 0) == 0)
        return "  (set by the dialog; no capability)";
    return "  (no capability)";
}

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
            std::cout << "Platform:       " << platform_text(utf8(model->get_platform().str())) << "\n";
            std::cout << "Locale:         " << locale_text(utf8(model->get_locale().str())) << "\n";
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
        std::cout << "  " << utf8(item->get_name().str()) << " = " << utf8(item_display_text(*item))
                  << (has_cap ? "" : no_capability_note(item->get_name().str())) << "\n";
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
    const HT_Plotter_Definition& definition = *context.host.definition();
    // Read, change and write under the lock, so sets running at once each
    // start from the file the one before them wrote.
    ConfigurationLock lock(context.config_path);
    std::string error;
    if (!lock.locked()) {
        std::cerr << "plothost: " << lock.error() << "\n";
        return 1;
    }
    if (!load_configuration(context.config_path, definition, error)) {
        std::cerr << "plothost: " << error << "\n";
        return 1;
    }
    const bool done = name.find('.') != std::string::npos ? set_configuration_value(definition, name, value, error)
                                                          : set_item_value(definition, widen(name), value, error);
    if (!done) {
        std::cerr << "plothost: " << error << "\n";
        return 1;
    }
    if (!save_configuration(context.config_path, definition, error)) {
        std::cerr << "plothost: " << error << "\n";
        return 1;
    }
    std::cout << name << " = " << value << " (kept in " << context.config_path << ")\n";
    return 0;
}
