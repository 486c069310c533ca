// The library's open channels: an SNMP channel is a UDP socket connected to
// the printer's SNMP port, every other kind a TCP connection to its raw
// port. Handles are small positive numbers.
//
// Failures of the network for tests: RQCOMM_FAIL="STEP:ERRNO" (STEP one of
// connect, send, poll, recv; ERRNO a number such as 113 for EHOSTUNREACH)
// makes every socket call of that step fail with that error, read anew at
// every call.
#ifndef VELKO_RQCOMM_CHANNELS_H
#define VELKO_RQCOMM_CHANNELS_H

#include <cstdint>

#include "printer_link.h"

namespace rqcomm {

// A handle above 0, or RQ_ERR_CHANNEL / RQ_ERR_IO / RQ_ERR_TIMEOUT /
// RQ_ERR_REFUSED.
std::int32_t open_channel(const PrinterLink& link, std::int32_t kind);
std::int32_t close_channel(std::int32_t handle);
void close_all_channels();

// The whole request, or RQ_ERR_REFUSED / RQ_ERR_SEND (see RQSendFn).
std::int32_t send_on(std::int32_t handle, const void* data, std::int32_t length);
// See RQReceiveFn in rqapi.h. A raw reply ends with the printer's whole
// reply frame ("@BDC PS\r\n", name, ":", N, N bytes, ";", form feed) or
// when the printer closes its side of the connection, whichever comes first.
std::int32_t receive_on(std::int32_t handle, void* buffer, std::int32_t* size, std::int32_t timeout_ms);
std::int32_t channel_status(std::int32_t handle, std::int32_t* status);

}  // namespace rqcomm

#endif
