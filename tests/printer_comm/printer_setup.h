// Test support: a machine with printers (a list file and driver data files
// in a temporary folder mapped to drive P:, the driver folders of the real
// and the scripted communication library on R: and Q:), and the printer
// simulator as a child process.
#ifndef VELKO_TESTS_PRINTER_SETUP_H
#define VELKO_TESTS_PRINTER_SETUP_H

#include <sys/types.h>

#include <string>
#include <thread>
#include <vector>

namespace printer_test {

class PrinterSetup {
public:
    PrinterSetup();
    ~PrinterSetup();
    PrinterSetup(const PrinterSetup&) = delete;
    PrinterSetup& operator=(const PrinterSetup&) = delete;

    // Appends a printer to the list (Windows paths for the driver's files).
    void add_printer(const std::string& name, const std::string& port, const std::string& driver,
                     const std::string& driver_path = "", const std::string& data_file = "");
    // Writes a file into the folder; answers its Windows path on P:.
    std::string write_file(const std::string& name, const std::string& text);
    // A data file naming `library` in section PrinterDriverData, with the
    // channel list when one is given, and more lines.
    std::string write_data_file(const std::string& name, const std::string& library, const char* channels,
                                const std::string& more = "");
    // The list file's path in the file system.
    std::string list_path() const { return folder_ + "/printers.ini"; }

private:
    std::string folder_;
    std::string list_;
};

// The simulator on a free loopback port; stopped with the object.
class Simulator {
public:
    explicit Simulator(const std::vector<std::string>& args = {});
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;
    // 0 when it did not start.
    int port() const { return port_; }
    // "IP_127.0.0.1:<port>"
    std::string port_name() const;

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// A loopback port held so that nobody else takes it, where a printer
// refuses both channels: a TCP socket bound without listening (a connection
// is refused) and a UDP socket bound and connected elsewhere (a datagram
// from anyone else is refused with ICMP port unreachable).
class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    // 0 when no port could be held.
    int port() const { return port_; }
    std::string port_name() const { return "IP_127.0.0.1:" + std::to_string(port_); }

private:
    int tcp_ = -1, udp_ = -1, port_ = 0;
};

// A printer on loopback that takes every raw connection and resets it (a
// close with a zero linger time): at once, or once the first byte of a
// request has come.
class ResettingPrinter {
public:
    enum class Reset { at_once, after_first_byte };
    explicit ResettingPrinter(Reset when = Reset::at_once);
    ~ResettingPrinter();
    ResettingPrinter(const ResettingPrinter&) = delete;
    ResettingPrinter& operator=(const ResettingPrinter&) = delete;
    int port() const { return port_; }
    std::string port_name() const { return "IP_127.0.0.1:" + std::to_string(port_); }

private:
    int listener_ = -1, port_ = 0;
    std::thread thread_;
};

}  // namespace printer_test

#endif
