// Sockets behind the channels. Every wait is bounded by the caller's
// timeout; nothing blocks without one.
#include "channels.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <windows.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <safeio.h>

#include "rqapi.h"

namespace rqcomm {

namespace {

// A raw reply larger than this is refused rather than kept.
constexpr std::size_t kMaxRawReply = 65536;
constexpr std::int32_t kConnectTimeoutMs = 5000;
constexpr int kMaxChannels = 16;

struct Channel {
    int socket = -1;
    std::int32_t kind = 0;
    std::vector<unsigned char> reply;  // raw channels: the reply read so far
    bool reply_complete = false;
};

std::mutex table_lock;
Channel table[kMaxChannels];

Channel* channel_of(std::int32_t handle)
{
    if (handle < 1 || handle > kMaxChannels || table[handle - 1].socket < 0)
        return nullptr;
    return &table[handle - 1];
}

// Whether the test's RQCOMM_FAIL ("STEP:ERRNO") fails this socket call; if
// so, errno is set as the call would have set it.
bool injected(std::string_view step)
{
    const char* variable = std::getenv("RQCOMM_FAIL");
    if (variable == nullptr)
        return false;
    const std::string_view text = variable;
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || text.substr(0, colon) != step)
        return false;
    long long error = 0;
    if (safeio::parse_integer(std::string(text.substr(colon + 1)), 1, 4095, error) != safeio::Number::ok)
        return false;
    errno = static_cast<int>(error);
    return true;
}

// A failure of the system's: its error number goes where GetLastError
// finds it (rqapi.h), so that a host can say why.
std::int32_t failed(std::int32_t result, int error)
{
    SetLastError(static_cast<DWORD>(error));
    return result;
}

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for the events until the deadline: 1 ready, 0 timed out, -1 failed.
int wait_for(int socket, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd entry{socket, events, 0};
        const int ready = injected("poll") ? -1 : poll(&entry, 1, remaining_ms(deadline));
        if (ready >= 0)
            return ready > 0 ? 1 : 0;
        if (errno != EINTR)
            return -1;
    }
}

// A peer that refuses or resets is told apart from a failure of our own:
// the caller reports it rather than waiting or blaming the network.
// `otherwise` is the caller's word for any other failure.
std::int32_t failure_of(int error, std::int32_t otherwise = RQ_ERR_IO)
{
    const bool refused = error == ECONNREFUSED || error == ECONNRESET || error == EPIPE || error == ECONNABORTED;
    return failed(refused ? RQ_ERR_REFUSED : otherwise, error);
}

Clock::time_point deadline_after(std::int32_t timeout_ms)
{
    return Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
}

std::int32_t connect_socket(int type, std::uint32_t address, std::uint16_t port, int& out)
{
    const int s = socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0)
        return failed(RQ_ERR_IO, errno);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = address;
    peer.sin_port = htons(port);
    if (injected("connect") || connect(s, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        if (errno != EINPROGRESS) {
            const int error = errno;
            close(s);
            return failure_of(error);
        }
        const int ready = wait_for(s, POLLOUT, deadline_after(kConnectTimeoutMs));
        const int wait_error = errno;
        int error = 0;
        socklen_t length = sizeof error;
        if (ready <= 0 || getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            close(s);
            return ready == 0 ? RQ_ERR_TIMEOUT : ready < 0 ? failed(RQ_ERR_IO, wait_error) : failure_of(error);
        }
    }
    out = s;
    return RQ_OK;
}

// The printer frames a reply: "@BDC PS\r\n", the command's name and ":",
// a little-endian count N, N bytes, ";" and form feed. A printer may keep
// the connection open after it, so a whole frame ends the reply.
const unsigned char kFramePrefix[] = {0x40, 0x42, 0x44, 0x43, 0x20, 0x50, 0x53, 0x0D, 0x0A};
constexpr std::size_t kMaxCommandName = 8;

