// printersim: a VELKO printer on loopback for tests and trials. It answers
// the "hc" information request as SNMP version 1 on UDP and as raw bytes on
// TCP, both on one port, until it receives SIGTERM or SIGINT.
//
// Options: --port N (default 16161; 0 picks a free port), --block HEX (the
// information block, default "RZ61M28K" and four ink levels), --community
// TEXT (default harbor), --fault none|silent|short|malformed|wrong-oid|
// huge-length, --keep-open (a raw connection stays open after the reply,
// as some printers keep it), --help, --version. The first line on stdout
// is "port N".
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <safeio.h>

#include "printer_replies.h"

namespace {

using printersim::Bytes;
using printersim::Fault;

constexpr int kDefaultPort = 16161;
constexpr int kRequestTimeoutMs = 2000;
constexpr int kPortAttempts = 100;

struct FaultName {
    const char* name;
    Fault fault;
};

// clang-format off
static const FaultName kFaults[] = {
    {"none", Fault::none},
    {"silent", Fault::silent},
    {"short", Fault::short_frame},
    {"malformed", Fault::malformed},
    {"wrong-oid", Fault::wrong_oid},
    {"huge-length", Fault::huge_length},
};
// clang-format on

volatile sig_atomic_t stopping = 0;

void on_stop(int) { stopping = 1; }

void usage(std::ostream& out)
{
    out << "usage: printersim [OPTION...]\n"
           "A VELKO printer on loopback: answers the information request as SNMP version 1\n"
           "on UDP and as raw bytes on TCP, both on one port, until SIGTERM or SIGINT. The\n"
           "first line on standard output is \"port N\".\n"
           "\n"
           "Options:\n"
           "  --port N          the port, 0 to 65535 (default 16161; 0 picks a free one)\n"
           "  --block HEX       the information block (default \"RZ61M28K\" and four ink levels)\n"
           "  --community TEXT  the SNMP community (default harbor)\n"
           "  --fault KIND      none, silent, short, malformed, wrong-oid or huge-length\n"
           "  --keep-open       a raw connection stays open after the reply\n"
           "  -h, --help        prints this text\n"
           "  --version         prints the program's version\n";
}

// A mistake in the command line: what it was, and where help is.
int mistake(const std::string& what)
{
    std::cerr << "printersim: " << what << "\nTry 'printersim --help'.\n";
    return 64;
}

bool parse_hex(const std::string& text, Bytes& out)
{
    if (text.size() % 2 != 0)
        return false;
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        for (std::size_t j = i; j < i + 2; ++j) {
            const char c = text[j];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0)
                return false;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        out.push_back(static_cast<unsigned char>(value));
    }
    return true;
}

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

bool bind_to(int s, int port)
{
    const sockaddr_in address = loopback(port);
    return bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// A TCP listener and a UDP socket on the same port; with port 0 the TCP
// side picks one and the UDP side follows, again on a clash.
bool open_sockets(int port, int& tcp, int& udp, int& chosen)
{
    for (int attempt = 0; attempt < (port == 0 ? kPortAttempts : 1); ++attempt) {
        tcp = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        setsockopt(tcp, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        if (tcp >= 0 && udp >= 0 && bind_to(tcp, port) && listen(tcp, 8) == 0 &&
            getsockname(tcp, reinterpret_cast<sockaddr*>(&bound), &length) == 0 &&
            bind_to(udp, ntohs(bound.sin_port))) {
            chosen = ntohs(bound.sin_port);
            return true;
        }
        if (tcp >= 0)
            close(tcp);
        if (udp >= 0)
            close(udp);
    }
    return false;
}

void answer_datagram(int udp, const printersim::PrinterState& state)
{
    unsigned char buffer[2048];
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const ssize_t got = recvfrom(udp, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&peer), &length);
    if (got <= 0)
        return;
    const Bytes reply = printersim::snmp_reply(state, Bytes(buffer, buffer + got));
    if (!reply.empty())
        sendto(udp, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&peer), length);
}

