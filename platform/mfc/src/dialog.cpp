// Dialogs built from the resource module's templates, run modally by the
// script player; data exchange; the common file dialog; libraries.
#include "window.h"

#include "afxdlgs.h"
#include "win32_host.h"
#include "win32_resources.h"

#include <sys/stat.h>

#include <cwctype>

using mfc::detail::Kind;
using mfc::detail::Window;
using mfc::detail::window_of;

namespace {

// The class name must match exactly, case included; an unlisted name such as "LISTBOX" falls back
// to Kind::text.
Kind kind_of(const std::wstring& cls)
{
    struct Row {
        const wchar_t* cls;
        Kind kind;
    };
    // clang-format off
    static const Row rows[] = {
        {L"BUTTON", Kind::button},
        {L"CHECKBOX", Kind::checkbox},
        {L"GROUPBOX", Kind::groupbox},
        {L"STATIC", Kind::text},
        {L"EDIT", Kind::edit},
        {L"COMBOBOX", Kind::combobox},
        {L"TRACKBAR", Kind::trackbar},
        {L"BITMAP", Kind::picture},
    };
    // clang-format on
    for (const Row& r : rows)
        if (cls == r.cls)
            return r.kind;
    return Kind::text;
}

// Clears every descendant's bound CWnd handle before the tree is deleted, so no control object
// keeps a dangling m_hWnd; the top window's own handle is left for the caller to reset.
void release_tree(Window* window)
{
    for (auto& c : window->children) {
        release_tree(c.get());
        if (c->bound)
            c->bound->m_hWnd = nullptr;
        c->bound = nullptr;
    }
}

}  // namespace

// BN_CLICKED from IDOK or IDCANCEL reaches OnOK or OnCancel; other messages go on to CWnd's map.
BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT template_id, CWnd* parent) : m_nIDHelp(template_id), m_pParentWnd(parent), m_template(template_id)
{
}

// A window still built, as a modeless one may be, goes with the object; with none, DestroyWindow
// just answers FALSE.
CDialog::~CDialog() { DestroyWindow(); }

// Fails when the resource module has no such template or this object already has a window. Only
// the dialog is bound to this object; its controls get objects later through DDX_Control or
// SubclassDlgItem.
bool CDialog::build(UINT template_id, CWnd* parent)
{
    const win32::DialogTemplate* t = win32::find_dialog(AfxGetResourceHandle(), template_id);
    if (!t || m_hWnd)
        return false;
    auto* dialog = new Window;
    dialog->kind = Kind::dialog;
    dialog->cls = L"DIALOG";
    dialog->id = static_cast<int>(t->id);
    dialog->text = t->caption;
    dialog->style = t->style;
    // A parent whose window is gone or absent leaves the dialog without a parent in the window
    // tree.
    dialog->parent = parent && mfc::detail::alive(parent->m_hWnd) ? window_of(parent->m_hWnd) : nullptr;
    for (const win32::DialogControl& c : t->controls) {
        std::unique_ptr<Window> w(new Window);
        w->kind = kind_of(c.cls);
        w->cls = c.cls;
        w->id = static_cast<int>(c.id);
        w->text = c.text;
        w->style = c.style;
        // A horizontal dialog unit is a quarter of the font's average width.
        w->width = c.cx * STAND_IN_FONT_WIDTH / 4;
        w->parent = dialog;
        mfc::detail::register_window(w.get());
        dialog->children.push_back(std::move(w));
    }
    mfc::detail::register_window(dialog);
    dialog->bound = this;
    m_hWnd = mfc::detail::handle_of(dialog);
    return true;
}

// Answers -1 when build fails. OnInitDialog runs before the script so its UpdateData(FALSE) fills
// the controls first; visible trackbars are marked for painting afterwards, at the positions it
// set. The result is read before DestroyWindow deletes the Window holding it.
INT_PTR CDialog::DoModal()
{
    if (!build(m_template, m_pParentWnd))
        return -1;
    Window* dialog = window_of(m_hWnd);
    OnInitDialog();
    for (auto& c : dialog->children)
        if (c->kind == Kind::trackbar && c->visible)
            c->needs_paint = true;
    mfc::detail::run_modal(*dialog);
    const int result = dialog->result;
    DestroyWindow();
    return result;
}

// No script runs here; the window lasts until DestroyWindow or the destructor.
BOOL CDialog::Create(UINT template_id, CWnd* parent)
{
    if (!build(template_id, parent))
        return FALSE;
    OnInitDialog();
    return TRUE;
}

