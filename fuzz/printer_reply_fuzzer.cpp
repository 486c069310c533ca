// Any bytes as a printer's answer on the wire, through the whole "hc" query:
// the communication library's receive path and the plug-in's reply check.
// The first byte picks the channel (even: the SNMP datagram, odd: the raw
// reply over TCP); the rest is what a printer on loopback sends back to
// every request.
#include "fuzz_files.h"
#include "hc_info.h"

#include <win32_host.h>
#include <windows.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::mutex reply_lock;
std::vector<unsigned char> reply;

std::vector<unsigned char> current_reply()
{
    std::lock_guard<std::mutex> guard(reply_lock);
    return reply;
}

int bound_socket(int type, std::uint16_t port)
{
    const int s = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (s < 0 || bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (s >= 0)
            close(s);
        return -1;
    }
    return s;
}

std::uint16_t port_of(int s)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// Answers every SNMP request with one datagram of the reply bytes.
void answer_datagrams(int s)
{
    for (;;) {
        unsigned char request[2048];
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        if (recvfrom(s, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&peer), &length) < 0)
            continue;
        const std::vector<unsigned char> bytes = current_reply();
        sendto(s, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&peer), length);
    }
}

// Reads the six-byte request of each connection, sends the reply bytes and
// closes, which ends the raw reply.
void answer_connections(int s)
{
    listen(s, 4);
    for (;;) {
        const int c = accept4(s, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            continue;
        unsigned char request[6];
        std::size_t got = 0;
        while (got < sizeof request) {
            const ssize_t n = recv(c, request + got, sizeof request - got, 0);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        const std::vector<unsigned char> bytes = current_reply();
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = send(c, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        close(c);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // One port number for both channels: UDP and TCP each bind it.
    int udp = -1, tcp = -1;
    for (int attempt = 0; attempt < 20 && tcp < 0; ++attempt) {
        if (udp >= 0)
            close(udp);
        udp = bound_socket(SOCK_DGRAM, 0);
        tcp = udp >= 0 ? bound_socket(SOCK_STREAM, port_of(udp)) : -1;
    }
    if (tcp < 0)
        std::abort();
    std::thread(answer_datagrams, udp).detach();
    std::thread(answer_connections, tcp).detach();

    win32::map_drive(L'P', fuzz_files::folder());
    std::wstring driver_folder = win32::windows_path(VELKO_FUZZ_RQCOMM);
    driver_folder.erase(driver_folder.rfind(L'\\'));
    std::string folder(driver_folder.begin(), driver_folder.end());
    // The library stays loaded between queries rather than being mapped anew each time.
    if (LoadLibraryW(win32::windows_path(VELKO_FUZZ_RQCOMM).c_str()) == nullptr)
        std::abort();

    fuzz_files::write("snmp.ini", "[PrinterDriverData]\nRQAPIB6Namex86=VKRQAPI.DLL\nRQChannels=4\n");
    fuzz_files::write("raw.ini", "[PrinterDriverData]\nRQAPIB6Namex86=VKRQAPI.DLL\nRQChannels=0x10000005\n");
    const std::string port = "IP_127.0.0.1:" + std::to_string(port_of(udp));
    const std::string list = "[snmp]\nPort=" + port + "\nDriver=VELKO SNMP\nDriverPath=" + folder +
                             "\\VKRZ61.DLL\nDataFile=P:\\snmp.ini\n" + "[raw]\nPort=" + port +
                             "\nDriver=VELKO RAW\nDriverPath=" + folder + "\\VKRZ61.DLL\nDataFile=P:\\raw.ini\n";
    win32::set_printer_list(fuzz_files::write("printers.ini", list));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 4097)
        return 0;
    {
        std::lock_guard<std::mutex> guard(reply_lock);
        reply.assign(data + 1, data + size);
    }
    const bool raw = data[0] % 2 != 0;
    unsigned char block[kHcInfoSize];
    const bool valid = query_printer_hc_info(raw ? L"VELKO RAW" : L"VELKO SNMP", L"IP_127.0.0.1", block);
    if (raw) {
        // A raw reply is the frame itself; one the reply buffer cannot hold is refused.
        unsigned char expected[kHcInfoSize];
        const int length = static_cast<int>(size - 1);
        const bool accepted = length <= 256 && accept_hc_reply(data + 1, length, expected);
        if (valid != accepted || (valid && std::memcmp(block, expected, sizeof block) != 0))
            std::abort();
    }
    return 0;
}
