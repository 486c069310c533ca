// Test support: a machine with printers (a list file and driver data files
// in a temporary folder mapped to drive P:, the driver folders of the real
// and the scripted communication library on R: and Q:), and the printer
// simulator as a child process.
#ifndef VELKO_TESTS_PRINTER_SETUP_H
#define VELKO_TESTS_PRINTER_SETUP_H

#include <sys/types.h>

#include <string>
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

}  // namespace printer_test

#endif
