// "info": what the host learns from the driver and how it is configured.
#include "commands.h"
#include "config_store.h"
#include "messages.h"

#include <safeio.h>

#include <cstdio>
#include <sstream>
#include <vector>

namespace {

// The comma-separated parts of a code, each a number from 0 to `high`
// (hex digits without a prefix when `hex`); false for anything else.
bool code_numbers(const std::string& code, long long high, bool hex, std::vector<long long>& numbers)
{
    // The empty and trailing-comma cases are refused here because getline yields no empty final
    // part: "1,2," would otherwise pass as the two numbers 1 and 2.
    if (code.empty() || code.back() == ',')
        return false;
    std::istringstream in(code);
    std::string part;
    while (std::getline(in, part, ',')) {
        long long v = 0;
        // Each part must lie in 0..high. In hex mode "0x" is put before the part, so the code
        // itself carries bare hex digits such as "4B00409".
        if (part.empty() || safeio::parse_integer(hex ? "0x" + part : part, 0, high, v, hex) != safeio::Number::ok)
            return false;
        numbers.push_back(v);
    }
    return !numbers.empty();
}

// "2,6,2": the platform id, major and minor version the driver saw.
std::string platform_text(const std::string& code)
{
    std::vector<long long> n;
    // Anything but exactly three decimal numbers comes back unchanged. Example: "2,6,2" gives
    // "Windows 6.2, platform id 2 (2,6,2)", so the first number is the id and the next two are the
    // version.
    if (!code_numbers(code, 0xFFFFFFFFLL, false, n) || n.size() != 3)
        return code;
    return "Windows " + std::to_string(n[1]) + "." + std::to_string(n[2]) + ", platform id " + std::to_string(n[0]) +
           " (" + code + ")";
}

// "4B00409": the driver's version translations, each the code page in the
// high 16 bits and the language in the low 16 bits, in hex.
std::string locale_text(const std::string& code)
{
    std::vector<long long> n;
    // Worked example: "4B00409" is 0x4B00409. The low 16 bits give language 0x0409, and the high
    // bits give 0x4B0, which is code page 1200.
    if (!code_numbers(code, 0xFFFFFFFFLL, true, n))
        return code;
    std::string text;
    for (long long v : n) {
        char one[64];
        std::snprintf(one, sizeof one, "language 0x%04llX, code page %lld", v & 0xFFFF, v >> 16);
        // Several translations are joined with "; ", and the raw code is appended once at the end.
        text += (text.empty() ? "" : "; ") + std::string(one);
    }
    return text + " (" + code + ")";
}

// Why an item has no capability: the colour substitution is the dialog's
// and the background colour is read by the device only.
const char* no_capability_note(const std::wstring& name)
{
    // The exact name is tested before the prefix so the background colour gets its own note, even
    // though it also starts with RASTER_.
    if (name == L"RASTER_RGB_Back_Color")
        return "  (page background; no capability)";
    // rfind at position 0 is a prefix test, so it matches only names that begin with RASTER_.
    if (name.rfind(L"RASTER_", 0) == 0)
        return "  (set by the dialog; no capability)";
    return "  (no capability)";
}

void print_definition(const HT_Plotter_Definition& def)
{
    HT_Smart_Pointer<HT_Meta_Capabilities> meta = def.get_meta_capabilities();
    // Without meta capabilities the header lines are skipped, but the output and settings parts
    // still print.
    if (meta) {
        report() << "Driver version: " << utf8(meta->get_driver_version().str()) << "\n";
        report() << "Driver path:    " << utf8(meta->get_driver_path().str()) << "\n";
        report() << "Tag line:       \"" << utf8(meta->get_tag_line().str()) << "\"\n";
        HT_Smart_Pointer<HT_Model> model = meta->get_model();
        HT_Smart_Pointer<HT_Family> family = meta->get_family();
        if (model) {
            report() << "Platform:       " << platform_text(utf8(model->get_platform().str())) << "\n";
            report() << "Locale:         " << locale_text(utf8(model->get_locale().str())) << "\n";
        }
        if (family)
            report() << "Family:         " << utf8(family->get_description().str()) << " / "
                     << utf8(family->get_info().str()) << "\n";
        if (model)
            report() << "Model:          " << utf8(model->get_description().str()) << " / "
                     << utf8(model->get_info().str()) << "\n";
    }

    HT_Smart_Pointer<HT_Plotter_Capabilities> caps = def.get_plotter_capabilities();
    HT_Smart_Pointer<HT_Plotter_Configuration> config = def.get_plotter_configuration();
    // Missing capabilities or configuration ends the listing after the header, before even
    // "Settings items:" is printed.
    if (!caps || !config)
        return;
    HT_Smart_Pointer<HT_ResColorMem_Capabilities> rcm_caps = caps->get_res_color_mem_capabilities();
    HT_Smart_Pointer<HT_ResColorMem_Configuration> rcm = config->get_res_color_mem_configuration();
    if (rcm_caps && rcm) {
        HT_Smart_Pointer<HT_ResColorMem> entry = rcm_caps->get_entry(rcm->get_selected_entry());
        float x = 0, y = 0;
        // The output line appears only when the selected entry exists and has the selected
        // resolution; otherwise it is left out silently.
        if (entry && entry->get_resolution(rcm->get_selected_resolution(), x, y))
            report() << "Output:         " << utf8(entry->get_name().str()) << ", colour system "
                     << entry->get_color_system() << ", colour value " << rcm->get_colors() << ", " << x << " x " << y
                     << " dpi\n";
    }
    if (HT_Smart_Pointer<HT_Media_Configuration> media = config->get_media_configuration())
        report() << "Media:          source " << utf8(media->get_source_name().str()) << ", size "
                 << utf8(media->get_size_name().str()) << "\n";
    if (HT_Smart_Pointer<HT_Plotter_IO_Configuration> io = config->get_io_configuration())
        report() << "Port:           " << utf8(io->get_port_name().str()) << "\n";

    HT_Smart_Pointer<HT_Custom_Configurations> custom = config->get_custom_configuration();
    HT_Smart_Pointer<HT_Custom_Capabilities> custom_caps = caps->get_custom_capabilities();
    report() << "Settings items:\n";
    // A missing custom configuration still prints the "Settings items:" heading, with no items
    // under it.
    for (int i = 0; custom && i < custom->get_item_count(); ++i) {
        HT_Smart_Pointer<HT_Custom_Config_Item> item = custom->get_item(i);
        // An item with no matching capability is still listed, with a note saying why it has none.
        bool has_cap = custom_caps && custom_caps->find_capability(item->get_name());
        report() << "  " << utf8(item->get_name().str()) << " = " << utf8(item_display_text(*item))
                 << (has_cap ? "" : no_capability_note(item->get_name().str())) << "\n";
    }
}

}

int run_info(CommandContext& context)
{
    bool options_ended = false;
    // info takes no arguments. "--" is accepted and ends option checking, so any word after it is
    // reported as an unexpected argument rather than an unknown option.
    for (const std::string& a : context.args) {
        if (!options_ended && a == "--")
            options_ended = true;
        else if (!options_ended && a.size() > 1 && a[0] == '-')
            return usage_mistake("info: unknown option " + a);
        else
            return usage_mistake("info: unexpected argument " + a);
    }
    // Main reaches a command only after create_definition succeeded, so the definition is
    // dereferenced without a check.
    print_definition(*context.host.definition());
    return 0;
}
