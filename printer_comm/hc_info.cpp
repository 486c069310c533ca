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

bool query_printer_hc_info(const wchar_t* model, const wchar_t* port, unsigned char (&block)[kHcInfoSize],
                           HcQueryEnd* end)
{
    std::memset(block, 0, sizeof block);
    CPrinterComm link;
    char narrow_model[kTextSize];
    char narrow_port[kTextSize];
    char printer[CPrinterComm::kPrinterNameSize];
    HcQueryEnd how = HcQueryEnd::no_printer;
    if (to_1252(model, narrow_model) && to_1252(port, narrow_port) &&
        link.FindPrinterByDriverAndPort(narrow_model, narrow_port, printer) > 0) {
        how = HcQueryEnd::no_library;
        if (link.Bind(printer) == 0) {
            int32_t handle = 0;
            how = HcQueryEnd::no_channel;
            if (link.OpenChannel(&handle) == 0) {
                unsigned char reply[CPrinterComm::kReplySize] = {};
                const int received = link.Transact(handle, kHcRequest, sizeof kHcRequest, reply);
                // Silence is no answer; a refused datagram or a reset
                // connection comes at once and says so; anything else was
                // an answer.
                if (received == RQ_ERR_TIMEOUT || received == RQ_ERR_IO)
                    how = HcQueryEnd::no_answer;
                else if (received == RQ_ERR_REFUSED)
                    how = HcQueryEnd::refused;
                else if (received > 0 && accept_hc_reply(reply, received, block))
                    how = HcQueryEnd::valid;
                else
                    how = HcQueryEnd::invalid_answer;
                link.CloseChannel(handle);
            } else if (handle == RQ_ERR_REFUSED) {
                // A raw channel's connection refused while opening.
                how = HcQueryEnd::refused;
            }
        }
    }
    link.Unbind();
    if (end != nullptr)
        *end = how;
    return how == HcQueryEnd::valid;
}
