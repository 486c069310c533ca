// How the host program and the tests steer the Windows stand-in: the mapping
// between Windows paths and this machine's folders, scripted message boxes,
// where modules are looked for, and a count of loaded modules.
#ifndef VELKO_WIN32_HOST_H
#define VELKO_WIN32_HOST_H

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

// Folder searched for a bare module name after the main program's folder.
void set_system_folder(const std::string& folder);

// Modules loaded through LoadLibraryW and not yet freed.
int loaded_module_count();

}  // namespace win32

#endif
