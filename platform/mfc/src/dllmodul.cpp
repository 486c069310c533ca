// The static part of the framework linked into each framework DLL: the
// module's own state and its DLL entry.
#include "afxwin.h"

namespace {
// Each DLL that links this file has its own copy of this state. DllMain fills it in on process
// attach, and AfxGetStaticModuleState hands out its address.
AFX_MODULE_STATE g_module_state = {nullptr, nullptr, nullptr, nullptr};
}

AFX_MODULE_STATE* AfxGetStaticModuleState() { return &g_module_state; }

extern "C" __attribute__((visibility("hidden"))) BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_module_state.m_hCurrentInstanceHandle = instance;
        g_module_state.m_hCurrentResourceHandle = instance;
        // Claims the application object constructed during this module's static initialisation, if
        // there is one. A DLL without one keeps only its handles.
        CWinApp* app = afx_take_pending_app();
        g_module_state.m_pCurrentWinApp = app;
        if (!app)
            return TRUE;
        afx_attach_app(app, instance);
        g_module_state.m_lpszCurrentAppName = app->m_pszAppName;
        AFX_MANAGE_STATE(&g_module_state);
        // InitInstance's result becomes the attach result, so returning FALSE fails the load.
        return app->InitInstance();
    }
    // ExitInstance is reached only when attach found an application object. Clearing it afterwards
    // keeps ExitInstance from running twice.
    if (reason == DLL_PROCESS_DETACH && g_module_state.m_pCurrentWinApp) {
        AFX_MANAGE_STATE(&g_module_state);
        g_module_state.m_pCurrentWinApp->ExitInstance();
        g_module_state.m_pCurrentWinApp = nullptr;
    }
    return TRUE;
}
