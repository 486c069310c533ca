// One set of failure switches for every replacing file: a full disk, a
// failing flush or rename, and observers where tests stop the process.
#include "safeio.h"
#include "internal.h"

#include <algorithm>

namespace {
int g_faults[3] = {};  // writes, flushes, renames
long long g_limit = -1;
void (*g_write_observer)(long long) = nullptr;
void (*g_temporary_observer)(const char*) = nullptr;
}  // namespace

namespace safeio {

namespace testing {

void fail_writes(int count) { g_faults[0] = count; }
void fail_flushes(int count) { g_faults[1] = count; }
void fail_renames(int count) { g_faults[2] = count; }
void set_write_limit(long long bytes) { g_limit = bytes; }
void set_write_observer(void (*observer)(long long)) { g_write_observer = observer; }
void set_temporary_observer(void (*observer)(const char*)) { g_temporary_observer = observer; }

void clear()
{
    std::fill(std::begin(g_faults), std::end(g_faults), 0);
    g_limit = -1;
    g_write_observer = nullptr;
    g_temporary_observer = nullptr;
}

}  // namespace testing

namespace detail {

bool take_fault(Fault fault)
{
    int& left = g_faults[static_cast<int>(fault)];
    if (left <= 0)
        return false;
    --left;
    return true;
}

long long allowed(long long bytes)
{
    if (g_limit < 0)
        return bytes;
    const long long n = std::min(bytes, g_limit);
    g_limit -= n;
    return n;
}

void written(long long total)
{
    if (g_write_observer)
        g_write_observer(total);
}

void temporary_made(const char* name)
{
    if (g_temporary_observer)
        g_temporary_observer(name);
}

}  // namespace detail

}  // namespace safeio
