// The framework's common file dialog. Headless, it takes its answer from the
// dialog script (mfc_script.h): a chosen path or a cancel.
#pragma once

#include "afxwin.h"

#include <string>

#define OFN_OVERWRITEPROMPT 0x00000002u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u

struct OPENFILENAMEW {
    DWORD lStructSize;
    HWND hwndOwner;
    LPCWSTR lpstrFilter;
    LPWSTR lpstrFile;
    DWORD nMaxFile;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;
    DWORD Flags;
    LPCWSTR lpstrDefExt;
};

class CFileDialog : public CDialog {
public:
    CFileDialog(BOOL open_dialog, LPCWSTR default_ext = nullptr, LPCWSTR file_name = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCWSTR filter = nullptr, CWnd* parent = nullptr,
                DWORD size = 0, BOOL vista_style = TRUE);
    ~CFileDialog() override;

    INT_PTR DoModal() override;
    CString GetPathName() const;
    CString GetFileName() const;

    OPENFILENAMEW m_ofn;

private:
    BOOL m_open;
    std::wstring m_default_ext, m_filter, m_path;
    wchar_t m_file[1024];
};
