// The nine exported functions of the communication library. The spooler
// tells it where a printer listens and which channels the printer's driver
// offers; the sockets are in channels.cpp.
#include <cstring>
#include <mutex>

#include "channels.h"
#include "printer_link.h"
#include "rqapi.h"

// C linkage and default visibility, so the nine functions are exported under their plain names.
#define RQ_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Guards initialized; RQRelease closes the channels while holding it.
std::mutex state_lock;
bool initialized = false;

// Only a snapshot: another thread may release right after this returns.
bool ready()
{
    std::lock_guard<std::mutex> guard(state_lock);
    return initialized;
}

// Answered for every printer the spooler finds; sizeof counts the terminating NUL.
const char kDeviceId[] = "MFG:VELKO;MDL:RZ61M28K;CMD:RQ;";

}  // namespace

RQ_EXPORT int32_t RQInitialize(void)
{
    std::lock_guard<std::mutex> guard(state_lock);
    initialized = true;
    return RQ_OK;
}

RQ_EXPORT void RQRelease(void)
{
    std::lock_guard<std::mutex> guard(state_lock);
    rqcomm::close_all_channels();
    initialized = false;
}

// The first argument is unused; the printer is looked up even for a size query, so an unknown
// printer fails before any size is given.
RQ_EXPORT int32_t RQGetDeviceID(int32_t, const char* printer, char* buffer, int32_t* size)
{
    if (!ready())
        return RQ_ERR_NOT_READY;
    if (size == nullptr)
        return RQ_ERR_PARAM;
    rqcomm::PrinterLink link;
    const int32_t found = rqcomm::find_printer(printer, link);
    if (found != RQ_OK)
        return found;
    const auto length = static_cast<int32_t>(sizeof kDeviceId);
    if (buffer == nullptr) {
        *size = length;
        return RQ_MORE_DATA;
    }
    // A short buffer leaves *size as it was.
    if (*size < length)
        return RQ_ERR_OVERFLOW;
    std::memcpy(buffer, kDeviceId, sizeof kDeviceId);
    *size = length;
    return length;
}

// Each entry is RQ_CHANNEL_ENTRY_SIZE bytes, zeroed, with the kind's low byte first in its first
// four bytes.
RQ_EXPORT int32_t RQGetAvailableChannel(int32_t, const char* printer, void* list, int32_t* size)
{
    if (!ready())
        return RQ_ERR_NOT_READY;
    if (size == nullptr)
        return RQ_ERR_PARAM;
    rqcomm::PrinterLink link;
    const int32_t found = rqcomm::find_printer(printer, link);
    if (found != RQ_OK)
        return found;
    const auto count = static_cast<int32_t>(link.channels.size());
    if (list == nullptr) {
        *size = count * RQ_CHANNEL_ENTRY_SIZE;
        return RQ_MORE_DATA;
    }
    // A negative size counts as no room, and too little room stores fewer kinds rather than
    // failing: with 3 kinds and room for 2.5 entries, 2 are stored and 2 is returned.
    const int32_t fits = *size < 0 ? 0 : *size / RQ_CHANNEL_ENTRY_SIZE;
    const int32_t stored = count < fits ? count : fits;
    auto* entries = static_cast<unsigned char*>(list);
    for (int32_t i = 0; i < stored; ++i) {
        const auto kind = static_cast<uint32_t>(link.channels[static_cast<std::size_t>(i)]);
        unsigned char* entry = entries + i * RQ_CHANNEL_ENTRY_SIZE;
        std::memset(entry, 0, RQ_CHANNEL_ENTRY_SIZE);
        for (int b = 0; b < 4; ++b)
            entry[b] = static_cast<unsigned char>(kind >> (8 * b));
    }
    *size = stored * RQ_CHANNEL_ENTRY_SIZE;
    return stored;
}

// Looks the printer up afresh on every open, so changes in the spooler take effect.
RQ_EXPORT int32_t RQOpenChannel(int32_t, const char* printer, int32_t kind)
{
    if (!ready())
        return RQ_ERR_NOT_READY;
    rqcomm::PrinterLink link;
    const int32_t found = rqcomm::find_printer(printer, link);
    if (found != RQ_OK)
        return found;
    return rqcomm::open_channel(link, kind);
}

// This call and the three below skip ready(); the handle alone decides in channels.cpp.
RQ_EXPORT int32_t RQCloseChannel(int32_t channel) { return rqcomm::close_channel(channel); }

RQ_EXPORT int32_t RQSend(int32_t channel, const void* data, int32_t length)
{
    return rqcomm::send_on(channel, data, length);
}

RQ_EXPORT int32_t RQReceive(int32_t channel, void* buffer, int32_t* size, int32_t timeout_ms)
{
    return rqcomm::receive_on(channel, buffer, size, timeout_ms);
}

RQ_EXPORT int32_t RQGetStatus(int32_t channel, int32_t* status) { return rqcomm::channel_status(channel, status); }
