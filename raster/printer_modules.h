// The maker's printer-command modules, which the device takes from its own
// folder: it loads the first and hands the others to it by path. plothost
// counts them among the files a plot reads through this header.
#pragma once

namespace printer_modules {

inline constexpr wchar_t kCommandModule[] = L"X_RMOD01.DLL";
inline constexpr const char* kNames[] = {"X_RMOD01.DLL", "X_RMOD02.DLL", "X_RMOD03.DLL", "X_RMOD04.DLL"};

}  // namespace printer_modules
