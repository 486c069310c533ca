/* The part of the Windows API the plug-in and its host use, implemented on
 * Linux by libwin32.so: modules, resources, version information, text
 * conversion, message boxes and Windows-form paths. Wide text is wchar_t
 * (four bytes here), so a "character count" is a count of wchar_t. */
#ifndef VELKO_WIN32_WINDOWS_H
#define VELKO_WIN32_WINDOWS_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#define WINAPI
#define CALLBACK

typedef int BOOL;
typedef BOOL* LPBOOL;
typedef uint32_t DWORD;
typedef DWORD* LPDWORD;
typedef unsigned int UINT;
typedef UINT* PUINT;
typedef uint16_t WORD;
typedef int32_t LONG;
typedef uint8_t BYTE;
typedef wchar_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef void* HANDLE;
typedef int errno_t;

struct HINSTANCE__;
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
struct HWND__;
typedef struct HWND__* HWND;

/* Cast to the export's real type; GCC accepts casts from this type without
 * a -Wcast-function-type warning. */
typedef void (*FARPROC)(void);

#define TRUE 1
#define FALSE 0
#define MAX_PATH 260

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1

#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_YESNO 0x00000004u
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONERROR 0x00000010u
#define MB_ICONSTOP MB_ICONERROR
#define MB_ICONWARNING 0x00000030u
#define MB_ICONINFORMATION 0x00000040u

#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7

#define CP_ACP 0
#define CP_UTF8 65001
#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_ERR_INVALID_CHARS 0x00000080u

#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_INVALID_HANDLE 6
#define ERROR_INVALID_DATA 13
#define ERROR_INVALID_PARAMETER 87
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_MOD_NOT_FOUND 126
#define ERROR_PROC_NOT_FOUND 127
#define ERROR_BAD_EXE_FORMAT 193
#define ERROR_INVALID_FLAGS 1004
#define ERROR_NO_UNICODE_TRANSLATION 1113
#define ERROR_DLL_INIT_FAILED 1114
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814

#define VER_PLATFORM_WIN32_NT 2

typedef struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
} OSVERSIONINFOW, *LPOSVERSIONINFOW;

#ifdef __cplusplus
extern "C" {
#endif

/* Modules: ELF shared objects loaded with DLL semantics (entry, counts). */
HMODULE WINAPI LoadLibraryW(LPCWSTR name);
BOOL WINAPI FreeLibrary(HMODULE module);
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name);
HMODULE WINAPI GetModuleHandleW(LPCWSTR name);
DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);

/* Resources of a loaded module and version information of a module file. */
int WINAPI LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int size);
DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR file, LPDWORD handle);
BOOL WINAPI GetFileVersionInfoW(LPCWSTR file, DWORD handle, DWORD size, LPVOID data);
BOOL WINAPI VerQueryValueW(LPCVOID block, LPCWSTR sub_block, LPVOID* value, PUINT length);

BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW info);
DWORD WINAPI GetLastError(void);
void WINAPI SetLastError(DWORD error);

int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

int WINAPI MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR source, int source_length, LPWSTR target,
                               int target_length);
int WINAPI WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR source, int source_length, LPSTR target,
                               int target_length, LPCSTR default_char, LPBOOL used_default_char);

/* C runtime functions with Windows paths. */
errno_t _wsplitpath_s(const wchar_t* path, wchar_t* drive, size_t drive_size, wchar_t* dir, size_t dir_size,
                      wchar_t* fname, size_t fname_size, wchar_t* ext, size_t ext_size);
FILE* _wfopen(const wchar_t* path, const wchar_t* mode);

#ifdef __cplusplus
}
#endif

/* Driver data files and local memory (profile.cpp, local_memory.cpp); the
 * spooler itself is in winspool.h. */