bool holds_whole_frame(const std::vector<unsigned char>& reply)
{
    if (reply.size() < sizeof kFramePrefix || std::memcmp(reply.data(), kFramePrefix, sizeof kFramePrefix) != 0)
        return false;
    const std::size_t name_end = sizeof kFramePrefix + kMaxCommandName;
    std::size_t colon = sizeof kFramePrefix;
    while (colon < reply.size() && colon < name_end && reply[colon] != ':')
        ++colon;
    if (colon >= reply.size() || reply[colon] != ':')
        return false;
    const std::size_t count_at = colon + 1;
    if (reply.size() < count_at + 2)
        return false;
    const std::size_t n = reply[count_at] | static_cast<std::size_t>(reply[count_at + 1]) << 8;
    return reply.size() >= count_at + 2 + n + 2;
}

// Reads a raw reply up to a whole frame or the printer's end of data.
std::int32_t collect_raw_reply(Channel& channel, std::int32_t timeout_ms)
{
    const Clock::time_point deadline = deadline_after(timeout_ms);
    unsigned char chunk[4096];
    while (!channel.reply_complete) {
        const int ready = wait_for(channel.socket, POLLIN, deadline);
        if (ready == 0)
            return RQ_ERR_TIMEOUT;
        if (ready < 0)
            return failed(RQ_ERR_IO, errno);
        const ssize_t got = injected("recv") ? -1 : recv(channel.socket, chunk, sizeof chunk, 0);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return failure_of(errno);
        }
        if (got == 0) {
            channel.reply_complete = true;
            break;
        }
        if (channel.reply.size() + static_cast<std::size_t>(got) > kMaxRawReply)
            return RQ_ERR_OVERFLOW;
        channel.reply.insert(channel.reply.end(), chunk, chunk + got);
        channel.reply_complete = holds_whole_frame(channel.reply);
    }
    return RQ_OK;
}

std::int32_t receive_raw(Channel& channel, void* buffer, std::int32_t* size, std::int32_t timeout_ms)
{
    const std::int32_t collected = collect_raw_reply(channel, timeout_ms);
    if (collected != RQ_OK)
        return collected;
    const auto length = static_cast<std::int32_t>(channel.reply.size());
    if (buffer == nullptr) {
        *size = length;
        return RQ_MORE_DATA;
    }
    if (length > *size)
        return RQ_ERR_OVERFLOW;
    std::memcpy(buffer, channel.reply.data(), channel.reply.size());
    *size = length;
    channel.reply.clear();
    return length;
}

std::int32_t receive_datagram(Channel& channel, void* buffer, std::int32_t* size, std::int32_t timeout_ms)
{
    const Clock::time_point deadline = deadline_after(timeout_ms);
    for (;;) {
        const int ready = wait_for(channel.socket, POLLIN, deadline);
        if (ready == 0)
            return RQ_ERR_TIMEOUT;
        if (ready < 0)
            return failed(RQ_ERR_IO, errno);
        unsigned char probe = 0;
        // MSG_TRUNC answers the datagram's whole length, whatever was copied.
        const ssize_t got = injected("recv") ? -1
                            : buffer == nullptr
                                ? recv(channel.socket, &probe, 1, MSG_PEEK | MSG_TRUNC)
                                : recv(channel.socket, buffer, static_cast<std::size_t>(*size), MSG_TRUNC);
        // A connected datagram socket hears of a refusal (ICMP port
        // unreachable) as ECONNREFUSED.
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return failure_of(errno);
        }
        if (buffer == nullptr) {
            *size = static_cast<std::int32_t>(got);
            return RQ_MORE_DATA;
        }
        if (got > *size)
            return RQ_ERR_OVERFLOW;
        *size = static_cast<std::int32_t>(got);
        return static_cast<std::int32_t>(got);
    }
}

}  // namespace

