// The application framework used by the plug-in: application object,
// module state, message maps, strings, message boxes, windows, dialogs with
// their controls and data exchange, owner drawing, device contexts,
// palettes and brushes.
//
// Windows are headless: a dialog is built from its template, and a script
// (mfc_script.h) plays the user's actions on it while it runs modally.
//
// Each framework DLL links the static part (mfc_dllentry) that holds the
// module's own state and its DLL entry. The entry takes the application
// object that the module's static initialisers constructed, and runs its
// InitInstance on attach and ExitInstance on detach.
#pragma once

#include <windows.h>
#include <cstdarg>
#include <cstddef>
#include <string>

class CCmdTarget;
struct NMHDR;
struct HELPINFO;
typedef intptr_t LRESULT;
typedef void (CCmdTarget::*AFX_PMSG)(void);
typedef void (CCmdTarget::*AFX_PMSG_NOTIFY)(NMHDR*, LRESULT*);
typedef BOOL (CCmdTarget::*AFX_PMSG_HELPINFO)(HELPINFO*);

// A handler of one of the signatures (nSig tells which member is set).
union AFX_HANDLER {
    constexpr AFX_HANDLER(std::nullptr_t) : pfn(nullptr) {}
    constexpr AFX_HANDLER(AFX_PMSG f) : pfn(f) {}
    constexpr AFX_HANDLER(AFX_PMSG_NOTIFY f) : notify(f) {}
    constexpr AFX_HANDLER(AFX_PMSG_HELPINFO f) : helpinfo(f) {}
    AFX_PMSG pfn;
    AFX_PMSG_NOTIFY notify;
    AFX_PMSG_HELPINFO helpinfo;
};

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;
    UINT nID;
    UINT nLastID;
    UINT nSig;
    AFX_HANDLER handler;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                     \
protected:                                        \
    static const AFX_MSGMAP* GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                   \
    {                                                                                 \
        typedef theClass ThisClass;                                                   \
        static_cast<void>(static_cast<ThisClass*>(nullptr));                          \
        typedef baseClass TheBaseClass;                                               \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                                         \
    {                                                                                             \
        0, 0, 0, 0, 0, nullptr                                                                    \
    }                                                                                             \
    }                                                                                             \
    ;                                                                                             \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
    return &messageMap;                                                                           \
    }

class CObject {
public:
    virtual ~CObject();
};

class CCmdTarget : public CObject {
public:
    virtual const AFX_MSGMAP* GetMessageMap() const;
    static const AFX_MSGMAP* GetThisMessageMap();
};

class CWinThread : public CCmdTarget {
public:
    virtual BOOL InitInstance();
    virtual int ExitInstance();
};

class CWinApp : public CWinThread {
public:
    // A null name takes the module's file name without extension.
    explicit CWinApp(LPCWSTR app_name = nullptr);
    ~CWinApp() override;

    HINSTANCE m_hInstance = nullptr;
    LPCWSTR m_pszAppName = nullptr;

    static const AFX_MSGMAP* GetThisMessageMap();
    const AFX_MSGMAP* GetMessageMap() const override;

private:
    std::wstring m_app_name;
    friend void afx_attach_app(CWinApp*, HINSTANCE);
};

struct AFX_MODULE_STATE {
    CWinApp* m_pCurrentWinApp;
    HINSTANCE m_hCurrentInstanceHandle;
    HINSTANCE m_hCurrentResourceHandle;
    LPCWSTR m_lpszCurrentAppName;
};

// The state of the module whose code is running now.
AFX_MODULE_STATE* AfxGetModuleState();
// This module's own state; each framework DLL has its own.
__attribute__((visibility("hidden"))) AFX_MODULE_STATE* AfxGetStaticModuleState();

class AFX_MAINTAIN_STATE2 {
public:
    explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state);
    ~AFX_MAINTAIN_STATE2();
    AFX_MAINTAIN_STATE2(const AFX_MAINTAIN_STATE2&) = delete;
    AFX_MAINTAIN_STATE2& operator=(const AFX_MAINTAIN_STATE2&) = delete;

private:
    AFX_MODULE_STATE* m_previous;
};

#define AFX_MANAGE_STATE(p) AFX_MAINTAIN_STATE2 _ctlState(p)

CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();

// A message box captioned with the current application's name.
int AfxMessageBox(LPCWSTR text, UINT type = MB_OK, UINT help_context = 0);

class CString {
public:
    CString() = default;
    CString(LPCWSTR s) : m_s(s ? s : L"") {}
    CString(const std::wstring& s) : m_s(s) {}

