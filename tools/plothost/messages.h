// What plothost says: what it did on standard output, what went wrong on
// standard error, each complaint opened by the program's name.
#pragma once

#include <ostream>
#include <string>

// Standard error, after "plothost: ".
std::ostream& complain();
// Standard output; standard error while the printer data itself goes to
// standard output, so that nothing else lands among its bytes.
std::ostream& report();
void reports_to_standard_error(bool on);

// A mistake in a command line: one line saying what it was; answers 64,
// the exit code of a usage mistake.
int usage_mistake(const std::string& what);
// Where help is, after such a line; answers 64.
int usage_hint();
