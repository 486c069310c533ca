// What plothost says: what it did on standard output, what went wrong on
// standard error, each complaint opened by the program's name.
#pragma once

#include <ostream>

// Standard error, after "plothost: ".
std::ostream& complain();
// Standard output; standard error while the printer data itself goes to
// standard output, so that nothing else lands among its bytes.
std::ostream& report();
void reports_to_standard_error(bool on);
