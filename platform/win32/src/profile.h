// The initialisation-file reader shared by GetPrivateProfileStringW and the
// spooler's printer list: sections of "key=value" lines, names compared
// without regard to case.
#ifndef VELKO_WIN32_PROFILE_H
#define VELKO_WIN32_PROFILE_H

#include <string>
#include <vector>

namespace win32::detail {

struct ProfileEntry {
    std::wstring key;
    std::wstring value;
};

struct ProfileSection {
    std::wstring name;
    std::vector<ProfileEntry> entries;
};

using Profile = std::vector<ProfileSection>;

// Reads a UTF-8 file (an optional byte-order mark aside) at a Unix path;
// false when it cannot be read. Lines are trimmed; "[name]" opens a section,
// ";" starts a comment line, "key=value" lines before any section and lines
// without "=" are ignored. A value in matching quotes loses them.
bool read_profile(const std::string& unix_path, Profile& out);

// Case-insensitive comparison of names (ASCII and Latin-1 letters).
bool same_name_nocase(const std::wstring& a, const std::wstring& b);

// The first section or entry of that name; null when there is none.
const ProfileSection* find_section(const Profile& profile, const std::wstring& name);
const ProfileEntry* find_entry(const ProfileSection& section, const std::wstring& key);

}  // namespace win32::detail

#endif