// One raw exchange: the request, then the frame and the end of data. A
// silent printer keeps the connection open without a word, and with
// `keep_open` after the frame; `held` keeps it until the simulator stops.
void answer_connection(int tcp, const printersim::PrinterState& state, bool keep_open, std::vector<int>& held)
{
    const int client = accept4(tcp, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return;
    Bytes request;
    unsigned char buffer[64];
    while (request.size() < 6) {
        pollfd entry{client, POLLIN, 0};
        if (poll(&entry, 1, kRequestTimeoutMs) <= 0)
            break;
        const ssize_t got = recv(client, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        request.insert(request.end(), buffer, buffer + got);
    }
    if (state.fault == Fault::silent) {
        held.push_back(client);
        return;
    }
    if (printersim::is_hc_request(request)) {
        const Bytes frame = printersim::hc_frame(state);
        send(client, frame.data(), frame.size(), MSG_NOSIGNAL);
    }
    if (keep_open)
        held.push_back(client);
    else
        close(client);
}

}  // namespace

int main(int argc, char** argv)
{
    printersim::PrinterState state;
    state.block = {'R', 'Z', '6', '1', 'M', '2', '8', 'K', 0x64, 0x50, 0x3C, 0x28};
    int port = kDefaultPort;
    bool keep_open = false;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (options_ended || option.empty() || option[0] != '-' || option == "-")
            return mistake("unexpected argument " + option);
        if (option == "--") {
            options_ended = true;
            continue;
        }
        if (option == "-h" || option == "--help") {
            usage(std::cout);
            return 0;
        }
        if (option == "--version") {
            std::cout << "printersim " << VELKO_VERSION << "\n";
            return 0;
        }
        if (option == "--keep-open") {
            keep_open = true;
            continue;
        }
        const bool takes_value =
            option == "--port" || option == "--block" || option == "--community" || option == "--fault";
        if (!takes_value)
            return mistake("unknown option " + option);
        if (i + 1 >= argc)
            return mistake(option + " needs a value");
        const std::string value = argv[++i];
        if (option == "--port") {
            long long number = 0;
            if (safeio::parse_integer(value, 0, 65535, number) != safeio::Number::ok)
                return mistake("--port " + value + ": the port is a whole number from 0 to 65535");
            port = static_cast<int>(number);
        } else if (option == "--block") {
            if (!parse_hex(value, state.block))
                return mistake("--block " + value + ": the block is written as pairs of hex digits");
        } else if (option == "--community") {
            state.community = value;
        } else {
            bool known = false;
            for (const FaultName& f : kFaults) {
                if (value == f.name) {
                    state.fault = f.fault;
                    known = true;
                }
            }
            if (!known)
                return mistake("--fault " + value +
                               ": the faults are none, silent, short, malformed, wrong-oid and huge-length");
        }
    }

    // The stop signals stay blocked except inside the wait, so none slips in
    // between the check of `stopping` and the wait.
    struct sigaction action {};
    action.sa_handler = on_stop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigset_t stop_signals, waiting;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    sigprocmask(SIG_BLOCK, &stop_signals, &waiting);
    sigdelset(&waiting, SIGTERM);
    sigdelset(&waiting, SIGINT);

    int tcp = -1, udp = -1, chosen = 0;
    if (!open_sockets(port, tcp, udp, chosen)) {
        std::cerr << "printersim: cannot listen on port " << port << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    std::cout << "port " << chosen << std::endl;

    std::vector<int> held;
    while (!stopping) {
        pollfd entries[2] = {{udp, POLLIN, 0}, {tcp, POLLIN, 0}};
        if (ppoll(entries, 2, nullptr, &waiting) < 0)
            continue;
        if (entries[0].revents & POLLIN)
            answer_datagram(udp, state);
        if (entries[1].revents & POLLIN)
            answer_connection(tcp, state, keep_open, held);
    }
    for (int client : held)
        close(client);
    close(tcp);
    close(udp);
    return 0;
}
