// A printer-command module without TerminatePageEx and DestroyJob. The
// device must refuse it before calling anything in it, so each export here
// ends the test program if it is called.
#include <cstdlib>

#define PARTIAL_EXPORT extern "C" __attribute__((visibility("default")))

PARTIAL_EXPORT int InitJob(int*, void*, void*) { std::abort(); }
PARTIAL_EXPORT int InitPage(int, void*) { std::abort(); }
PARTIAL_EXPORT int BandOut(int, void*, void*, void*, void*, void*) { std::abort(); }