    operator LPCWSTR() const { return m_s.c_str(); }
    int GetLength() const { return static_cast<int>(m_s.size()); }
    bool IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }
    // From the current module's resources; false (and empty) when missing.
    BOOL LoadString(UINT id);
    void Format(LPCWSTR format, ...);

    CString& operator+=(const CString& o)
    {
        m_s += o.m_s;
        return *this;
    }
    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_s + b.m_s); }
    // Ordinal comparison without regard to case (0 when equal).
    int CompareNoCase(LPCWSTR other) const;
    bool operator==(const CString& o) const { return m_s == o.m_s; }
    bool operator==(LPCWSTR o) const { return m_s == (o ? o : L""); }
    bool operator!=(const CString& o) const { return m_s != o.m_s; }

private:
    std::wstring m_s;
};

// Framework internals shared between the library and each module's entry.
void afx_attach_app(CWinApp* app, HINSTANCE instance);
CWinApp* afx_take_pending_app();

// ---------------------------------------------------------------------------
// Window messages, notifications and control messages.

typedef intptr_t LPARAM;
typedef uintptr_t WPARAM;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef uintptr_t DWORD_PTR;

#define MAKELONG(low, high) \
    ((LONG)(((WORD)((DWORD_PTR)(low)&0xffff)) | ((DWORD)((WORD)((DWORD_PTR)(high)&0xffff))) << 16))
#define MAKEWPARAM(low, high) ((WPARAM)(DWORD)MAKELONG(low, high))
#define LOWORD(l) ((WORD)((DWORD_PTR)(l)&0xffff))
#define HIWORD(l) ((WORD)(((DWORD_PTR)(l) >> 16) & 0xffff))

#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_CLOSE 0x0010
#define WM_NOTIFY 0x004E
#define WM_HELP 0x0053
#define WM_COMMAND 0x0111

#define BN_CLICKED 0
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BST_UNCHECKED 0
#define BST_CHECKED 1

#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_SCROLLCARET 0x00B7
#define EM_LIMITTEXT 0x00C5

#define CB_ERR (-1)
#define CB_ADDSTRING 0x0143
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
#define CB_SETCURSEL 0x014E
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CBN_SELCHANGE 1
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8

#define TBM_GETPOS 0x0400
#define TBM_GETRANGEMIN 0x0401
#define TBM_GETRANGEMAX 0x0402
#define TBM_SETPOS 0x0405
#define TBM_SETRANGE 0x0406
#define TBM_SETTICFREQ 0x0414
#define TBM_SETPAGESIZE 0x0415

#define NM_OUTOFMEMORY ((UINT)-1)
#define NM_CUSTOMDRAW ((UINT)-12)
#define NM_RELEASEDCAPTURE ((UINT)-16)

#define SW_HIDE 0
#define SW_SHOW 5

// Owner drawing: the parent gets WM_MEASUREITEM and WM_DRAWITEM and the
// framework reflects them to the control's MeasureItem and DrawItem.
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define ODT_COMBOBOX 3
#define ODA_DRAWENTIRE 0x0001
#define ODS_SELECTED 0x0001
#define ODS_DISABLED 0x0004
#define ODS_FOCUS 0x0010
#define ODS_COMBOBOXEDIT 0x1000

// Style bits the templates carry for their control classes.
#define BS_DEFPUSHBUTTON 0x0001
#define CBS_OWNERDRAWFIXED 0x0010
#define CBS_OWNERDRAWVARIABLE 0x0020
#define CBS_HASSTRINGS 0x0200
#define ES_AUTOHSCROLL 0x0080
#define ES_READONLY 0x0800
#define TBS_AUTOTICKS 0x0001
#define SS_SUNKEN 0x1000

struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};

struct HELPINFO {
    UINT cbSize;
    int iContextType;
    int iCtrlId;
    HANDLE hItemHandle;
    DWORD_PTR dwContextId;
    LONG x, y;
};
typedef HELPINFO* LPHELPINFO;

struct DRAWITEMSTRUCT {
    UINT CtlType, CtlID, itemID, itemAction, itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    DWORD_PTR itemData;
};
typedef DRAWITEMSTRUCT* LPDRAWITEMSTRUCT;

struct MEASUREITEMSTRUCT {
    UINT CtlType, CtlID, itemID, itemWidth, itemHeight;
    DWORD_PTR itemData;
};
typedef MEASUREITEMSTRUCT* LPMEASUREITEMSTRUCT;

