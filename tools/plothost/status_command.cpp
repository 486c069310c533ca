// "status": runs the printer information query the raster device runs,
// with the model and port of the plotter definition, and prints the block.
// Option: --printers FILE (the list of installed printers; default the
// environment's VELKO_PRINTER_LIST, else printers.ini beside plothost).
#include "commands.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <vector>

#include <win32_host.h>
#include <winspool.h>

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

struct FoundPrinter {
    std::wstring name;
    std::wstring address;
};

// The printer the query talks to, found as the query finds it, and where:
// the part of its port list that names the configured port, or the whole
// list when no port is configured.
FoundPrinter found_printer(const std::wstring& model, const std::wstring& port)
{
    FoundPrinter found;
    DWORD needed = 0, count = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    if (needed == 0 || !EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count))
        return found;
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        if (info[i].pDriverName == nullptr || model != info[i].pDriverName)
            continue;
        const wchar_t* ports = info[i].pPortName != nullptr ? info[i].pPortName : L"";
        const std::wstring part = port.empty() ? std::wstring(ports) : port_in_list(ports, port);
        if (!port.empty() && part.empty())
            continue;
        found.name = info[i].pPrinterName != nullptr ? info[i].pPrinterName : L"";
        found.address = part;
        break;
    }
    return found;
}

}  // namespace

int run_status(CommandContext& context)
{
    if (context.args.size() == 2 && context.args[0] == "--printers") {
        // A device or a pipe would be read without end.
        std::error_code error;
        const auto type = std::filesystem::status(context.args[1], error).type();
        if (type != std::filesystem::file_type::regular && type != std::filesystem::file_type::not_found &&
            type != std::filesystem::file_type::none) {
            std::cerr << "plothost: " << context.args[1] << ": not a regular file\n";
            return 1;
        }
        win32::set_printer_list(context.args[1]);
    } else if (!context.args.empty())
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

    unsigned char block[kHcInfoSize];
    HcQueryEnd end = HcQueryEnd::no_printer;
    const bool valid = query_printer_hc_info(model.c_str(), port.c_str(), block, &end);
    if (end == HcQueryEnd::no_printer) {
        std::cerr << "plothost: no printer with the driver \"" << utf8(model) << "\""
                  << (port.empty() ? "" : " on port \"" + utf8(port) + "\"") << "\n";
        return 1;
    }
    const FoundPrinter printer = found_printer(model, port);
    const std::string address = utf8(printer.address);
    std::cout << "Printer: " << utf8(printer.name) << "\n";
    std::cout << "At:      " << address << "\n";
    std::cout << "Block:   " << (valid ? "valid" : "invalid") << "\n";
    print_block(block);
    switch (end) {
    case HcQueryEnd::valid:
    case HcQueryEnd::no_printer:
        break;
    case HcQueryEnd::no_library:
        std::cerr << "plothost: the printer's communication library cannot be loaded or started\n";
        break;
    case HcQueryEnd::no_channel:
        std::cerr << "plothost: no channel to the printer at " << address << " opens\n";
        break;
    case HcQueryEnd::no_answer:
        std::cerr << "plothost: no answer from the printer at " << address << " within "
                  << CPrinterComm::kReplyTimeoutMs / 1000 << " s\n";
        break;
    case HcQueryEnd::refused:
        std::cerr << "plothost: the printer at " << address << " refused or reset the connection\n";
        break;
    case HcQueryEnd::invalid_answer:
        std::cerr << "plothost: the printer's answer was not a valid information block\n";
        break;
    }
    return valid ? 0 : 1;
}
