// What the pieces of the library share: holding a temporary without the
// tests' observer seeing it, the descriptor a name leads to, and the
// failure switches as the writers see them.
#pragma once

#include <string>

namespace safeio::detail {

// create_temporary without telling the observer (a check's temporary).
int hold_temporary(std::string& templ, int flags, int& slot);

// The descriptor N of this process that the name leads to once its links
// are followed (/dev/stdout, /dev/fd/N, /proc/self/fd/N, a link to one of
// them), whether or not N is open; -1 for any other name.
int named_descriptor(const std::string& path);

enum class Fault { write, flush, rename };
// Whether the next operation of this kind is to fail (and counts it).
bool take_fault(Fault fault);
// How many of `bytes` the write limit lets through (and takes them off).
long long allowed(long long bytes);
void written(long long total);
void temporary_made(const char* name);

}  // namespace safeio::detail
