// Any bytes as a printer's reply: as an SNMP reply searched for the "hc"
// value, and as an "hc" frame, both read and copied within their buffers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "hc_info.h"
#include "printer_comm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 4096)
        return 0;
    const int length = static_cast<int>(size);
    // Exact-size copies, so that any read past the end is caught.
    std::unique_ptr<unsigned char[]> reply(new unsigned char[size + (size == 0)]);
    if (size > 0)
        std::memcpy(reply.get(), data, size);
    std::unique_ptr<unsigned char[]> value(new unsigned char[CPrinterComm::kReplySize]);

    CPrinterComm link;
    unsigned char request[64];
    if (link.BuildSnmpGetRequest(kHcRequest, sizeof kHcRequest, request, sizeof request) != 53)
        __builtin_trap();
    const int copied = link.ParseSnmpValue(reply.get(), length, value.get());
    if (copied > CPrinterComm::kReplySize || copied > length)
        __builtin_trap();

    unsigned char block[kHcInfoSize];
    accept_hc_reply(reply.get(), length < CPrinterComm::kReplySize ? length : CPrinterComm::kReplySize, block);
    if (copied > 0)
        accept_hc_reply(value.get(), copied, block);
    return 0;
}