// Class, name, style, rectangle and id are ignored; the template comes from the constructor.
BOOL CDialog::Create(LPCWSTR, LPCWSTR, DWORD, const RECT&, CWnd* parent, UINT, LPVOID)
{
    return Create(m_template, parent);
}

// Order matters: bindings are cleared and handles unregistered before the Window is deleted, so
// nothing resolves a handle to freed memory.
BOOL CDialog::DestroyWindow()
{
    if (!m_hWnd || !mfc::detail::alive(m_hWnd))
        return FALSE;
    Window* dialog = window_of(m_hWnd);
    release_tree(dialog);
    mfc::detail::unregister_tree(dialog);
    delete dialog;
    m_hWnd = nullptr;
    return TRUE;
}

// Overrides should call this so DoDataExchange loads member values into the controls.
BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

// When a check fails, UpdateData has already warned the user and the dialog stays open.
void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// Only marks the window and stores the value; DoModal returns that value once the modal run ends.
void CDialog::EndDialog(int result)
{
    if (!mfc::detail::alive(m_hWnd))
        return;
    window_of(m_hWnd)->ended = true;
    window_of(m_hWnd)->result = result;
}

// ---------------------------------------------------------------------------

CDataExchange::CDataExchange(CWnd* dialog, BOOL save_and_validate)
    : m_bSaveAndValidate(save_and_validate), m_pDlgWnd(dialog)
{
}

// Searches newest first, so a later bind of the same CString wins; an unbound value falls back to
// the control prepared last.
int CDataExchange::control_of(const CString* value) const
{
    for (int i = m_binding_count - 1; i >= 0; --i)
        if (m_bindings[i].value == value)
            return m_bindings[i].id;
    return m_idLastControl;
}

// Bindings past the sixteenth are dropped, and control_of then uses m_idLastControl.
void CDataExchange::bind(const CString* value, int id)
{
    if (m_binding_count < static_cast<int>(sizeof m_bindings / sizeof m_bindings[0]))
        m_bindings[m_binding_count++] = {value, id};
}

// The id is recorded even when no such item exists, so the fallback follows call order.
HWND CDataExchange::PrepareCtrl(int id)
{
    m_idLastControl = id;
    CWnd* item = m_pDlgWnd->GetDlgItem(id);
    return item ? item->m_hWnd : nullptr;
}

HWND CDataExchange::PrepareEditCtrl(int id) { return PrepareCtrl(id); }

void CDataExchange::Fail() { throw CUserException(); }

// Subclasses only once; a control already holding a window is left alone on later UpdateData
// calls.
void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
    if (!control.m_hWnd) {
        dx->PrepareCtrl(id);
        control.SubclassDlgItem(static_cast<UINT>(id), dx->m_pDlgWnd);
    }
}

// Loading sends 0 for values outside 0..2, so 5 leaves the box unchecked; saving copies
// BM_GETCHECK's answer as is.
void DDX_Check(CDataExchange* dx, int id, int& value)
{
    HWND control = dx->PrepareCtrl(id);
    CWnd* w = CWnd::FromHandle(control);
    if (!w)
        return;
    if (dx->m_bSaveAndValidate)
        value = static_cast<int>(w->SendMessage(BM_GETCHECK));
    else
        w->SendMessage(BM_SETCHECK, static_cast<WPARAM>(value >= 0 && value <= 2 ? value : 0));
}

// Binds before the null check so a following DDV_MaxChars still finds the id. Loading sends
// WM_SETTEXT only when the text differs.
void DDX_Text(CDataExchange* dx, int id, CString& value)
{
    CWnd* w = CWnd::FromHandle(dx->PrepareEditCtrl(id));
    dx->bind(&value, id);
    if (!w)
        return;
    if (dx->m_bSaveAndValidate) {
        w->GetWindowText(value);
        return;
    }
    CString now;
    w->GetWindowText(now);
    if (now != value)
        w->SetWindowText(value);
}

void DDX_CBString(CDataExchange* dx, int id, CString& value)
{
    CWnd* w = CWnd::FromHandle(dx->PrepareCtrl(id));
    if (!w)
        return;
    if (dx->m_bSaveAndValidate) {
        w->GetWindowText(value);
        return;
    }
    if (!value.IsEmpty())
        w->SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(value)));
}

// With count 10, saving a 12-character value shows the warning and Fail throws CUserException for
// UpdateData to catch. Loading limits the control found by control_of, so this must follow the
// value's DDX_Text.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int count)
{
    if (dx->m_bSaveAndValidate) {
        if (value.GetLength() > count) {
            CString text;
            text.Format(L"Please enter no more than %d characters.", count);
            AfxMessageBox(text, MB_ICONWARNING);
            dx->Fail();
        }
        return;
    }
    if (CWnd* edit = dx->m_pDlgWnd->GetDlgItem(dx->control_of(&value)))
        edit->SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(count));
}

