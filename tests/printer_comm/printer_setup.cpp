// Test support (see printer_setup.h).
#include "printer_setup.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <win32_host.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace printer_test {

namespace {

// Splits on '|' and drops empty pieces, so "a||b|" gives {"a", "b"} and an empty text gives no
// words.
std::vector<std::string> split_list(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t stop = text.find('|', start);
        if (stop == std::string::npos)
            stop = text.size();
        if (stop > start)
            parts.push_back(text.substr(start, stop - start));
        start = stop + 1;
    }
    return parts;
}

}  // namespace

// Throws when the folder cannot be made; otherwise maps P: to the new folder and Q:, R: to the
// scripted and real library folders, then registers an empty list file.
PrinterSetup::PrinterSetup()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/printer-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    win32::map_drive(L'P', folder_);
    win32::map_drive(L'Q', PRINTER_TEST_FAKE_DIR);
    win32::map_drive(L'R', PRINTER_TEST_RQCOMM_DIR);
    // The list file must exist, even empty, before it is registered as the printer list.
    write_file("printers.ini", "");
    win32::set_printer_list(folder_ + "/printers.ini");
}

// Unregisters the list before unmapping the drives and removing the folder; removal errors are
// ignored so the destructor never throws.
PrinterSetup::~PrinterSetup()
{
    win32::set_printer_list("");
    win32::unmap_drive(L'P');
    win32::unmap_drive(L'Q');
    win32::unmap_drive(L'R');
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

// list_ holds every printer added so far and the whole file is rewritten from it, so earlier
// printers stay listed.
void PrinterSetup::add_printer(const std::string& name, const std::string& port, const std::string& driver,
                               const std::string& driver_path, const std::string& data_file)
{
    list_ += "[" + name + "]\nPort=" + port + "\nDriver=" + driver + "\nDriverPath=" + driver_path +
             "\nDataFile=" + data_file + "\n";
    write_file("printers.ini", list_);
}

std::string PrinterSetup::write_file(const std::string& name, const std::string& text)
{
    // Truncates any earlier content; the returned path is valid only while P: stays mapped to
    // folder_.
    std::ofstream(folder_ + "/" + name, std::ios::binary | std::ios::trunc) << text;
    return "P:\\" + name;
}

std::string PrinterSetup::write_data_file(const std::string& name, const std::string& library, const char* channels,
                                          const std::string& more)
{
    // The channel line is left out when channels is null; `more` is appended verbatim, so its
    // lines need their own newlines.
    std::string text = "[PrinterDriverData]\nRQAPIB6Namex86=" + library + "\n";
    if (channels != nullptr)
        text += std::string("RQChannels=") + channels + "\n";
    return write_file(name, text + more);
}

// The command is the launcher's words, the simulator, "--port 0", then args; argv points into
// command's strings, which stay alive through execvp in the child.
Simulator::Simulator(const std::vector<std::string>& args)
{
    // Everything the child needs is built before the fork.
    std::vector<std::string> command = split_list(PRINTER_TEST_LAUNCHER);
    command.push_back(PRINTER_TEST_SIMULATOR);
    command.push_back("--port");
    command.push_back("0");
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int out[2];
    // On pipe failure pid_ stays -1 and port_ 0, so the destructor does nothing.
    if (pipe(out) != 0)
        return;
    pid_ = fork();
    if (pid_ == 0) {
        // The child's stdout becomes the pipe's write end, which is how its "port N" line reaches
        // the parent.
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execvp(argv[0], argv.data());
        // Reached only when exec fails; the parent's read then sees end of file and port_ stays 0.
        _exit(127);
    }
    // The parent drops its write end so the read below ends when the child exits without writing.
    close(out[1]);
    // The first line is "port N"; reading blocks until the simulator listens.
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(out[0]);
    // "port 40123" gives port_ 40123; any other first line leaves 0.
    if (line.rfind("port ", 0) == 0)
        port_ = std::atoi(line.c_str() + 5);
}

Simulator::~Simulator()
{
    // Covers both a failed pipe (-1) and a failed fork (-1).
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    int status = 0;
    // Waiting reaps the child so no zombie is left behind.
    waitpid(pid_, &status, 0);
}

std::string Simulator::port_name() const { return "IP_127.0.0.1:" + std::to_string(port_); }

namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

int bound_socket(int type, int port)
{
    // Close-on-exec keeps the socket out of any child that execs, such as the simulator; port 0
    // lets the system pick a free port.
    const int s = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port);
    if (s >= 0 && bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return s;
    if (s >= 0)
        close(s);
    return -1;
}

int port_of(int s)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    return getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0 ? ntohs(address.sin_port) : 0;
}

}  // namespace

ClosedPort::ClosedPort()
{
    // Up to 20 tries, because the UDP number matching the chosen TCP port may already be taken;
    // port_ stays 0 if every try fails.
    for (int attempt = 0; attempt < 20 && port_ == 0; ++attempt) {
        tcp_ = bound_socket(SOCK_STREAM, 0);
        udp_ = tcp_ >= 0 ? bound_socket(SOCK_DGRAM, port_of(tcp_)) : -1;
        // Connected to the discard port, it takes no datagram from a query.
        const sockaddr_in elsewhere = loopback(9);
        if (udp_ >= 0 && connect(udp_, reinterpret_cast<const sockaddr*>(&elsewhere), sizeof elsewhere) == 0) {
            port_ = port_of(tcp_);
            break;
        }
        // A failed try closes both sockets and resets them to -1 so the next try starts clean.
        for (int* s : {&tcp_, &udp_})
            if (*s >= 0) {
                close(*s);
                *s = -1;
            }
    }
}

ClosedPort::~ClosedPort()
{
    for (int s : {tcp_, udp_})
        if (s >= 0)
            close(s);
}

ResettingPrinter::ResettingPrinter(Reset when)
{
    listener_ = bound_socket(SOCK_STREAM, 0);
    // On failure port_ stays 0 and no thread starts, which the destructor checks through
    // joinable().
    if (listener_ < 0 || listen(listener_, 8) != 0)
        return;
    port_ = port_of(listener_);
    // The thread captures copies of the descriptor and mode, never the object.
    const int listener = listener_;
    thread_ = std::thread([listener, when] {
        for (;;) {
            const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            char first = 0;
            // A client that closes or fails before its first byte arrives is closed normally,
            // without a reset.
            if (when == Reset::after_first_byte && recv(client, &first, 1, 0) != 1) {
                close(client);
                continue;
            }
            // Linger on with a zero time makes close send a reset instead of an orderly end.
            const linger reset{1, 0};
            setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            close(client);
        }
    });
}

ResettingPrinter::~ResettingPrinter()
{
    // Shutting the listener down wakes the accept with an error.
    if (listener_ >= 0)
        shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable())
        thread_.join();
    // Closed only after the join, so the descriptor cannot be reused while accept4 still uses it.
    if (listener_ >= 0)
        close(listener_);
}

}  // namespace printer_test