struct CREATESTRUCT {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HWND hwndParent;
    int cy, cx, y, x;
    LONG style;
    LPCWSTR lpszName, lpszClass;
    DWORD dwExStyle;
};

// Handler signatures of message-map entries.
enum AfxSig : UINT { AfxSig_vv = 1, AfxSig_vNMHDRpl, AfxSig_bHELPINFO };

#define ON_COMMAND(id, memberFxn) \
    {WM_COMMAND, BN_CLICKED, (UINT)(id), (UINT)(id), AfxSig_vv, static_cast<AFX_PMSG>(memberFxn)},
#define ON_CONTROL(code, id, memberFxn) \
    {WM_COMMAND, (UINT)(code), (UINT)(id), (UINT)(id), AfxSig_vv, static_cast<AFX_PMSG>(memberFxn)},
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(CBN_CLOSEUP, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_EDITUPDATE(id, memberFxn) ON_CONTROL(CBN_EDITUPDATE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_NOTIFY(code, id, memberFxn) \
    {WM_NOTIFY, (UINT)(code), (UINT)(id), (UINT)(id), AfxSig_vNMHDRpl, static_cast<AFX_PMSG_NOTIFY>(memberFxn)},
#define ON_WM_HELPINFO() {WM_HELP, 0, 0, 0, AfxSig_bHELPINFO, static_cast<AFX_PMSG_HELPINFO>(&ThisClass::OnHelpInfo)},

// ---------------------------------------------------------------------------
// Sizes, rectangles, device contexts, palettes and brushes.
//
// FromHandle answers the palette or brush object that owns a handle
// (through Attach), else (and for device contexts always) a temporary one
// of the framework's; temporary objects never free their handle and go
// when the framework is next idle (after each script action of a modal
// dialog), as in the real framework.

class CSize : public SIZE {
public:
    CSize() : SIZE{0, 0} {}
    CSize(int cx_, int cy_) : SIZE{cx_, cy_} {}
    CSize(SIZE size) : SIZE(size) {}
};

class CRect : public RECT {
public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    CRect(const RECT& rect) : RECT(rect) {}
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }
};

class CGdiObject : public CObject {
public:
    ~CGdiObject() override;
    HGDIOBJ m_hObject = nullptr;
    BOOL Attach(HGDIOBJ object);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
};

class CPalette : public CGdiObject {
public:
    static CPalette* FromHandle(HPALETTE palette);
    BOOL CreatePalette(const LOGPALETTE* palette);
    operator HPALETTE() const { return static_cast<HPALETTE>(m_hObject); }
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF colour);
    static CBrush* FromHandle(HBRUSH brush);
    BOOL CreateSolidBrush(COLORREF colour);
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
};

class CDC : public CObject {
public:
    ~CDC() override;
    HDC m_hDC = nullptr;
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }
    // Null for a null handle.
    static CDC* FromHandle(HDC dc);
    BOOL Attach(HDC dc);
    HDC Detach();
    // Compatible with `dc`, or with the screen when it is null.
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();
    // Answers the palette selected before (null for the default one).
    CPalette* SelectPalette(CPalette* palette, BOOL force_background);
    UINT RealizePalette();

    COLORREF SetTextColor(COLORREF colour);
    COLORREF SetBkColor(COLORREF colour);
    CSize GetTextExtent(LPCWSTR text, int count) const;
    CSize GetTextExtent(const CString& text) const;
    BOOL ExtTextOut(int x, int y, UINT options, LPCRECT rect, LPCWSTR text, UINT count, const int* widths = nullptr);
    BOOL ExtTextOut(int x, int y, UINT options, LPCRECT rect, const CString& text, const int* widths = nullptr);
    void FillRect(LPCRECT rect, CBrush* brush);
    void FrameRect(LPCRECT rect, CBrush* brush);
    void DrawFocusRect(LPCRECT rect);
};

// ---------------------------------------------------------------------------
// Windows, dialogs and controls.

class CDataExchange;

// Thrown by CDataExchange::Fail; UpdateData catches it.
class CUserException {};

