// TerminatePage and ResetJob of a printer-command module build that tells
// whether they were looked up: each is an indirect function, whose resolver
// the loader runs when the name is looked up. Calling either ends the test
// program, since the device must never call them.
#include <cstdlib>

namespace {

using Entry = int (*)(int);

int never_called(int) { std::abort(); }

}  // namespace

extern "C" {

// Bit 0: TerminatePage was looked up; bit 1: ResetJob.
__attribute__((visibility("default"))) int g_probe_lookups = 0;

Entry resolve_terminate_page()
{
    g_probe_lookups |= 1;
    return never_called;
}

Entry resolve_reset_job()
{
    g_probe_lookups |= 2;
    return never_called;
}

__attribute__((visibility("default"), ifunc("resolve_terminate_page"))) int TerminatePage(int);
__attribute__((visibility("default"), ifunc("resolve_reset_job"))) int ResetJob(int);
}
