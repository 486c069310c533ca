// Application object and resource module search: the host's language folder
// beside the plug-in first, then the plug-in's own folder.
#include "rasterapp.h"
#include "velko_build.h"

#include <hcreg.h>

#include <cwchar>

CMfcdll1App theApp;

BEGIN_MESSAGE_MAP(CMfcdll1App, CWinApp)
END_MESSAGE_MAP()

CMfcdll1App::CMfcdll1App() : CWinApp(nullptr) {}

namespace {

// Joins the parts into out (MAX_PATH characters); false when the path would
// not fit, which counts as "not found".
bool join_path(wchar_t (&out)[MAX_PATH], std::initializer_list<const wchar_t*> parts)
{
    std::size_t len = 0;
    for (const wchar_t* p : parts) {
        std::size_t n = std::wcslen(p);
        if (len + n >= MAX_PATH)
            return false;
        std::wmemcpy(out + len, p, n);
        len += n;
    }
    out[len] = L'\0';
    return true;
}

HMODULE try_load(wchar_t (&path)[MAX_PATH], std::initializer_list<const wchar_t*> parts)
{
    return join_path(path, parts) ? LoadLibraryW(path) : nullptr;
}

}

BOOL CMfcdll1App::InitInstance()
{
    wchar_t module_path[MAX_PATH];
    DWORD n = GetModuleFileNameW(AfxGetInstanceHandle(), module_path, MAX_PATH);
    wchar_t drive[3] = L"", dir[256] = L"", base[256] = L"", ext[256] = L"";
    bool have_parts = n > 0 && n < MAX_PATH && _wsplitpath_s(module_path, drive, 3, dir, 256, base, 256, ext, 256) == 0;

    if (have_parts) {
        const wchar_t* language = GetLanguage();
        std::size_t lang_len = std::wcslen(language);
        // An empty name makes the first candidate the module's own folder.
        bool add_slash = lang_len > 0 && language[lang_len - 1] != L'\\';
        wchar_t candidate[MAX_PATH];
        m_hResDll = try_load(candidate, {drive, dir, language, add_slash ? L"\\" : L"", base, L"Res", L".", L"dll"});
        if (m_hResDll)
            return TRUE;
        m_hResDll = try_load(candidate, {drive, dir, base, L"Res", L".", L"dll"});
        if (m_hResDll)
            return TRUE;
    }

    AfxMessageBox(L"DLL not found: " VELKO_MODULE_NAME L"Res.dll", MB_OK, 0);
    return FALSE;
}

int CMfcdll1App::ExitInstance()
{
    if (!m_hResDll)
        return 0;
    FreeLibrary(m_hResDll);
    m_hResDll = nullptr;
    return 1;
}

HMODULE GetResDllHandle() { return theApp.m_hResDll; }
