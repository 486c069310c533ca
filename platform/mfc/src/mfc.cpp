// Application object, module state switching, strings and message boxes.
#include "afxwin.h"
#include "window.h"

#include <cwchar>
#include <vector>

namespace {
// The application object constructed last and not yet claimed by a
// module's entry: modules are loaded one at a time, so it is the one of
// the module being loaded.
CWinApp* g_pending_app = nullptr;

// The fallback state that AfxGetModuleState returns when no module has switched its own in on this
// thread.
AFX_MODULE_STATE g_process_state = {nullptr, nullptr, nullptr, nullptr};
// Each thread switches module state on its own. nullptr stands for the process state.
thread_local AFX_MODULE_STATE* t_current = nullptr;
}

CObject::~CObject() = default;

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    // A single zero entry ends the table. The null first field ends the base chain at CCmdTarget.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CWinThread::InitInstance() { return TRUE; }
int CWinThread::ExitInstance() { return 0; }

CWinApp::CWinApp(LPCWSTR app_name)
{
    if (app_name) {
        m_app_name = app_name;
        // m_pszAppName points into m_app_name, so it stays valid only while that string is
        // unchanged. afx_attach_app resets both together.
        m_pszAppName = m_app_name.c_str();
    }
    // The most recently constructed application wins. DllMain claims it through
    // afx_take_pending_app.
    g_pending_app = this;
}

CWinApp::~CWinApp()
{
    // Keeps a destroyed, unclaimed application from being handed to the next module.
    if (g_pending_app == this)
        g_pending_app = nullptr;
}

const AFX_MSGMAP* CWinApp::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, 0, nullptr}};
    // The first field links this map to CWinThread's map as its base.
    static const AFX_MSGMAP map = {&CWinThread::GetThisMessageMap, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CWinApp::GetMessageMap() const { return GetThisMessageMap(); }

// Hands over the pending application and clears it, so a later module loaded without its own
// application gets null.
CWinApp* afx_take_pending_app()
{
    CWinApp* app = g_pending_app;
    g_pending_app = nullptr;
    return app;
}

void afx_attach_app(CWinApp* app, HINSTANCE instance)
{
    app->m_hInstance = instance;
    if (!app->m_pszAppName) {
        wchar_t path[MAX_PATH];
        DWORD n = GetModuleFileNameW(instance, path, MAX_PATH);
        // A result of MAX_PATH means the path was cut off, and a result of 0 means failure. Both
        // leave the name empty rather than truncated.
        std::wstring name(path, n < MAX_PATH ? n : 0);
        // Both slash kinds count as separators. For example, dir\tool.dll gives tool.dll, and
        // dropping the extension then gives tool.
        std::size_t slash = name.find_last_of(L"\\/");
        if (slash != std::wstring::npos)
            name.erase(0, slash + 1);
        std::size_t dot = name.rfind(L'.');
        if (dot != std::wstring::npos)
            name.erase(dot);
        app->m_app_name = name;
        app->m_pszAppName = app->m_app_name.c_str();
    }
}

AFX_MODULE_STATE* AfxGetModuleState() { return t_current ? t_current : &g_process_state; }

// Saves the thread's current state and installs the given one. The destructor restores the saved
// state, so nested scopes unwind in order.
AFX_MAINTAIN_STATE2::AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state) : m_previous(t_current) { t_current = state; }

AFX_MAINTAIN_STATE2::~AFX_MAINTAIN_STATE2() { t_current = m_previous; }

// These read whichever module state is current on this thread.
CWinApp* AfxGetApp() { return AfxGetModuleState()->m_pCurrentWinApp; }
HINSTANCE AfxGetInstanceHandle() { return AfxGetModuleState()->m_hCurrentInstanceHandle; }
HINSTANCE AfxGetResourceHandle() { return AfxGetModuleState()->m_hCurrentResourceHandle; }

int AfxMessageBox(LPCWSTR text, UINT type, UINT)
{
    // The caption is the current module's application name, or empty when it has none. The third
    // parameter is ignored.
    LPCWSTR caption = AfxGetModuleState()->m_lpszCurrentAppName;
    // Queues the script's next message answer, if one is waiting, before the box is shown.
    mfc::detail::prime_message_answer();
    return MessageBoxW(nullptr, text, caption ? caption : L"", type);
}

BOOL CString::LoadString(UINT id)
{
    LPCWSTR p = nullptr;
    // A buffer size of zero asks LoadStringW for a pointer to the resource text itself, which need
    // not be null-terminated. For that reason the returned length bounds the copy.
    int n = LoadStringW(AfxGetResourceHandle(), id, reinterpret_cast<LPWSTR>(&p), 0);
    if (n <= 0 || !p) {
        m_s.clear();
        return FALSE;
    }
    m_s.assign(p, static_cast<std::size_t>(n));
    return TRUE;
}

namespace {
// The framework's wide %s and %c take wide arguments; the C library's
// wide printf wants %ls and %lc for them.
std::wstring c_library_format(LPCWSTR format)
{
    std::wstring out;
    // Flags, width and precision are copied unchanged, and an s or c already sized by h or l is
    // left as it is. For example, "%-5s %c %ls %%" becomes "%-5ls %lc %ls %%".
    for (const wchar_t* p = format; *p; ++p) {
        out += *p;
        if (*p != L'%')
            continue;
        if (p[1] == L'%') {
            out += *++p;
            continue;
        }
        while (p[1] && std::wcschr(L"-+ #0123456789.*", p[1]))
            out += *++p;
        const bool sized = p[1] == L'h' || p[1] == L'l';
        if (!sized && (p[1] == L's' || p[1] == L'c'))
            out += L'l';
    }
    return out;
}
}

void CString::Format(LPCWSTR format_text, ...)
{
    const std::wstring converted = c_library_format(format_text);
    const wchar_t* format = converted.c_str();
    // Starts at 256 characters and doubles while vswprintf fails or fills the buffer. Once a
    // buffer larger than 2^20 characters still fails, the string is cleared. Encoding errors also
    // give a negative result, so they reach the same cap.
    std::vector<wchar_t> buf(256);
    for (;;) {
        va_list ap;
        // The va_list is started afresh on each try because vswprintf consumes it.
        va_start(ap, format_text);
        int n = std::vswprintf(buf.data(), buf.size(), format, ap);
        va_end(ap);
        if (n >= 0 && static_cast<std::size_t>(n) < buf.size()) {
            m_s.assign(buf.data(), static_cast<std::size_t>(n));
            return;
        }
        if (buf.size() > (1u << 20)) {
            m_s.clear();
            return;
        }
        buf.resize(buf.size() * 2);
    }
}
