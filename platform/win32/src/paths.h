// Path helpers shared inside the stand-in: the normalised Windows form the
// module records keep.
#ifndef VELKO_WIN32_PATHS_H
#define VELKO_WIN32_PATHS_H

#include <string>

namespace win32::detail {

// Absolute, normalised Windows form of `path` ("c:/a/./b" -> "C:\a\b"),
// resolved against the current folder; false when it cannot be mapped.
bool full_windows_path(const wchar_t* path, std::wstring& out);

}  // namespace win32::detail

#endif
