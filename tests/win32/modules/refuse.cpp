// Test module whose entry point refuses to attach.
#include "entry_log.h"

extern "C" BOOL refuse_entry(HINSTANCE instance, DWORD reason, LPVOID)
{
    win32_test_record("refuse", instance, reason, L"");
    return reason == DLL_PROCESS_ATTACH ? FALSE : TRUE;
}