typedef void* HLOCAL;
typedef size_t SIZE_T;
#define LMEM_FIXED 0x0000u
#define LMEM_ZEROINIT 0x0040u
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define ERROR_NOT_ENOUGH_MEMORY 8
#ifdef __cplusplus
extern "C" {
#endif
HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL WINAPI LocalFree(HLOCAL memory);
DWORD WINAPI GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR default_value, LPWSTR buffer, DWORD size,
                                      LPCWSTR file);
#ifdef __cplusplus
}
#endif

/* Files, the temporary folder and copies (files.cpp); device contexts and
 * palettes (gdi.cpp). A file HANDLE is the stand-in's own record. */
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define FILE_FLAG_OPEN_REPARSE_POINT 0x00200000u
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFFu)
#define INVALID_SET_FILE_POINTER ((DWORD)0xFFFFFFFFu)
#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_WRITE_THROUGH 0x00000008u
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_ACCESS_DENIED 5
#define ERROR_WRITE_FAULT 29
#define ERROR_READ_FAULT 30
#define ERROR_SHARING_VIOLATION 32
#define ERROR_FILE_EXISTS 80
#define ERROR_DISK_FULL 112
#define ERROR_ALREADY_EXISTS 183

typedef struct SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
typedef struct OVERLAPPED* LPOVERLAPPED;

struct HDC__;
typedef struct HDC__* HDC;
struct HPALETTE__;
typedef struct HPALETTE__* HPALETTE;
typedef void* HGDIOBJ;
typedef DWORD COLORREF;

#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define PALETTERGB(r, g, b) (0x02000000u | RGB(r, g, b))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)((c) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))
#define PC_NOCOLLAPSE 0x04
#define RASTERCAPS 38
#define RC_PALETTE 0x0100
#define SIZEPALETTE 104

typedef struct PALETTEENTRY {
    BYTE peRed, peGreen, peBlue, peFlags;
} PALETTEENTRY;

typedef struct LOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
} LOGPALETTE;

#ifdef __cplusplus
extern "C" {
#endif
/* Regular files only: a FIFO, device or socket is refused at once (access denied).
   With FILE_FLAG_OPEN_REPARSE_POINT a link under the name is never followed: it is
   refused (access denied), as no link itself can be opened here; so is a file with
   more than one name (a hard link). A file CREATE_NEW makes with
   FILE_ATTRIBUTE_TEMPORARY is removed by a terminating signal until it is moved
   into place (MoveFileExW) or deleted. */
HANDLE WINAPI CreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                          DWORD flags, HANDLE template_file);
BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED overlapped);
BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED overlapped);
DWORD WINAPI GetFileSize(HANDLE file, LPDWORD high);
DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, LONG* high, DWORD method);
/* Writes what the file holds through to the disk (fsync). */
BOOL WINAPI FlushFileBuffers(HANDLE file);
BOOL WINAPI CloseHandle(HANDLE object);
BOOL WINAPI DeleteFileW(LPCWSTR path);
/* The same file under two names is found by its identity, not its name. The copy
   replaces the target whole or not at all; a link under the target's name is
   replaced, not written through. */
BOOL WINAPI CopyFileW(LPCWSTR from, LPCWSTR to, BOOL fail_if_exists);
BOOL WINAPI MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);
/* TMP, then TEMP, then a private folder of the user's own. */
DWORD WINAPI GetTempPathW(DWORD size, LPWSTR buffer);

/* The screen is a true-colour one: no system palette. */
HDC WINAPI CreateCompatibleDC(HDC dc);
BOOL WINAPI DeleteDC(HDC dc);
int WINAPI GetDeviceCaps(HDC dc, int index);
UINT WINAPI GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* entries);
HPALETTE WINAPI CreatePalette(const LOGPALETTE* palette);
HPALETTE WINAPI SelectPalette(HDC dc, HPALETTE palette, BOOL background);
UINT WINAPI RealizePalette(HDC dc);
BOOL WINAPI DeleteObject(HGDIOBJ object);

