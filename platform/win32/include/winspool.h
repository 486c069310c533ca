/* The print spooler, as far as the plug-in asks it: the installed local
 * printers (level 2: printer, port and driver names) and the files of a
 * printer's driver (level 2: driver path and data file). The printers come
 * from a list file; see platform/win32/PRINTERS.md. */
#ifndef VELKO_WIN32_WINSPOOL_H
#define VELKO_WIN32_WINSPOOL_H

#include <windows.h>

typedef BYTE* LPBYTE;
typedef HANDLE* LPHANDLE;

#define PRINTER_ENUM_DEFAULT 0x00000001u
#define PRINTER_ENUM_LOCAL 0x00000002u
#define PRINTER_ENUM_CONNECTIONS 0x00000004u
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040u

#define ERROR_INVALID_NAME 123
#define ERROR_INVALID_LEVEL 124
#define ERROR_INVALID_PRINTER_NAME 1801
#define ERROR_INVALID_ENVIRONMENT 1805

typedef struct PRINTER_INFO_2W {
    LPWSTR pServerName;
    LPWSTR pPrinterName;
    LPWSTR pShareName;
    LPWSTR pPortName;
    LPWSTR pDriverName;
    LPWSTR pComment;
    LPWSTR pLocation;
    LPVOID pDevMode;
    LPWSTR pSepFile;
    LPWSTR pPrintProcessor;
    LPWSTR pDatatype;
    LPWSTR pParameters;
    LPVOID pSecurityDescriptor;
    DWORD Attributes;
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
} PRINTER_INFO_2W, *PPRINTER_INFO_2W;

typedef struct DRIVER_INFO_2W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
} DRIVER_INFO_2W, *PDRIVER_INFO_2W;

typedef struct PRINTER_DEFAULTSW {
    LPWSTR pDatatype;
    LPVOID pDevMode;
    DWORD DesiredAccess;
} PRINTER_DEFAULTSW, *LPPRINTER_DEFAULTSW;

#ifdef __cplusplus
extern "C" {
#endif

/* Only local printers at level 2; a buffer too small for all of them fails
 * with ERROR_INSUFFICIENT_BUFFER and the size needed. */
BOOL WINAPI EnumPrintersW(DWORD flags, LPWSTR name, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                          LPDWORD returned);
BOOL WINAPI OpenPrinterW(LPWSTR name, LPHANDLE printer, LPPRINTER_DEFAULTSW defaults);
/* Level 2 only; the environment is null or "Windows NT x86". */
BOOL WINAPI GetPrinterDriverW(HANDLE printer, LPWSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                              LPDWORD needed);
BOOL WINAPI ClosePrinter(HANDLE printer);

#ifdef __cplusplus
}
#endif

#endif
