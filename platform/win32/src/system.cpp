// The rest of the stand-in: the thread's last error, the Windows version
// the plug-in sees, and message boxes, which are recorded and answered from
// a script instead of shown.
#include <windows.h>

#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "text.h"
#include "win32_host.h"

namespace {

// Kept per thread, as on Windows, so one thread's SetLastError never shows through another
// thread's GetLastError.
thread_local DWORD last_error = ERROR_SUCCESS;

// Windows 8 is what a process without a compatibility manifest is told.
struct ReportedVersion {
    DWORD platform = VER_PLATFORM_WIN32_NT, major = 6, minor = 2, build = 9200;
    // When set, GetVersionExW returns FALSE with ERROR_INVALID_PARAMETER, but only after the size
    // check has passed.
    bool fail = false;
};

ReportedVersion reported_version;

// Holds every box MessageBoxW was asked for, in call order, and a FIFO of scripted return values
// that each answer exactly one later box. The lock guards all four fields.
struct MessageBoxes {
    std::mutex lock;
    std::vector<win32::MessageBoxRecord> shown;
    std::deque<int> answers;
    bool echo = false;
};

// A function-local static, built on first call, so it is ready even when MessageBoxW runs during
// another file's static initialization.
MessageBoxes& message_box_state()
{
    static MessageBoxes state;
    return state;
}

// Turns wide text into UTF-8 for stderr, one wchar_t per code point. A surrogate or a value past
// U+10FFFF becomes U+FFFD instead of failing, so echo always prints something.
std::string printable(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) {
        const auto code_point = static_cast<char32_t>(c);
        const bool valid = win32::detail::is_scalar_value(code_point);
        win32::detail::append_utf8(out, valid ? code_point : 0xFFFD);
    }
    return out;
}

}  // namespace

namespace win32 {

std::vector<MessageBoxRecord> message_boxes()
{
    MessageBoxes& state = message_box_state();
    std::lock_guard<std::mutex> guard(state.lock);
    // Returns a copy taken under the lock, so callers can read it while other threads keep adding
    // boxes.
    return state.shown;
}

void clear_message_boxes()
{
    MessageBoxes& state = message_box_state();
    std::lock_guard<std::mutex> guard(state.lock);
    state.shown.clear();
    // Unused answers are dropped too, so one test's leftover script cannot answer the next test's
    // boxes; echo is kept.
    state.answers.clear();
}

void set_reported_version(DWORD platform, DWORD major, DWORD minor, DWORD build)
{
    reported_version.platform = platform;
    reported_version.major = major;
    reported_version.minor = minor;
    reported_version.build = build;
}

void fail_version_query(bool fail) { reported_version.fail = fail; }

void reset_reported_version() { reported_version = ReportedVersion(); }

void push_message_box_answer(int answer)
{
    MessageBoxes& state = message_box_state();
    std::lock_guard<std::mutex> guard(state.lock);
    state.answers.push_back(answer);
}

void set_message_box_echo(bool echo)
{
    MessageBoxes& state = message_box_state();
    std::lock_guard<std::mutex> guard(state.lock);
    state.echo = echo;
}

}  // namespace win32

extern "C" {

DWORD WINAPI GetLastError(void) { return last_error; }

void WINAPI SetLastError(DWORD error) { last_error = error; }

BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW info)
{
    // Only the exact size of OSVERSIONINFOW is accepted, so a caller passing the larger
    // OSVERSIONINFOEXW gets FALSE.
    if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (reported_version.fail) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->dwMajorVersion = reported_version.major;
    info->dwMinorVersion = reported_version.minor;
    info->dwBuildNumber = reported_version.build;
    info->dwPlatformId = reported_version.platform;
    // Reports no service pack.
    info->szCSDVersion[0] = 0;
    return TRUE;
}

int WINAPI MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type)
{
    // Windows captions a box without one "Error".
    win32::MessageBoxRecord record{text != nullptr ? text : L"", caption != nullptr ? caption : L"Error", type};
    MessageBoxes& state = message_box_state();
    std::lock_guard<std::mutex> guard(state.lock);
    // The echo is written while the lock is held, so lines from different threads come out in the
    // same order as shown.
    if (state.echo)
        std::fprintf(stderr, "%s: %s\n", printable(record.caption).c_str(), printable(record.text).c_str());
    state.shown.push_back(record);
    // A scripted answer is returned as it is, whatever buttons the type asked for.
    if (!state.answers.empty()) {
        const int answer = state.answers.front();
        state.answers.pop_front();
        return answer;
    }
    // Without a script, MB_YESNO answers IDYES, and every other button set, MB_YESNOCANCEL
    // included, answers IDOK.
    return (type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
}

}  // extern "C"
