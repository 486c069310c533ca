// Plotter model queries.
#include "plotter_model.h"

// Each piece may be missing, and any missing piece ends the lookup with null, so callers need only
// test the result.
HT_Smart_Pointer<HT_ResColorMem> configured_res_color_mem(const HT_Plotter_Definition& definition)
{
    HT_Smart_Pointer<HT_Plotter_Capabilities> caps = definition.get_plotter_capabilities();
    HT_Smart_Pointer<HT_Plotter_Configuration> config = definition.get_plotter_configuration();
    if (!caps || !config)
        return nullptr;
    HT_Smart_Pointer<HT_ResColorMem_Capabilities> rcm_caps = caps->get_res_color_mem_capabilities();
    HT_Smart_Pointer<HT_ResColorMem_Configuration> rcm_config = config->get_res_color_mem_configuration();
    if (!rcm_caps || !rcm_config)
        return nullptr;
    // The index comes from the configuration and the entry from the capabilities.
    return rcm_caps->get_entry(rcm_config->get_selected_entry());
}

bool configured_resolution(const HT_Plotter_Definition& definition, float& x, float& y)
{
    HT_Smart_Pointer<HT_ResColorMem> entry = configured_res_color_mem(definition);
    HT_Smart_Pointer<HT_Plotter_Configuration> config = definition.get_plotter_configuration();
    // The selected resolution is held by the configuration's entry settings rather than by the
    // capabilities entry, so that part is fetched again here.
    HT_Smart_Pointer<HT_ResColorMem_Configuration> rcm = config ? config->get_res_color_mem_configuration() : nullptr;
    // The host writes into locals, so x and y change only when every piece is present and the
    // entry accepts the selected resolution.
    float rx = 0, ry = 0;
    if (!entry || !rcm || !entry->get_resolution(rcm->get_selected_resolution(), rx, ry))
        return false;
    x = rx;
    y = ry;
    return true;
}

int configured_colors(const HT_Plotter_Definition& definition)
{
    HT_Smart_Pointer<HT_Plotter_Configuration> config = definition.get_plotter_configuration();
    if (!config)
        return 0;
    HT_Smart_Pointer<HT_ResColorMem_Configuration> rcm = config->get_res_color_mem_configuration();
    return rcm ? rcm->get_colors() : 0;
}

// Only these two colour values count as colour; any other value, 0 included, means a monochrome
// device.
bool is_color_device(int colors) { return colors == 4 || colors == 256; }

// Exactly 300 selects the speed settings; 299 or 301 select the quality ones.
bool uses_speed_values(int dpi) { return dpi == 300; }