// Identity: user and computer names (USERNAME, COMPUTERNAME, else the login
// and host names).
#define ERROR_BUFFER_OVERFLOW 111
BOOL WINAPI GetUserNameW(LPWSTR buffer, LPDWORD size);
BOOL WINAPI GetComputerNameW(LPWSTR buffer, LPDWORD size);

// Windows: headless dialogs and progress bars (model in win32_windows.h).
typedef struct HMENU__* HMENU;
typedef intptr_t (*DLGPROC)(HWND, UINT, uintptr_t, intptr_t);
#define MAKEINTRESOURCEW(id) ((LPWSTR)(uintptr_t)(WORD)(id))
#define WM_INITDIALOG 0x0110
#define WS_CHILD 0x40000000u
#define WS_VISIBLE 0x10000000u
#define WS_BORDER 0x00800000u
#define PBM_SETRANGE 0x0401
#define PBM_SETPOS 0x0402
#define PBM_DELTAPOS 0x0403
#define PBM_SETSTEP 0x0404
#define PBM_STEPIT 0x0405
#define PBM_SETRANGE32 0x0406
HWND WINAPI GetActiveWindow(void);
/* Calls the procedure with WM_INITDIALOG before it returns. */
HWND WINAPI CreateDialogParamW(HINSTANCE module, LPCWSTR template_name, HWND parent, DLGPROC procedure,
                               intptr_t init_param);
HWND WINAPI CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE module, LPVOID param);
intptr_t WINAPI SendMessageW(HWND window, UINT message, uintptr_t wparam, intptr_t lparam);
BOOL WINAPI SetWindowTextW(HWND window, LPCWSTR text);
BOOL WINAPI SetDlgItemTextW(HWND dialog, int item, LPCWSTR text);
BOOL WINAPI DestroyWindow(HWND window);
#ifdef __cplusplus
}
#endif

// Drawing: device contexts of windows, brushes, system colours and text
// (gdi.cpp). Nothing reaches a screen: each drawing call is recorded on its
// device context (read through win32_host.h). Text is set in a fixed-pitch
// stand-in font whose every character cell is 7 x 13 pixels.
#define STAND_IN_FONT_WIDTH 7
#define STAND_IN_FONT_HEIGHT 13
typedef struct RECT {
    LONG left, top, right, bottom;
} RECT, *LPRECT;
typedef const RECT* LPCRECT;
typedef struct SIZE {
    LONG cx, cy;
} SIZE, *LPSIZE;
typedef struct HBRUSH__* HBRUSH;
#define CLR_INVALID 0xFFFFFFFFu
#define COLOR_WINDOW 5
#define COLOR_WINDOWTEXT 8
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_GRAYTEXT 17
#define WHITE_BRUSH 0
#define BLACK_BRUSH 4
#define ETO_OPAQUE 0x0002u
#define ETO_CLIPPED 0x0004u
#ifdef __cplusplus
extern "C" {
#endif
/* A window's context records into that window's log as well. */
HDC WINAPI GetDC(HWND window);
int WINAPI ReleaseDC(HWND window, HDC dc);
/* The classic scheme's colours; 0 for an index it does not know. */
DWORD WINAPI GetSysColor(int index);
/* Both answer the previous colour (CLR_INVALID for a bad context). */
COLORREF WINAPI SetTextColor(HDC dc, COLORREF colour);
COLORREF WINAPI SetBkColor(HDC dc, COLORREF colour);
BOOL WINAPI GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size);
BOOL WINAPI ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                        const int* widths);
HBRUSH WINAPI CreateSolidBrush(COLORREF colour);
/* WHITE_BRUSH and BLACK_BRUSH; stock objects outlive DeleteObject. */
HGDIOBJ WINAPI GetStockObject(int which);
int WINAPI FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int WINAPI FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL WINAPI DrawFocusRect(HDC dc, const RECT* rect);
#ifdef __cplusplus
}
#endif

#endif
