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

#include <safeio.h>
#include <win32_host.h>
#include <winspool.h>

#include "hc_info.h"
#include "printer_comm.h"

namespace {

// Each row is 32 bytes written as 64 lowercase hex digits after a two-space indent, so the rows
// cover the block exactly only when kHcInfoSize is a multiple of 32.
std::string block_lines(const unsigned char (&block)[kHcInfoSize])
{
    std::string text;
    for (int row = 0; row < kHcInfoSize; row += 32) {
        text += "  ";
        for (int i = row; i < row + 32; ++i) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", block[i]);
            text += hex;
        }
        text += "\n";
    }
    return text;
}

// Whether the communication library can reach a printer through this part
// of a port list: only a port "IP_a.b.c.d" names an address
// (platform/win32/PRINTERS.md).
bool is_network_port(const std::wstring& ports)
{
    std::size_t start = 0;
    for (;;) {
        const std::size_t begin = ports.find_first_not_of(L" \t", start);
        // At least one character must follow "IP_", and the prefix is matched without regard to
        // case, so "ip_x" counts but a bare "IP_" does not.
        if (begin != std::wstring::npos && ports.size() - begin > 3 && (ports[begin] == L'I' || ports[begin] == L'i') &&
            (ports[begin + 1] == L'P' || ports[begin + 1] == L'p') && ports[begin + 2] == L'_')
            return true;
        const std::size_t comma = ports.find(L',', start);
        // No entry matched and no comma is left, so the list has no network port; an empty list
        // also ends here.
        if (comma == std::wstring::npos)
            return false;
        start = comma + 1;
    }
}

// ": reason" for a system error number, nothing for none.
std::string because(int reason) { return reason > 0 ? std::string(": ") + std::strerror(reason) : std::string(); }

// The model and port the device's query uses, from the definition.
void query_texts(const HT_Plotter_Definition& def, std::wstring& model, std::wstring& port)
{
    // Each link may be missing; a missing one leaves `model` or `port` as the caller passed it.
    // The callers pass empty strings, and an empty port is later shown as "(any)".
    if (HT_Smart_Pointer<HT_Meta_Capabilities> meta = def.get_meta_capabilities())
        if (HT_Smart_Pointer<HT_Model> m = meta->get_model())
            model = hc_model_name(m->get_description().str());
    if (HT_Smart_Pointer<HT_Plotter_Configuration> config = def.get_plotter_configuration())
        if (HT_Smart_Pointer<HT_Plotter_IO_Configuration> io = config->get_io_configuration())
            port = io->get_port_name().str();
}

}  // namespace

// Prints nothing when no installed printer matches the definition's model and port.
void say_printer_query(const HT_Plotter_Definition& definition)
{
    std::wstring model, port;
    query_texts(definition, model, port);
    FoundPrinter printer;
    if (!find_hc_printer(model.c_str(), port.c_str(), printer))
        return;
    // The timeouts are in milliseconds and integer division drops the remainder, so 2500 ms would
    // print as 2 s.
    report() << "asking the printer \"" << utf8(printer.name) << "\" at " << utf8(printer.port)
             << " for its information block: the driver waits up to " << CPrinterComm::kReplyTimeoutMs / 1000
             << " s for an answer, " << (CPrinterComm::kReplyTimeoutMs + CPrinterComm::kRawDataTimeoutMs) / 1000
             << " s over a raw channel\n";
}

int run_status(CommandContext& context)
{
    std::string list;
    bool given = false, options_ended = false;
    // Status takes no words other than its option, so after "--" every further word is rejected as
    // an unexpected argument.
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
    // Order of choice: an explicit --printers file, then a non-empty VELKO_PRINTER_LIST, then
    // printers.ini in the program's folder. The environment value is only read here and is not
    // passed to set_printer_list.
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
    // The text is read only to prove the list is readable and no larger than the profile limit;
    // its contents are not used here.
    if (safeio::read_input(list, safeio::Kind::file, win32::kMaxProfileBytes, text, error) != safeio::Read::read) {
        complain() << "the printer list cannot be read: " << error << "\n";
        return 1;
    }

    std::wstring model, port;
    query_texts(*context.host.definition(), model, port);

    unsigned char block[kHcInfoSize];
    // Starts as no_printer, so a failed query that never sets `end` is reported as a missing
    // printer.
    HcQueryEnd end = HcQueryEnd::no_printer;
    int reason = 0;
    FoundPrinter printer;
    if (query_printer_hc_info(model.c_str(), port.c_str(), block, &end, &reason, &printer)) {
        report() << "Model:   " << utf8(model) << "\n"
                 << "Port:    " << (port.empty() ? "(any)" : utf8(port)) << "\n"
                 << "Printer: " << utf8(printer.name) << "\n"
                 << "At:      " << utf8(printer.port) << "\n"
                 << "Block:   valid\n"
                 << block_lines(block);
        return 0;
    }
    // A failure prints nothing on standard output, which a script would
    // read as the printer's block.
    const std::string address = utf8(printer.port);
    const bool network = is_network_port(printer.port);
    switch (end) {
    // A query that fails while reporting valid prints no message but still returns 1.
    case HcQueryEnd::valid:
        break;
    case HcQueryEnd::no_printer:
        complain() << "no printer with the driver \"" << utf8(model) << "\""
                   << (port.empty() ? "" : " on port \"" + utf8(port) + "\"") << "\n";
        break;
    case HcQueryEnd::no_library:
        complain() << "the printer's communication library cannot be loaded or started\n";
        break;
    case HcQueryEnd::invalid_answer:
        complain() << "the printer's answer was not a valid information block\n";
        break;
    case HcQueryEnd::no_channel:
    case HcQueryEnd::unreachable:
    case HcQueryEnd::not_sent:
    case HcQueryEnd::no_answer:
    case HcQueryEnd::refused:
        // Any of these five channel failures on a port that is not IP_… is reported as the wrong
        // kind of port, because the query cannot reach such a printer at all.
        if (!network)
            complain() << "the printer \"" << utf8(printer.name) << "\" is on port " << address
                       << ", which is no network port: the information query reaches a printer only on a port "
                          "IP_a.b.c.d\n";
        else if (end == HcQueryEnd::no_channel)
            complain() << "no channel to the printer at " << address << " opens\n";
        else if (end == HcQueryEnd::unreachable)
            complain() << "the printer at " << address << " cannot be reached" << because(reason) << "\n";
        else if (end == HcQueryEnd::not_sent)
            complain() << "the query could not be sent to the printer at " << address << because(reason) << "\n";
        else if (end == HcQueryEnd::no_answer)
            complain() << "no answer from the printer at " << address << " within "
                       << CPrinterComm::kReplyTimeoutMs / 1000 << " s\n";
        else
            complain() << "the printer at " << address << " refused or reset the connection\n";
        break;
    }
    return 1;
}
