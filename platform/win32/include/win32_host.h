// How the host program and the tests steer the Windows stand-in: the mapping
// between Windows paths and this machine's folders, scripted message boxes,
// where modules are looked for, and a count of loaded modules.
#ifndef VELKO_WIN32_HOST_H
#define VELKO_WIN32_HOST_H

#include <windows.h>

#include <string>
#include <vector>

namespace win32 {

// Unix form of a Windows path ("Z:\a\b" -> "/a/b"); empty when the path has
// no mapped drive or cannot be named here. A path without a drive is taken
// relative to the current folder; "\" and "/" both separate.
std::string unix_path(const wchar_t* windows_path);

// Absolute Windows form of a Unix path, through the drive whose folder is the
// longest prefix of it (ties: the lower letter); empty when none covers it.
std::wstring windows_path(const std::string& unix_path);

// Drive letters are case-insensitive; Z: starts mapped to "/".
void map_drive(wchar_t letter, const std::string& folder);
void unmap_drive(wchar_t letter);

struct MessageBoxRecord {
    std::wstring text, caption;
    unsigned type;
};

// Every MessageBoxW call is recorded; it answers from the queue of scripted
// answers, else IDOK (IDYES for MB_YESNO).
std::vector<MessageBoxRecord> message_boxes();
// Forgets the recorded boxes and any answers still queued.
void clear_message_boxes();
void push_message_box_answer(int answer);
// Also print "caption: text" on stderr for each box.
void set_message_box_echo(bool echo);

// The version GetVersionExW reports (at first Windows 8: NT platform, 6.2,
// build 9200); `fail` makes the query fail as if the system refused it.
void set_reported_version(DWORD platform, DWORD major, DWORD minor, DWORD build);
void fail_version_query(bool fail);
void reset_reported_version();

// Folder searched for a bare module name after the main program's folder.
void set_system_folder(const std::string& folder);

// Modules loaded through LoadLibraryW and not yet freed.
int loaded_module_count();

// The file listing the installed printers (format: platform/win32/
// PRINTERS.md). Until one is set, the spooler reads the file the
// environment variable VELKO_PRINTER_LIST names; with neither, there are
// no printers. An empty path returns to that default.
void set_printer_list(const std::string& path);
// The largest initialisation file (a printer list, a driver's data file)
// the spooler and GetPrivateProfileStringW read; a larger one reads as none.
constexpr long long kMaxProfileBytes = 1 << 20;
// The file the spooler reads the installed printers from, as that rule
// finds it now; empty when there is none.
std::string printer_list();

// Files: faults for tests. The next `count` calls of CreateFileW, ReadFile,
// WriteFile or FlushFileBuffers fail (access denied, read fault, disk full,
// write fault); a write limit lets only that many more bytes reach any
// file, so writes come out short as on a full disk (-1: no limit).
// CopyFileW writes through a safeio::Replacing_File, whose faults are
// safeio::testing's; MoveFileExW fails while move faults remain.
void fail_file_creates(int count);
void fail_file_reads(int count);
void fail_file_writes(int count);
void fail_file_flushes(int count);
void fail_file_moves(int count);
void set_file_write_limit(long long bytes);
void clear_file_faults();

// The file-system path of every file CopyFileW made, in order, so that a
// host can say where a driver's copy went.
std::vector<std::string> copies_made();
void clear_copies_made();

// Folder GetTempPathW falls back to without TMP and TEMP: created for the
// user alone (mode 0700) and refused when someone else owns it or may
// write to it. Empty: "<system temporary folder>/velko-<uid>".
void set_private_temp_base(const std::string& folder);

// The screen: true colour unless a test makes it palette-based (256-entry
// system palette whose static colours are the usual twenty).
void set_palette_screen(bool on);
// What a palette holds, and the palette a device context has selected.
std::vector<PALETTEENTRY> palette_entries(HPALETTE palette);
HPALETTE selected_palette(HDC dc);
// Device contexts GetDC handed out (for a window or the screen) and not yet
// given back with ReleaseDC; each GetDC call takes a new one.
int live_window_dcs();

// Drawing: what was drawn on a device context, one operation per call, with
// the context's text and background colours and selected palette at the
// time. `rect` is the filled, framed or focus rectangle, or the text's
// opaque and clip rectangle (all zero when none was given); `brush` is the
// brush's colour exactly as created (PALETTERGB keeps its 0x02000000 flag).
enum class DrawKind { fill, frame, text, focus };
struct DrawOp {
    DrawKind kind;
    RECT rect;
    COLORREF brush;
    std::wstring text;
    int x, y;
    UINT options;
    COLORREF text_colour, background;
    HPALETTE palette;
};
// The operations of a live device context; empty for any other handle.
std::vector<DrawOp> drawn(HDC dc);
// The operations of every context GetDC gave for the window since the last
// clear_drawing, in order; they stay after ReleaseDC.
std::vector<DrawOp> drawn_on(HWND window);
void clear_drawing();

}  // namespace win32

#endif
