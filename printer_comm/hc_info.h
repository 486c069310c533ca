// The printer information query the raster device runs when it receives
// its plotter definition: the six-byte "hc" request over the printer link,
// the check of the reply frame and the 256-byte information block. Any
// failure leaves the block cleared and invalid, silently.
#ifndef VELKO_PRINTER_COMM_HC_INFO_H
#define VELKO_PRINTER_COMM_HC_INFO_H

#include <string>

constexpr int kHcInfoSize = 256;

// The printer a search found, as the spooler lists it: its name and the
// part of its port list that names the port asked for (the whole list when
// any port was asked for).
struct FoundPrinter {
    std::wstring name;
    std::wstring port;
};

// The request: "hc", 02 00, 01 00.
extern const unsigned char kHcRequest[6];

// The plotter's model name as the printer's driver is named: every
// trailing character of the set " HDI" removed, repeatedly.
std::wstring hc_model_name(const std::wstring& model);

// Checks an "hc" reply of `received` bytes (at most 256 are looked at):
// header "@BDC PS\r\nhc:", a little-endian N with 1 <= N <= 240, N data
// bytes, ";" and form feed, all within the bytes received. On success the
// data after its first byte goes to the start of the cleared block; either
// way the block is cleared first.
bool accept_hc_reply(const unsigned char* reply, int received, unsigned char (&block)[kHcInfoSize]);

// How a query ended, for a host that tells its user; the device only keeps
// the block and its flag.
enum class HcQueryEnd {
    valid,
    no_printer,      // no printer with the driver on the port
    no_library,      // the communication library did not load or start
    no_channel,      // no channel to the printer opened
    unreachable,     // the network failed on the way to the printer
    not_sent,        // the request did not go out whole
    no_answer,       // nothing came back within the link's timeouts
    refused,         // the printer refused or reset the connection
    invalid_answer,  // an answer came, but no valid information block
};

// The printer the query asks for `model` on `port`, found as the query
// finds it; false when there is none.
bool find_hc_printer(const wchar_t* model, const wchar_t* port, FoundPrinter& printer);

// Runs the whole query for the printer whose driver is named `model`
// (already trimmed) on `port` (see port_in_list); true when the block is
// valid. Texts that do not fit 255 bytes of code page 1252 end the query.
// With `end`, says how it ended; with `reason`, the system's error number
// that the library left behind an unreachable, not_sent or refused end
// (0 for none); with `printer`, the printer it asked (left empty when no
// printer was found).
bool query_printer_hc_info(const wchar_t* model, const wchar_t* port, unsigned char (&block)[kHcInfoSize],
                           HcQueryEnd* end = nullptr, int* reason = nullptr, FoundPrinter* printer = nullptr);

#endif
