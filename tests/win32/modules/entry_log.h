// The hook test modules' entry points report to; the test program defines
// and exports it, and the modules resolve it when they are loaded.
#ifndef VELKO_TESTS_WIN32_ENTRY_LOG_H
#define VELKO_TESTS_WIN32_ENTRY_LOG_H

#include <windows.h>

extern "C" void win32_test_record(const char* module, HINSTANCE instance, DWORD reason, const wchar_t* file_name);

#endif
