// plothost: plays the CAD host for the VELKO RZ61M28K driver.
//
//   plothost [options] info               what the host learns from the driver
//   plothost [options] set ITEM VALUE     change a settings item and keep it
//
// Options: --language FOLDER (the host's language folder, default en-US),
// --driver PATH (Windows path of the driver module, default drv\ beside
// plothost), --config FILE (the host's configuration file, default
// plothost.cfg beside plothost).
#include "config_store.h"
#include "driver_host.h"

#include <hcreg.h>
#include <win32_host.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#ifndef VELKO_MODULE_FILE
#error "VELKO_MODULE_FILE names the driver module"
#endif

namespace {

int usage()
{
    std::cerr << "usage: plothost [--language FOLDER] [--driver PATH] [--config FILE] info\n"
                 "       plothost [--language FOLDER] [--driver PATH] [--config FILE] set ITEM VALUE\n";
    return 64;
}

std::wstring program_folder()
{
    wchar_t path[4096];
    DWORD n = GetModuleFileNameW(nullptr, path, 4096);
    std::wstring p(path, n < 4096 ? n : 0);
    std::size_t slash = p.find_last_of(L"\\");
    return slash == std::wstring::npos ? std::wstring() : p.substr(0, slash + 1);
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
                      << entry->get_color_system() << ", colour value " << rcm->get_colors() << ", " << x
                      << " x " << y << " dpi\n";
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

int main(int argc, char** argv)
{
    std::wstring language = L"en-US";
    std::wstring driver;
    std::string config_path;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--language" || a == "--driver" || a == "--config") && i + 1 < argc) {
            std::string v = argv[++i];
            if (a == "--language")
                language = widen(v);
            else if (a == "--driver")
                driver = widen(v);
            else
                config_path = v;
        } else if (a == "-h" || a == "--help") {
            usage();
            return 0;
        } else {
            args.push_back(a);
        }
    }
    if (args.empty())
        return usage();

    win32::set_message_box_echo(true);
    hcreg::set_language(language.c_str());
    std::wstring folder = program_folder();
    if (driver.empty())
        driver = folder + L"drv\\" VELKO_MODULE_FILE;
    if (config_path.empty())
        config_path = win32::unix_path((folder + L"plothost.cfg").c_str());

    DriverHost host;
    if (!host.load_module(driver) || !host.create_definition()) {
        std::cerr << "plothost: " << host.error() << "\n";
        return 1;
    }
    std::string error;
    if (!load_configuration(config_path, *host.definition(), error)) {
        std::cerr << "plothost: " << error << "\n";
        return 1;
    }

    const std::string& command = args[0];
    if (command == "info" && args.size() == 1) {
        print_definition(*host.definition());
        return 0;
    }
    if (command == "set" && args.size() == 3) {
        if (!set_item_value(*host.definition(), widen(args[1]), args[2])) {
            std::cerr << "plothost: no settings item " << args[1] << " takes the value " << args[2] << "\n";
            return 1;
        }
        if (!save_configuration(config_path, *host.definition(), error)) {
            std::cerr << "plothost: " << error << "\n";
            return 1;
        }
        std::cout << args[1] << " = " << args[2] << " (kept in " << config_path << ")\n";
        return 0;
    }
    return usage();
}
