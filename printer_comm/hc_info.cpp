// The "hc" query: the link's steps in order, each taken only when the one
// before succeeded; the channel is closed whenever it was opened and the
// library unbound on every path.
#include "hc_info.h"

#include <windows.h>

#include <cstring>

#include "printer_comm.h"

const unsigned char kHcRequest[6] = {0x68, 0x63, 0x02, 0x00, 0x01, 0x00};

namespace {

static const unsigned char kHcHeader[12] = {0x40, 0x42, 0x44, 0x43, 0x20, 0x50, 0x53, 0x0D, 0x0A, 0x68, 0x63, 0x3A};
constexpr int kLengthAt = 12;
constexpr int kDataAt = 14;
// Header, length and the two trailer bytes around the data.
constexpr int kFrameOverhead = 16;
constexpr int kMaxData = kHcInfoSize - kFrameOverhead;
constexpr int kTextSize = 256;

// Wide text in code page 1252, whole or not at all.
bool to_1252(const wchar_t* text, char (&out)[kTextSize])
{
    if (text == nullptr)
        return false;
    BOOL lossy = FALSE;
    const int n = WideCharToMultiByte(1252, 0, text, -1, out, kTextSize, nullptr, &lossy);
    return n > 0 && !lossy;
}

}  // namespace

std::wstring hc_model_name(const std::wstring& model)
{
    const std::size_t keep = model.find_last_not_of(L" HDI");
    return keep == std::wstring::npos ? std::wstring() : model.substr(0, keep + 1);
}

bool accept_hc_reply(const unsigned char* reply, int received, unsigned char (&block)[kHcInfoSize])
{
    std::memset(block, 0, sizeof block);
    if (reply == nullptr || received < kFrameOverhead)
        return false;
    const int length = received < kHcInfoSize ? received : kHcInfoSize;
    if (std::memcmp(reply, kHcHeader, sizeof kHcHeader) != 0)
        return false;
    const int n = reply[kLengthAt] | reply[kLengthAt + 1] << 8;
    if (n < 1 || n > kMaxData || kFrameOverhead + n > length)
        return false;
    if (reply[kDataAt + n] != 0x3B || reply[kDataAt + n + 1] != 0x0C)
        return false;
    std::memcpy(block, reply + kDataAt + 1, static_cast<std::size_t>(n - 1));
    return true;
}

namespace {

// The end a failed step's result stands for; the library leaves the
// system's reason for a failure of the network in the thread's last error.
HcQueryEnd failed_step(int32_t result, HcQueryEnd otherwise, int& reason)
{
    switch (result) {
    case RQ_ERR_IO:
        reason = static_cast<int>(GetLastError());
        return HcQueryEnd::unreachable;
    case RQ_ERR_SEND:
        reason = static_cast<int>(GetLastError());
        return HcQueryEnd::not_sent;
    case RQ_ERR_REFUSED:
        reason = static_cast<int>(GetLastError());
        return HcQueryEnd::refused;
    case RQ_ERR_TIMEOUT:
        return HcQueryEnd::no_answer;
    default:
        return otherwise;
    }
}

}  // namespace

bool find_hc_printer(const wchar_t* model, const wchar_t* port, FoundPrinter& printer)
{
    CPrinterComm link;
    char narrow_model[kTextSize];
    char narrow_port[kTextSize];
    char name[CPrinterComm::kPrinterNameSize];
    return to_1252(model, narrow_model) && to_1252(port, narrow_port) &&
           link.FindPrinterByDriverAndPort(narrow_model, narrow_port, name, &printer) > 0;
}

bool query_printer_hc_info(const wchar_t* model, const wchar_t* port, unsigned char (&block)[kHcInfoSize],
                           HcQueryEnd* end, int* reason, FoundPrinter* printer)
{
    std::memset(block, 0, sizeof block);
    CPrinterComm link;
    char narrow_model[kTextSize];
    char narrow_port[kTextSize];
    char name[CPrinterComm::kPrinterNameSize];
    HcQueryEnd how = HcQueryEnd::no_printer;
    int why = 0;
    FoundPrinter found;
    if (to_1252(model, narrow_model) && to_1252(port, narrow_port) &&
        link.FindPrinterByDriverAndPort(narrow_model, narrow_port, name, &found) > 0) {
        how = HcQueryEnd::no_library;
        if (link.Bind(name) == 0) {
            int32_t handle = 0;
            if (link.OpenChannel(&handle) == 0) {
                unsigned char reply[CPrinterComm::kReplySize] = {};
                const int received = link.Transact(handle, kHcRequest, sizeof kHcRequest, reply);
                // Silence is no answer; a refused datagram or a reset
                // connection comes at once and says so, as does a network
                // that fails; anything else was an answer.
                if (received > 0)
                    how = accept_hc_reply(reply, received, block) ? HcQueryEnd::valid : HcQueryEnd::invalid_answer;
                else
                    how = failed_step(received, HcQueryEnd::invalid_answer, why);
                link.CloseChannel(handle);
            } else if (handle == RQ_ERR_REFUSED || handle == RQ_ERR_IO) {
                // A raw channel's connection refused, or the network
                // failed, while opening.
                how = failed_step(handle, HcQueryEnd::no_channel, why);
            } else {
                how = HcQueryEnd::no_channel;
            }
        }
    }
    link.Unbind();
    if (end != nullptr)
        *end = how;
    if (reason != nullptr)
        *reason = why;
    if (printer != nullptr)
        *printer = found;
    return how == HcQueryEnd::valid;
}