// ---------------------------------------------------------------------------

CFileDialog::CFileDialog(BOOL open_dialog, LPCWSTR default_ext, LPCWSTR file_name, DWORD flags, LPCWSTR filter,
                         CWnd* parent, DWORD size, BOOL)
    : CDialog(0, parent), m_open(open_dialog)
{
    m_default_ext = default_ext ? default_ext : L"";
    m_filter = filter ? filter : L"";
    m_file[0] = 0;
    // Names longer than 1023 characters are cut so the terminator fits in m_file.
    if (file_name) {
        std::wstring name = file_name;
        name = name.substr(0, sizeof m_file / sizeof m_file[0] - 1);
        name.copy(m_file, name.size());
        m_file[name.size()] = 0;
    }
    m_ofn = {};
    // A size of 0 takes this structure's own size.
    m_ofn.lStructSize = size ? size : sizeof m_ofn;
    m_ofn.hwndOwner = parent ? parent->m_hWnd : nullptr;
    // Points into m_filter, so the pointer stays valid while the object lives, and is non-null
    // even for an empty filter.
    m_ofn.lpstrFilter = m_filter.c_str();
    m_ofn.lpstrFile = m_file;
    m_ofn.nMaxFile = sizeof m_file / sizeof m_file[0];
    m_ofn.Flags = flags;
    m_ofn.lpstrDefExt = m_default_ext.empty() ? nullptr : m_default_ext.c_str();
}

CFileDialog::~CFileDialog() = default;

// Records the request with non-ASCII characters shown as '?', then consumes the script's next
// "file" answer.
INT_PTR CFileDialog::DoModal()
{
    auto text = [](LPCWSTR s) {
        std::string out;
        for (const wchar_t* p = s ? s : L""; *p; ++p)
            out += *p < 0x80 ? static_cast<char>(*p) : '?';
        return out;
    };
    mfc::record_event(std::string(m_open ? "file open" : "file save") + ": title \"" + text(m_ofn.lpstrTitle) +
                      "\" folder \"" + text(m_ofn.lpstrInitialDir) + "\" name \"" + text(m_file) + "\" filter \"" +
                      text(m_ofn.lpstrFilter) + "\"");
    std::wstring answer;
    // No answer counts as a script error and the dialog cancels.
    if (!mfc::take_answer("file", answer)) {
        mfc::detail::script_error("a file dialog opened and the script has no \"file\" answer");
        return IDCANCEL;
    }
    if (answer == L"cancel")
        return IDCANCEL;
    // A path that maps to no Unix path, or that stat cannot find, is refused as the real dialog
    // would refuse it.
    if (m_ofn.Flags & OFN_FILEMUSTEXIST) {
        struct stat info;
        const std::string unix = win32::unix_path(answer.c_str());
        if (unix.empty() || stat(unix.c_str(), &info) != 0) {
            mfc::detail::script_error("the file dialog would not accept a missing file");
            return IDCANCEL;
        }
    }
    // m_path keeps the whole answer, while m_file gets at most nMaxFile - 1 characters plus a
    // terminator.
    m_path = answer;
    const std::size_t n = std::min<std::size_t>(answer.size(), m_ofn.nMaxFile - 1);
    answer.copy(m_file, n);
    m_file[n] = 0;
    return IDOK;
}

CString CFileDialog::GetPathName() const { return CString(m_path); }

// Splits at the last backslash or slash: "C:\dir\b.txt" gives "b.txt", and a path with neither
// gives itself.
CString CFileDialog::GetFileName() const
{
    const std::size_t slash = m_path.find_last_of(L"\\/");
    return CString(slash == std::wstring::npos ? m_path : m_path.substr(slash + 1));
}

// ---------------------------------------------------------------------------

HMODULE AfxLoadLibrary(LPCWSTR name) { return LoadLibraryW(name); }

BOOL AfxFreeLibrary(HMODULE module) { return FreeLibrary(module); }

// Compares towlower code values one by one; a null other counts as empty. A prefix sorts first
// because its terminator is smaller than any character, and "abc" against "ABD" answers -1 at c <
// d.
int CString::CompareNoCase(LPCWSTR other) const
{
    const wchar_t* a = m_s.c_str();
    const wchar_t* b = other ? other : L"";
    for (;; ++a, ++b) {
        const wint_t x = std::towlower(static_cast<wint_t>(*a)), y = std::towlower(static_cast<wint_t>(*b));
        if (x != y)
            return x < y ? -1 : 1;
        if (!*a)
            return 0;
    }
}
