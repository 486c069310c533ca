// "status": runs the printer information query the raster device runs,
// with the model and port of the plotter definition, and prints the block.
// Option: --printers FILE (the list of installed printers; default the
// environment's VELKO_PRINTER_LIST, else printers.ini beside plothost).
#include "commands.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <win32_host.h>

#include "hc_info.h"
#include "printer_comm.h"

namespace {

std::string beside_program(const wchar_t* file)
{
    wchar_t path[4096];
    DWORD n = GetModuleFileNameW(nullptr, path, 4096);
    std::wstring p(path, n < 4096 ? n : 0);
    return win32::unix_path((p.substr(0, p.find_last_of(L'\\') + 1) + file).c_str());
}

void print_block(const unsigned char (&block)[kHcInfoSize])
{
    for (int row = 0; row < kHcInfoSize; row += 32) {
        std::cout << "  ";
        for (int i = row; i < row + 32; ++i) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", block[i]);
            std::cout << hex;
        }
        std::cout << "\n";
    }
}

}

int run_status(CommandContext& context)
{
    if (context.args.size() == 2 && context.args[0] == "--printers")
        win32::set_printer_list(context.args[1]);
    else if (!context.args.empty())
        return 64;
    else if (!std::getenv("VELKO_PRINTER_LIST"))
        win32::set_printer_list(beside_program(L"printers.ini"));

    std::wstring model, port;
    const HT_Plotter_Definition& def = *context.host.definition();
    if (HT_Smart_Pointer<HT_Meta_Capabilities> meta = def.get_meta_capabilities())
        if (HT_Smart_Pointer<HT_Model> m = meta->get_model())
            model = hc_model_name(m->get_description().str());
    if (HT_Smart_Pointer<HT_Plotter_Configuration> config = def.get_plotter_configuration())
        if (HT_Smart_Pointer<HT_Plotter_IO_Configuration> io = config->get_io_configuration())
            port = io->get_port_name().str();
    std::cout << "Model:   " << utf8(model) << "\n";
    std::cout << "Port:    " << (port.empty() ? "(any)" : utf8(port)) << "\n";

    // The query finds the printer again; looking first tells a missing
    // printer from one that gives no valid block.
    CPrinterComm link;
    char printer[CPrinterComm::kPrinterNameSize];
    bool found = false;
    char model_1252[256], port_1252[256];
    if (WideCharToMultiByte(1252, 0, model.c_str(), -1, model_1252, 256, nullptr, nullptr) > 0 &&
        WideCharToMultiByte(1252, 0, port.c_str(), -1, port_1252, 256, nullptr, nullptr) > 0)
        found = link.FindPrinterByDriverAndPort(model_1252, port_1252, printer) > 0;
    link.Unbind();
    if (!found) {
        std::cerr << "plothost: no printer with the driver \"" << utf8(model) << "\""
                  << (port.empty() ? "" : " on port \"" + utf8(port) + "\"") << "\n";
        return 1;
    }
    std::cout << "Printer: " << printer << "\n";

    unsigned char block[kHcInfoSize];
    const bool valid = query_printer_hc_info(model.c_str(), port.c_str(), block);
    std::cout << "Block:   " << (valid ? "valid" : "invalid") << "\n";
    print_block(block);
    if (!valid)
        std::cerr << "plothost: the printer gave no valid information block\n";
    return valid ? 0 : 1;
}
