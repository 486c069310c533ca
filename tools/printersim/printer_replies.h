// What the simulated printer answers: the "hc" reply frame with its
// configurable faults, and the SNMP version 1 GetResponse that carries the
// frame as the value of the printer's information object.
#ifndef VELKO_PRINTERSIM_PRINTER_REPLIES_H
#define VELKO_PRINTERSIM_PRINTER_REPLIES_H

#include <string>
#include <vector>

namespace printersim {

using Bytes = std::vector<unsigned char>;

enum class Fault { none, silent, short_frame, malformed, wrong_oid, huge_length };

struct PrinterState {
    Bytes block;  // the information block the printer reports
    Fault fault = Fault::none;
    std::string community = "harbor";
};

// The raw "hc" request a printer answers.
bool is_hc_request(const Bytes& request);

// The reply frame: header, length, a status byte and the block, ";" and
// form feed, changed by the state's fault.
Bytes hc_frame(const PrinterState& state);

// The GetResponse to one datagram; empty when the printer stays silent
// (not a GetRequest, another community, or the silent fault).
Bytes snmp_reply(const PrinterState& state, const Bytes& datagram);

}  // namespace printersim

#endif
