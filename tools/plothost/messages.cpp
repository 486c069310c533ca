/*
 * Routes plothost's words: complaints go to standard error with the program's name, and reports go
 * to standard output unless switched aside.
 */
#include "messages.h"

#include <iostream>

namespace {

bool g_reports_to_stderr = false;

}  // namespace

std::ostream& complain() { return std::cerr << "plothost: "; }

std::ostream& report() { return g_reports_to_stderr ? std::cerr : std::cout; }

void reports_to_standard_error(bool on) { g_reports_to_stderr = on; }

int usage_mistake(const std::string& what)
{
    complain() << what << "\n";
    // For a return of 64, main prints the help hint afterwards.
    return 64;
}

int usage_hint()
{
    std::cerr << "Try 'plothost --help'.\n";
    return 64;
}
