// Test module with an entry point that accepts every call and reports each,
// with the file name the loader gives it during the call.
#include "entry_log.h"

extern "C" BOOL counter_entry(HINSTANCE instance, DWORD reason, LPVOID)
{
    wchar_t file[MAX_PATH];
    const DWORD length = GetModuleFileNameW(instance, file, MAX_PATH);
    win32_test_record("counter", instance, reason, length > 0 ? file : L"");
    return TRUE;
}

extern "C" __attribute__((visibility("default"))) int counter_answer() { return 42; }
