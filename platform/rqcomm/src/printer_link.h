// What the library knows of one Windows printer: where the printer listens
// (from the printer's port name) and which channel kinds its driver offers
// (from the driver's data file).
#ifndef VELKO_RQCOMM_PRINTER_LINK_H
#define VELKO_RQCOMM_PRINTER_LINK_H

#include <cstdint>
#include <string>
#include <vector>

namespace rqcomm {

struct PrinterLink {
    bool has_address = false;
    std::uint32_t address = 0;  // IPv4, network byte order
    std::uint16_t snmp_port = 161;
    std::uint16_t raw_port = 9100;
    std::vector<std::int32_t> channels;  // in the data file's order
};

// The printer's address from its port name, a comma-separated list of
// ports: the first of the form "IP_a.b.c.d" or "IP_a.b.c.d:port" (the
// prefix in any case). Without ":port" SNMP goes to 161 and raw data to
// 9100; with it, both go to that port. False when no port qualifies.
bool parse_port_name(const std::wstring& port_name, PrinterLink& link);

// The channel kinds of the data file's value "RQChannels" (section
// "PrinterDriverData"): numbers, decimal (a leading zero too) or
// 0x-hexadecimal, separated by commas; words that are no number are left
// out. A missing key offers the
// SNMP channel alone; an empty value offers none.
std::vector<std::int32_t> parse_channel_list(const std::wstring& value);

// Looks the printer up in the spooler by its name (ANSI code page).
// RQ_OK, RQ_ERR_PARAM for a null or unconvertible name, RQ_ERR_NO_PRINTER.
std::int32_t find_printer(const char* name, PrinterLink& link);

}  // namespace rqcomm

#endif