std::int32_t open_channel(const PrinterLink& link, std::int32_t kind)
{
    if (!link.has_address)
        return RQ_ERR_CHANNEL;
    bool offered = false;
    for (std::int32_t k : link.channels)
        offered = offered || k == kind;
    if (!offered)
        return RQ_ERR_CHANNEL;
    const bool snmp = kind == RQ_CHANNEL_SNMP;
    int s = -1;
    const std::int32_t connected =
        connect_socket(snmp ? SOCK_DGRAM : SOCK_STREAM, link.address, snmp ? link.snmp_port : link.raw_port, s);
    if (connected != RQ_OK)
        return connected;
    std::lock_guard<std::mutex> guard(table_lock);
    for (int i = 0; i < kMaxChannels; ++i) {
        if (table[i].socket >= 0)
            continue;
        table[i] = Channel();
        table[i].socket = s;
        table[i].kind = kind;
        return i + 1;
    }
    close(s);
    return RQ_ERR_CHANNEL;
}

std::int32_t close_channel(std::int32_t handle)
{
    std::lock_guard<std::mutex> guard(table_lock);
    Channel* channel = channel_of(handle);
    if (channel == nullptr)
        return RQ_ERR_CHANNEL;
    close(channel->socket);
    *channel = Channel();
    return RQ_OK;
}

void close_all_channels()
{
    std::lock_guard<std::mutex> guard(table_lock);
    for (Channel& channel : table) {
        if (channel.socket >= 0)
            close(channel.socket);
        channel = Channel();
    }
}

std::int32_t send_on(std::int32_t handle, const void* data, std::int32_t length)
{
    std::lock_guard<std::mutex> guard(table_lock);
    Channel* channel = channel_of(handle);
    if (channel == nullptr)
        return RQ_ERR_CHANNEL;
    if (data == nullptr || length <= 0)
        return RQ_ERR_PARAM;
    if (channel->kind == RQ_CHANNEL_SNMP) {
        const ssize_t sent =
            injected("send") ? -1 : send(channel->socket, data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
        return sent < 0 ? failure_of(errno, RQ_ERR_SEND) : static_cast<std::int32_t>(sent);
    }
    // A new request starts a new reply.
    channel->reply.clear();
    channel->reply_complete = false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::int32_t total = 0;
    const Clock::time_point deadline = deadline_after(kConnectTimeoutMs);
    // Whatever part of the request went out, one that stops short is lost.
    while (total < length) {
        const ssize_t sent = injected("send") ? -1
                                              : send(channel->socket, bytes + total,
                                                     static_cast<std::size_t>(length - total), MSG_NOSIGNAL);
        if (sent > 0) {
            total += static_cast<std::int32_t>(sent);
        } else if (sent == 0 || errno == EAGAIN || errno == EINTR) {
            const int ready = wait_for(channel->socket, POLLOUT, deadline);
            if (ready <= 0)
                return failed(RQ_ERR_SEND, ready == 0 ? ETIMEDOUT : errno);
        } else {
            return failure_of(errno, RQ_ERR_SEND);
        }
    }
    return total;
}

std::int32_t receive_on(std::int32_t handle, void* buffer, std::int32_t* size, std::int32_t timeout_ms)
{
    std::lock_guard<std::mutex> guard(table_lock);
    Channel* channel = channel_of(handle);
    if (channel == nullptr)
        return RQ_ERR_CHANNEL;
    if (size == nullptr || (buffer != nullptr && *size <= 0))
        return RQ_ERR_PARAM;
    return channel->kind == RQ_CHANNEL_SNMP ? receive_datagram(*channel, buffer, size, timeout_ms)
                                            : receive_raw(*channel, buffer, size, timeout_ms);
}

std::int32_t channel_status(std::int32_t handle, std::int32_t* status)
{
    std::lock_guard<std::mutex> guard(table_lock);
    if (status == nullptr)
        return RQ_ERR_PARAM;
    *status = channel_of(handle) != nullptr ? 1 : 0;
    return *status != 0 ? RQ_OK : RQ_ERR_CHANNEL;
}

}  // namespace rqcomm
