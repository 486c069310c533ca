// The module's application object: finds and loads the resource module
// of the host's language when the plug-in is loaded.
#pragma once

#include <afxwin.h>

class CMfcdll1App : public CWinApp {
public:
    CMfcdll1App();

    BOOL InitInstance() override;
    int ExitInstance() override;

    HMODULE m_hResDll = nullptr;

    DECLARE_MESSAGE_MAP()
};

extern CMfcdll1App theApp;

// The resource module: message texts, the tag-line format and the status
// window templates of the host's language.
HMODULE GetResDllHandle();
