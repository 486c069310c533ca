// Makes a plothost that stops in the middle of a save, for the tests that
// end it there by a signal: with PLOTHOST_STOP_FD naming a descriptor, the
// first write into the temporary of a file whose name holds
// PLOTHOST_STOP_AT is told on that descriptor, and the program waits for
// the signal.
#include <safeio.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int g_ready = -1;
std::string g_name;
bool g_saving = false;

void on_temporary(const char* name) { g_saving = std::strstr(name, g_name.c_str()) != nullptr; }

void on_write(long long)
{
    if (!g_saving)
        return;
    if (write(g_ready, "!", 1) != 1)
        _exit(4);
    for (;;)
        pause();
}

struct Arm {
    Arm()
    {
        const char* ready = std::getenv("PLOTHOST_STOP_FD");
        const char* name = std::getenv("PLOTHOST_STOP_AT");
        if (!ready || !name)
            return;
        g_ready = std::atoi(ready);
        g_name = name;
        safeio::testing::set_temporary_observer(on_temporary);
        safeio::testing::set_write_observer(on_write);
    }
} arm;

}  // namespace
