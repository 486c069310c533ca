// The scripted communication library (see fake_rq.h). Built twice: once
// whole, once without RQGetStatus.
#include <cstring>

#include "fake_rq.h"
#include "rqapi.h"

// C linkage and default visibility keep each entry point's plain, unmangled name visible in the
// built module, so a test that loads it can look it up by that name.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// The one record that every entry point reads its script from and writes its record into; it lives
// as long as the module stays loaded.
FakeRQ state;
}

FAKE_EXPORT FakeRQ* FakeRQState(void) { return &state; }

FAKE_EXPORT int32_t RQInitialize(void) { return state.initialize_answer; }
FAKE_EXPORT void RQRelease(void) { ++state.releases; }
FAKE_EXPORT int32_t RQGetDeviceID(int32_t, const char*, char*, int32_t*) { return RQ_ERR_PARAM; }

FAKE_EXPORT int32_t RQGetAvailableChannel(int32_t, const char*, void* list, int32_t* size)
{
    // A null list is the size query: it reports the bytes needed for all kind_count entries and
    // answers the scripted size_answer, not a count.
    if (list == nullptr) {
        *size = state.kind_count * RQ_CHANNEL_ENTRY_SIZE;
        return state.size_answer;
    }
    // Stores the smaller of kind_count and the number of whole entries that fit in *size, so a
    // short buffer silently gets fewer entries.
    const int32_t stored =
        state.kind_count < *size / RQ_CHANNEL_ENTRY_SIZE ? state.kind_count : *size / RQ_CHANNEL_ENTRY_SIZE;
    auto* bytes = static_cast<unsigned char*>(list);
    for (int32_t i = 0; i < stored; ++i) {
        const auto kind = static_cast<uint32_t>(state.kinds[i]);
        // Each entry is the kind in little-endian order followed by four 0xEE filler bytes; kind
        // 0x10000005 becomes 05 00 00 10 EE EE EE EE.
        for (int b = 0; b < 4; ++b)
            bytes[i * 8 + b] = static_cast<unsigned char>(kind >> (8 * b));
        std::memset(bytes + i * 8 + 4, 0xEE, 4);
    }
    *size = stored * RQ_CHANNEL_ENTRY_SIZE;
    // A negative count_answer means "answer the number stored", so the script can force any count.
    return state.count_answer >= 0 ? state.count_answer : stored;
}

FAKE_EXPORT int32_t RQOpenChannel(int32_t, const char*, int32_t kind)
{
    ++state.open_calls;
    state.opened_kind = kind;
    return state.open_answer;
}

FAKE_EXPORT int32_t RQCloseChannel(int32_t channel)
{
    state.closed_handle = channel;
    return 0;
}

FAKE_EXPORT int32_t RQSend(int32_t, const void* data, int32_t length)
{
    // Only the first 512 bytes, the size of sent, are kept, while sent_length still records the
    // full length asked for.
    const int32_t kept = length < 512 ? length : 512;
    std::memcpy(state.sent, data, static_cast<std::size_t>(kept));
    state.sent_length = length;
    // Answers short by send_shortfall bytes, which scripts a partial send.
    return length - state.send_shortfall;
}

FAKE_EXPORT int32_t RQReceive(int32_t, void* buffer, int32_t* size, int32_t)
{
    // A null buffer only asks for the length and answers RQ_MORE_DATA; it is not counted in
    // data_receives.
    if (buffer == nullptr) {
        *size = state.reply_length;
        return RQ_MORE_DATA;
    }
    ++state.data_receives;
    // A buffer smaller than the reply fails with RQ_ERR_OVERFLOW, copying nothing and leaving
    // *size unchanged.
    if (state.reply_length > *size)
        return RQ_ERR_OVERFLOW;
    std::memcpy(buffer, state.reply, static_cast<std::size_t>(state.reply_length));
    *size = state.reply_length;
    return state.reply_length;
}

#ifndef FAKE_RQ_PARTIAL
// Compiled out under FAKE_RQ_PARTIAL, so that build exports no RQGetStatus; here the status is
// always 1.
FAKE_EXPORT int32_t RQGetStatus(int32_t, int32_t* status)
{
    *status = 1;
    return 0;
}
#endif
