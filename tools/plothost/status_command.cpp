// "status": runs the printer information query the raster device runs,
// with the model and port of the plotter definition, and prints the block.
// Option: --printers FILE (the list of installed printers; default the
// environment's VELKO_PRINTER_LIST, else printers.ini beside plothost).
#include "commands.h"
#include "messages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <safeio.h>
#include <win32_host.h>
#include <winspool.h>

#include "hc_info.h"
#include "printer_comm.h"

namespace {

// The spooler reads no larger list.
constexpr long long kMaxPrinterList = 1 << 20;

void print_block(const unsigned char (&block)[kHcInfoSize])
{
    for (int row = 0; row < kHcInfoSize; row += 32) {
        std::string line = "  ";
        for (int i = row; i < row + 32; ++i) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", block[i]);
            line += hex;
        }
        report() << line << "\n";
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

// ": reason" for a system error number, nothing for none.
std::string because(int reason) { return reason > 0 ? std::string(": ") + std::strerror(reason) : std::string(); }

}  // namespace

int run_status(CommandContext& context)
{
    std::string list;
    bool given = false, options_ended = false;
    for (std::size_t i = 0; i < context.args.size(); ++i) {
        const std::string& a = context.args[i];
        if (!options_ended && a == "--") {
            options_ended = true;
        } else if (!options_ended && a == "--printers") {
            if (i + 1 == context.args.size())
                return usage_mistake("status: --printers needs a file name");
            list = context.args[++i];
            given = true;
        } else if (!options_ended && a.size() > 1 && a[0] == '-') {
            return usage_mistake("status: unknown option " + a);
        } else {
            return usage_mistake("status: unexpected argument " + a);
        }
    }
    if (given) {
        win32::set_printer_list(list);
    } else if (const char* from_environment = std::getenv("VELKO_PRINTER_LIST");
               from_environment && *from_environment) {
        list = from_environment;
    } else {
        list = win32::unix_path((program_folder() + L"printers.ini").c_str());
        win32::set_printer_list(list);
    }
    // A list that cannot be read would look like a machine without the
    // printer: say what is wrong with it instead.
    std::string text, error;
    if (safeio::read_input(list, safeio::Kind::file, kMaxPrinterList, text, error) != safeio::Read::read) {
        complain() << "the printer list cannot be read: " << error << "\n";
        return 1;
    }

    std::wstring model, port;
    const HT_Plotter_Definition& def = *context.host.definition();
    if (HT_Smart_Pointer<HT_Meta_Capabilities> meta = def.get_meta_capabilities())
        if (HT_Smart_Pointer<HT_Model> m = meta->get_model())
            model = hc_model_name(m->get_description().str());
    if (HT_Smart_Pointer<HT_Plotter_Configuration> config = def.get_plotter_configuration())
        if (HT_Smart_Pointer<HT_Plotter_IO_Configuration> io = config->get_io_configuration())
            port = io->get_port_name().str();
    report() << "Model:   " << utf8(model) << "\n";
    report() << "Port:    " << (port.empty() ? "(any)" : utf8(port)) << "\n";

    unsigned char block[kHcInfoSize];
    HcQueryEnd end = HcQueryEnd::no_printer;
    int reason = 0;
    const bool valid = query_printer_hc_info(model.c_str(), port.c_str(), block, &end, &reason);
    if (end == HcQueryEnd::no_printer) {
        complain() << "no printer with the driver \"" << utf8(model) << "\""
                   << (port.empty() ? "" : " on port \"" + utf8(port) + "\"") << "\n";
        return 1;
    }
    const FoundPrinter printer = found_printer(model, port);
    const std::string address = utf8(printer.address);
    report() << "Printer: " << utf8(printer.name) << "\n";
    report() << "At:      " << address << "\n";
    report() << "Block:   " << (valid ? "valid" : "invalid") << "\n";
    print_block(block);
    switch (end) {
    case HcQueryEnd::valid:
    case HcQueryEnd::no_printer:
        break;
    case HcQueryEnd::no_library:
        complain() << "the printer's communication library cannot be loaded or started\n";
        break;
    case HcQueryEnd::no_channel:
        complain() << "no channel to the printer at " << address << " opens\n";
        break;
    case HcQueryEnd::unreachable:
        complain() << "the printer at " << address << " cannot be reached" << because(reason) << "\n";
        break;
    case HcQueryEnd::not_sent:
        complain() << "the query could not be sent to the printer at " << address << because(reason) << "\n";
        break;
    case HcQueryEnd::no_answer:
        complain() << "no answer from the printer at " << address << " within " << CPrinterComm::kReplyTimeoutMs / 1000
                   << " s\n";
        break;
    case HcQueryEnd::refused:
        complain() << "the printer at " << address << " refused or reset the connection\n";
        break;
    case HcQueryEnd::invalid_answer:
        complain() << "the printer's answer was not a valid information block\n";
        break;
    }
    return valid ? 0 : 1;
}