class CWnd : public CCmdTarget {
public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }

    // Binds this object to a window (no other object may hold it) and
    // unbinds it again; the window itself lives on.
    BOOL Attach(HWND window);
    HWND Detach();
    // The object bound to a window, or null.
    static CWnd* FromHandlePermanent(HWND window);
    // The bound object, else a temporary one that the window owns.
    static CWnd* FromHandle(HWND window);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);

    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const;
    CWnd* GetParent() const;

    LRESULT SendMessage(UINT message, WPARAM wparam = 0, LPARAM lparam = 0);
    LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wparam = 0, LPARAM lparam = 0);

    // Answers whether the window was disabled before.
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    // Answers whether the window was visible before.
    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const;
    void SetWindowText(LPCWSTR text);
    int GetWindowText(CString& text) const;
    int GetWindowTextLength() const;
    void SetDlgItemText(int id, LPCWSTR text);
    int GetDlgItemText(int id, CString& text) const;
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;

    // Runs DoDataExchange; false when a check failed (it told the user).
    BOOL UpdateData(BOOL save_and_validate = TRUE);
    int MessageBox(LPCWSTR text, LPCWSTR caption = nullptr, UINT type = MB_OK);

    CDC* GetDC();
    int ReleaseDC(CDC* dc);

    virtual BOOL Create(LPCWSTR class_name, LPCWSTR window_name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                        LPVOID context = nullptr);
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    virtual void DoDataExchange(CDataExchange* dx);
    // Messages that reach the object's window: command and notify messages
    // through the message map, WM_MEASUREITEM and WM_DRAWITEM reflected to
    // the child control they are about, the rest to the control it stands for.
    virtual LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam);
    // A message the parent reflected to this control; true when handled.
    virtual BOOL OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);

    BOOL OnHelpInfo(HELPINFO* info);

    static const AFX_MSGMAP* GetThisMessageMap();
    const AFX_MSGMAP* GetMessageMap() const override;

protected:
    // True when the message map had a handler.
    bool dispatch(UINT message, UINT code, UINT id, NMHDR* notify, LRESULT* result);
};

class CDialog : public CWnd {
public:
    explicit CDialog(UINT template_id, CWnd* parent = nullptr);
    ~CDialog() override;

    // Builds the dialog from the current resource module's template, runs
    // OnInitDialog, then the script's actions until EndDialog.
    virtual INT_PTR DoModal();
    // Modeless: builds the dialog and runs OnInitDialog.
    BOOL Create(UINT template_id, CWnd* parent = nullptr);
    BOOL Create(LPCWSTR class_name, LPCWSTR window_name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                LPVOID context = nullptr) override;
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    void EndDialog(int result);
    BOOL DestroyWindow();

    UINT m_nIDHelp;
    CWnd* m_pParentWnd;

    DECLARE_MESSAGE_MAP()

private:
    bool build(UINT template_id, CWnd* parent);
    UINT m_template;
};

class CButton : public CWnd {
public:
    void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
    int GetCheck() { return static_cast<int>(SendMessage(BM_GETCHECK)); }
};

class CStatic : public CWnd {};

class CEdit : public CWnd {
public:
    void SetSel(int start, int end) { SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end); }
    void LimitText(int count) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(count)); }
};

class CComboBox : public CWnd {
public:
    void ResetContent() { SendMessage(CB_RESETCONTENT); }
    int AddString(LPCWSTR text);
    int GetCount() { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
    int GetCurSel() { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
    int SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
    DWORD_PTR GetItemData(int index)
    {
        return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index)));
    }
    int SetItemData(int index, DWORD_PTR data);
    void GetLBText(int index, CString& text);
    int SelectString(int start_after, LPCWSTR text);
    int FindString(int start_after, LPCWSTR text);

    // Owner-drawn lists paint and measure their entries here.
    virtual void DrawItem(LPDRAWITEMSTRUCT item);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT item);

    BOOL OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;
};

// ---------------------------------------------------------------------------
// Data exchange between a dialog's members and its controls.

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL save_and_validate);
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    int m_idLastControl = 0;
    // The control a CString was last exchanged with, for DDV_MaxChars.
    int control_of(const CString* value) const;
    void bind(const CString* value, int id);

    HWND PrepareCtrl(int id);
    HWND PrepareEditCtrl(int id);
    // Tells the caller's UpdateData that the exchange failed.
    [[noreturn]] void Fail();

private:
    struct Binding {
        const CString* value;
        int id;
    };
    Binding m_bindings[16] = {};
    int m_binding_count = 0;
};

void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDX_Check(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, CString& value);
// Loading selects the first entry that begins with the text (any case); an
// empty text leaves the selection. Saving reads the selected entry's text.
void DDX_CBString(CDataExchange* dx, int id, CString& value);
// Loading limits what the user can type into the text's edit; saving more
// than `count` characters fails the exchange with a message.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int count);

HMODULE AfxLoadLibrary(LPCWSTR name);
BOOL AfxFreeLibrary(HMODULE module);
