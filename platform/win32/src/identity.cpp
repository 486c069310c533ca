// Who and where the process runs, as Windows reports it: the user name and
// the computer name. USERNAME and COMPUTERNAME, as on Windows, name them;
// without them the login name and the host name (upper case, as NetBIOS
// names are) answer.
#include <windows.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cwctype>
#include <string>

namespace {

std::wstring from_utf8(const char* text)
{
    if (text == nullptr || *text == '\0')
        return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, &wide[0], n);
    wide.resize(static_cast<size_t>(n - 1));
    return wide;
}

std::wstring user_name()
{
    if (const char* name = std::getenv("USERNAME"); name != nullptr && *name != '\0')
        return from_utf8(name);
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr)
        return from_utf8(entry->pw_name);
    return std::wstring();
}

std::wstring computer_name()
{
    if (const char* name = std::getenv("COMPUTERNAME"); name != nullptr && *name != '\0')
        return from_utf8(name);
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0)
        return std::wstring();
    std::wstring wide = from_utf8(host);
    for (wchar_t& c : wide)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return wide;
}

// Copies `text` with its terminator when it fits `*size` characters; the
// size asked for on failure counts the terminator, the size written on
// success counts it only for the user name.
BOOL answer(const std::wstring& text, LPWSTR buffer, LPDWORD size, DWORD error, bool count_terminator)
{
    if (size == nullptr || text.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD needed = static_cast<DWORD>(text.size() + 1);
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        SetLastError(error);
        return FALSE;
    }
    text.copy(buffer, text.size());
    buffer[text.size()] = L'\0';
    *size = count_terminator ? needed : needed - 1;
    return TRUE;
}

}  // namespace

BOOL WINAPI GetUserNameW(LPWSTR buffer, LPDWORD size)
{
    return answer(user_name(), buffer, size, ERROR_INSUFFICIENT_BUFFER, true);
}

BOOL WINAPI GetComputerNameW(LPWSTR buffer, LPDWORD size)
{
    return answer(computer_name(), buffer, size, ERROR_BUFFER_OVERFLOW, false);
}
