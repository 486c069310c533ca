// CWnd and the controls' own behaviour: text, check marks, list entries and
// selection, trackbar range and position, edit limits, and owner-draw
// messages reflected from the parent to the list. Programmatic changes
// send no notification, except that an edit's new text sends EN_UPDATE as
// a real edit control does.
#include "window.h"

#include "afxcmn.h"

#include <algorithm>
#include <cwctype>
#include <set>

namespace mfc::detail {

namespace {

// A function-local static, so the set is built on its first call. It holds every Window that has
// been registered and not yet removed. alive() looks handles up here before any code turns one
// back into a Window pointer.
std::set<Window*>& live_windows()
{
    static std::set<Window*> windows;
    return windows;
}

// Walks the prefix up to its terminator and compares each character after towlower. It fails as
// soon as the text runs out first, so "Ar" matches "arc" but "arcs" does not. An empty prefix
// matches any text.
bool starts_with_no_case(const std::wstring& text, LPCWSTR prefix)
{
    for (std::size_t i = 0; prefix[i]; ++i)
        if (i >= text.size() || std::towlower(text[i]) != std::towlower(prefix[i]))
            return false;
    return true;
}

// CB_FINDSTRING: the first entry after `start` (wrapping) that begins with
// the text, without regard to case.
int find_entry(const Window& list, int start, LPCWSTR text)
{
    // A null search text or an empty list answers CB_ERR without looking at any entry.
    const int count = static_cast<int>(list.items.size());
    if (!text || count == 0)
        return CB_ERR;
    // A start of -1, or any index outside the list, searches from entry 0. Otherwise the search
    // begins just after start, so start itself is tested last. With 4 entries and start 2 the
    // order is 3, 0, 1, 2.
    const int first = start < 0 || start >= count ? 0 : start + 1;
    for (int n = 0; n < count; ++n) {
        // The modulo wraps the search from the last entry back to the first, so each entry is
        // tested exactly once.
        const int i = (first + n) % count;
        if (starts_with_no_case(list.items[static_cast<std::size_t>(i)].text, text))
            return i;
    }
    return CB_ERR;
}

// Clamps into [range_min, range_max]: with 0..100, 150 becomes 100 and -5 becomes 0. If range_min
// exceeds range_max, std::max makes the answer range_min.
int clamp_position(const Window& bar, int position)
{
    return std::max(bar.range_min, std::min(bar.range_max, position));
}

// Always stores the clamped value. needs_paint is raised only when the redraw flag is set and the
// clamped position really differs from the stored one.
void set_position(Window& bar, int position, bool redraw)
{
    const int clamped = clamp_position(bar, position);
    if (clamped != bar.position && redraw)
        bar.needs_paint = true;
    bar.position = clamped;
}

// Follows WM_GETTEXT rules. It copies at most size-1 characters, writes a terminator and returns
// the count without the terminator. For "Hello" with size 3 it writes "He" and returns 2. A null
// buffer or a size of 0 writes nothing and returns 0.
LRESULT copy_text(const std::wstring& text, WPARAM size, LPARAM buffer)
{
    auto* out = reinterpret_cast<wchar_t*>(buffer);
    if (!out || size == 0)
        return 0;
    const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    text.copy(out, n);
    out[n] = 0;
    return static_cast<LRESULT>(n);
}

}  // namespace

// A null handle is never alive. Otherwise the handle's Window pointer must still be in the live
// set, which guards every window_of dereference below.
bool alive(HWND handle) { return handle && live_windows().count(window_of(handle)) != 0; }

void register_window(Window* window) { live_windows().insert(window); }

// Removes the children depth-first before the window itself. The records are not freed here; their
// handles only stop passing alive().
void unregister_tree(Window* window)
{
    for (auto& c : window->children)
        unregister_tree(c.get());
    live_windows().erase(window);
}

// Searches direct children only, not grandchildren. If two children share an id, the first in
// creation order wins.
Window* child(Window& parent, int id)
{
    for (auto& c : parent.children)
        if (c->id == id)
            return c.get();
    return nullptr;
}

// Nothing is sent unless the parent exists and has a bound object. Codes that are negative as int,
// and every trackbar code, go as WM_NOTIFY with an NMHDR on this stack frame, which is valid only
// during the call. Other codes go as WM_COMMAND with the id in the low word, the code in the high
// word and the control's handle in lparam.
void notify_parent(Window& control, UINT code)
{
    Window* parent = control.parent;
    if (!parent || !parent->bound)
        return;
    if (static_cast<int>(code) < 0 || control.kind == Kind::trackbar) {
        NMHDR header{handle_of(&control), static_cast<UINT_PTR>(control.id), code};
        parent->bound->WindowProc(WM_NOTIFY, static_cast<WPARAM>(control.id), reinterpret_cast<LPARAM>(&header));
    } else {
        parent->bound->WindowProc(WM_COMMAND, MAKEWPARAM(control.id, code),
                                  reinterpret_cast<LPARAM>(handle_of(&control)));
    }
}

// Answers from the Window record alone. Any message not listed, and the ignored trackbar ones,
// returns 0.
LRESULT control_message(Window& w, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_SETTEXT: {
        auto* text = reinterpret_cast<LPCWSTR>(lparam);
        if (w.kind == Kind::combobox)
            return FALSE;  // a drop-down list has no text of its own
        // A null text pointer stores an empty string rather than leaving the old text.
        w.text = text ? text : L"";
        if (w.kind == Kind::edit)
            notify_parent(w, EN_UPDATE);
        return TRUE;
    }
    // A combo box reports the selected entry's text, or an empty string when the selection is -1.
    case WM_GETTEXT:
        if (w.kind == Kind::combobox)
            return copy_text(w.selection >= 0 ? w.items[static_cast<std::size_t>(w.selection)].text : L"", wparam,
                             lparam);
        return copy_text(w.text, wparam, lparam);
    case WM_GETTEXTLENGTH:
        if (w.kind == Kind::combobox)
            return w.selection >= 0 ? static_cast<LRESULT>(w.items[static_cast<std::size_t>(w.selection)].text.size())
                                    : 0;
        return static_cast<LRESULT>(w.text.size());
    case BM_SETCHECK:
        // Stores wparam as given, so any check value is kept and returned by BM_GETCHECK.
        w.check = static_cast<int>(wparam);
        return 0;
    case BM_GETCHECK:
        return w.check;
    case EM_LIMITTEXT:
        // Stores wparam as the edit's limit.
        w.limit = static_cast<int>(wparam);
        return 0;
    case EM_SETSEL:
    case EM_SCROLLCARET:
        return 0;  // the caret always stands at the end of the text here
    // Entries and selection are reset together, so the selection never indexes a removed entry.
    case CB_RESETCONTENT:
        w.items.clear();
        w.selection = -1;
        return 0;
    case CB_ADDSTRING: {
        auto* text = reinterpret_cast<LPCWSTR>(lparam);
        // Appends without sorting, with item data 0. The answer is the new entry's index, so the
        // third string added returns 2.
        w.items.push_back({text ? text : L"", 0});
        return static_cast<LRESULT>(w.items.size() - 1);
    }
    case CB_GETCOUNT:
        return static_cast<LRESULT>(w.items.size());
    case CB_GETCURSEL:
        return w.selection;
    case CB_SETCURSEL: {
        // The round trip through intptr_t turns a WPARAM of -1 back into -1. An out-of-range
        // index, -1 included, clears the selection and answers CB_ERR.
        const auto index = static_cast<int>(static_cast<intptr_t>(wparam));
        if (index < 0 || index >= static_cast<int>(w.items.size())) {
            w.selection = -1;
            return CB_ERR;
        }
        w.selection = index;
        return index;
    }
    case CB_GETLBTEXT:
    case CB_GETLBTEXTLEN:
    case CB_GETITEMDATA:
    case CB_SETITEMDATA: {
        // One index check serves all four per-entry messages. A bad index answers CB_ERR before
        // any entry is touched.
        const auto index = static_cast<int>(static_cast<intptr_t>(wparam));
        if (index < 0 || index >= static_cast<int>(w.items.size()))
            return CB_ERR;
        Window::Item& item = w.items[static_cast<std::size_t>(index)];
        if (message == CB_GETLBTEXT) {
            // Writes the whole entry plus a terminator. GetLBText sizes its buffer from
            // CB_GETLBTEXTLEN first.
            auto* out = reinterpret_cast<wchar_t*>(lparam);
            item.text.copy(out, item.text.size());
            out[item.text.size()] = 0;
            return static_cast<LRESULT>(item.text.size());
        }
        if (message == CB_GETLBTEXTLEN)
            return static_cast<LRESULT>(item.text.size());
        if (message == CB_GETITEMDATA)
            return static_cast<LRESULT>(item.data);
        // Only CB_SETITEMDATA reaches here. It stores lparam as the entry's data and answers TRUE.
        item.data = static_cast<DWORD_PTR>(lparam);
        return TRUE;
    }
    case CB_FINDSTRING:
        return find_entry(w, static_cast<int>(static_cast<intptr_t>(wparam)), reinterpret_cast<LPCWSTR>(lparam));
    // Uses the same wrapping prefix search as CB_FINDSTRING. The selection changes only on a
    // match; on CB_ERR it is left as it was.
    case CB_SELECTSTRING: {
        const int found =
            find_entry(w, static_cast<int>(static_cast<intptr_t>(wparam)), reinterpret_cast<LPCWSTR>(lparam));
        if (found != CB_ERR)
            w.selection = found;
        return found;
    }
    case TBM_GETPOS:
        return w.position;
    case TBM_GETRANGEMIN:
        return w.range_min;
    case TBM_GETRANGEMAX:
        return w.range_max;
    case TBM_SETPOS:
        // wparam is the redraw flag and lparam the new position, which set_position clamps.
        set_position(w, static_cast<int>(lparam), wparam != 0);
        return 0;
    case TBM_SETRANGE:
        // The low word is the minimum and the high word the maximum, each read as a signed 16-bit
        // value, so MAKELONG(10, 50) gives 10..50. The current position is then clamped into the
        // new range.
        w.range_min = static_cast<short>(LOWORD(lparam));
        w.range_max = static_cast<short>(HIWORD(lparam));
        set_position(w, w.position, wparam != 0);
        // With the redraw flag set, a repaint is requested even when the position did not move.
        if (wparam)
            w.needs_paint = true;
        return 0;
    case TBM_SETTICFREQ:
    case TBM_SETPAGESIZE:
        // Tick frequency and page size are accepted but not stored.
        return 0;
    default:
        return 0;
    }
}

}  // namespace mfc::detail

using mfc::detail::Window;
using mfc::detail::window_of;

// ---------------------------------------------------------------------------

CWnd::CWnd() = default;

CWnd::~CWnd()
{
    // Unbinds only when the window still lives and is bound to this very object. The Window record
    // itself is not destroyed.
    if (m_hWnd && mfc::detail::alive(m_hWnd) && window_of(m_hWnd)->bound == this)
        window_of(m_hWnd)->bound = nullptr;
}

const AFX_MSGMAP* CWnd::GetThisMessageMap()
{
    // A single entry with nSig 0, so the map is empty. dispatch then moves on through the base map
    // chain.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CWnd::Attach(HWND window)
{
    // Fails on a dead handle, on an object that already holds a handle, or on a window already
    // bound to another object. A window therefore has at most one bound object.
    if (!mfc::detail::alive(window) || m_hWnd || window_of(window)->bound)
        return FALSE;
    window_of(window)->bound = this;
    m_hWnd = window;
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND window = m_hWnd;
    // The old handle is returned even when it is dead. The binding is cleared only if it points at
    // this object.
    if (mfc::detail::alive(window) && window_of(window)->bound == this)
        window_of(window)->bound = nullptr;
    m_hWnd = nullptr;
    return window;
}

// Gives only a bound object, never a temporary one, and null for a dead handle.
CWnd* CWnd::FromHandlePermanent(HWND window) { return mfc::detail::alive(window) ? window_of(window)->bound : nullptr; }

// A bound object wins. Otherwise a temporary object is made once per window and kept in its
// record, so repeated calls return the same pointer. Buttons and checkboxes both get CButton, and
// kinds not listed get a plain CWnd.
CWnd* CWnd::FromHandle(HWND window)
{
    if (!mfc::detail::alive(window))
        return nullptr;
    Window* w = window_of(window);
    if (w->bound)
        return w->bound;
    if (!w->temporary) {
        // Of the control's own class, as code casts GetDlgItem's answer to it.
        switch (w->kind) {
        case mfc::detail::Kind::combobox:
            w->temporary.reset(new CComboBox);
            break;
        case mfc::detail::Kind::edit:
            w->temporary.reset(new CEdit);
            break;
        case mfc::detail::Kind::button:
        case mfc::detail::Kind::checkbox:
            w->temporary.reset(new CButton);
            break;
        case mfc::detail::Kind::trackbar:
            w->temporary.reset(new CSliderCtrl);
            break;
        case mfc::detail::Kind::text:
            w->temporary.reset(new CStatic);
            break;
        default:
            w->temporary.reset(new CWnd);
            break;
        }
        // m_hWnd is set directly instead of through Attach, so the record's bound stays null. A
        // later Attach or SubclassDlgItem can still bind the window.
        w->temporary->m_hWnd = window;
    }
    return w->temporary.get();
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    // Fails for a null or dead parent, for a missing child id, or when Attach refuses.
    if (!parent || !mfc::detail::alive(parent->m_hWnd))
        return FALSE;
    Window* c = mfc::detail::child(*window_of(parent->m_hWnd), static_cast<int>(id));
    return c ? Attach(mfc::detail::handle_of(c)) : FALSE;
}

CWnd* CWnd::GetDlgItem(int id) const
{
    if (!mfc::detail::alive(m_hWnd))
        return nullptr;
    Window* c = mfc::detail::child(*window_of(m_hWnd), id);
    // Goes through FromHandle, so a child with no bound object still yields a temporary object of
    // its control class.
    return c ? FromHandle(mfc::detail::handle_of(c)) : nullptr;
}

int CWnd::GetDlgCtrlID() const { return mfc::detail::alive(m_hWnd) ? window_of(m_hWnd)->id : 0; }

CWnd* CWnd::GetParent() const
{
    if (!mfc::detail::alive(m_hWnd) || !window_of(m_hWnd)->parent)
        return nullptr;
    // Also goes through FromHandle, so an unbound parent comes back as a temporary object.
    return FromHandle(mfc::detail::handle_of(window_of(m_hWnd)->parent));
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wparam, LPARAM lparam)
{
    if (!mfc::detail::alive(m_hWnd))
        return 0;
    Window* w = window_of(m_hWnd);
    // A bound object receives the message through its virtual WindowProc. CWnd::WindowProc falls
    // through to control_message, so a bound control without an override still answers.
    if (w->bound)
        return w->bound->WindowProc(message, wparam, lparam);
    return mfc::detail::control_message(*w, message, wparam, lparam);
}

LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wparam, LPARAM lparam)
{
    CWnd* item = GetDlgItem(id);
    // Answers 0 when this window has no direct child with that id.
    return item ? item->SendMessage(message, wparam, lparam) : 0;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wparam, LPARAM lparam)
{
    // The message-map messages are handled before the liveness check, so an object without a live
    // window can still dispatch them. For WM_COMMAND, the code comes from the high word and the id
    // from the low word.
    if (message == WM_COMMAND) {
        LRESULT result = 0;
        dispatch(WM_COMMAND, HIWORD(wparam), LOWORD(wparam), nullptr, &result);
        return result;
    }
    if (message == WM_NOTIFY) {
        auto* header = reinterpret_cast<NMHDR*>(lparam);
        LRESULT result = 0;
        // Code and control id are read from the NMHDR, so lparam must point to one.
        dispatch(WM_NOTIFY, header->code, static_cast<UINT>(header->idFrom), header, &result);
        return result;
    }
    if (message == WM_HELP) {
        LRESULT result = 0;
        // The HELPINFO pointer rides in the notify slot and is cast back in dispatch.
        dispatch(WM_HELP, 0, 0, reinterpret_cast<NMHDR*>(lparam), &result);
        return result;
    }
    if (!mfc::detail::alive(m_hWnd))
        return 0;
    // WM_DRAWITEM finds the control by the struct's hwndItem. WM_MEASUREITEM carries only CtlID,
    // so the control is looked up among this window's direct children. Only a bound object gets
    // OnChildNotify, and an unanswered message returns FALSE.
    if (message == WM_DRAWITEM || message == WM_MEASUREITEM) {
        // Reflected to the control object bound to the child, if any.
        CWnd* control = nullptr;
        if (message == WM_DRAWITEM) {
            control = FromHandlePermanent(reinterpret_cast<DRAWITEMSTRUCT*>(lparam)->hwndItem);
        } else {
            const auto id = static_cast<int>(reinterpret_cast<MEASUREITEMSTRUCT*>(lparam)->CtlID);
            Window* c = mfc::detail::child(*window_of(m_hWnd), id);
            control = c ? c->bound : nullptr;
        }
        LRESULT result = FALSE;
        if (control && control->OnChildNotify(message, wparam, lparam, &result))
            return result;
        return FALSE;
    }
    // Any other message is answered as a control from this window's own record.
    return mfc::detail::control_message(*window_of(m_hWnd), message, wparam, lparam);
}

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) { return FALSE; }

bool CWnd::dispatch(UINT message, UINT code, UINT id, NMHDR* notify, LRESULT* result)
{
    // Walks from the most derived map to its bases through pfnGetBaseMap. Each map's entries are
    // read until one with nSig 0.
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != 0; ++e) {
            // An entry matches on message, code and an id inside [nID, nLastID], so an entry for
            // 100..105 takes id 103. The first match ends the search and returns true, even for a
            // signature the switch ignores.
            if (e->nMessage != message || e->nCode != code || id < e->nID || id > e->nLastID)
                continue;
            switch (e->nSig) {
            case AfxSig_vv:
                (this->*(e->handler.pfn))();
                break;
            case AfxSig_vNMHDRpl:
                (this->*(e->handler.notify))(notify, result);
                break;
            case AfxSig_bHELPINFO:
                *result = (this->*(e->handler.helpinfo))(reinterpret_cast<HELPINFO*>(notify));
                break;
            default:
                break;
            }
            return true;
        }
    }
    return false;
}

BOOL CWnd::OnHelpInfo(HELPINFO*) { return FALSE; }

BOOL CWnd::EnableWindow(BOOL enable)
{
    if (!mfc::detail::alive(m_hWnd))
        return FALSE;
    Window* w = window_of(m_hWnd);
    // Returns whether the window was disabled before the call, in the manner of Win32. A dead
    // window answers FALSE.
    const BOOL was_disabled = !w->enabled;
    w->enabled = enable != FALSE;
    return was_disabled;
}

BOOL CWnd::IsWindowEnabled() const { return mfc::detail::alive(m_hWnd) && window_of(m_hWnd)->enabled; }

BOOL CWnd::ShowWindow(int command)
{
    if (!mfc::detail::alive(m_hWnd))
        return FALSE;
    Window* w = window_of(m_hWnd);
    const BOOL was_visible = w->visible;
    // Any command other than SW_HIDE shows the window, and the previous visibility is returned. A
    // trackbar that becomes visible is marked for repaint.
    w->visible = command != SW_HIDE;
    if (w->visible && !was_visible && w->kind == mfc::detail::Kind::trackbar)
        w->needs_paint = true;
    return was_visible;
}

BOOL CWnd::IsWindowVisible() const { return mfc::detail::alive(m_hWnd) && window_of(m_hWnd)->visible; }

void CWnd::SetWindowText(LPCWSTR text) { SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)); }

int CWnd::GetWindowText(CString& text) const
{
    // The length is asked for first, then a buffer of length+1 leaves room for the terminator. It
    // is trimmed back to that length afterwards. const_cast is needed because SendMessage is not
    // const.
    const int n = GetWindowTextLength();
    std::wstring buffer(static_cast<std::size_t>(n) + 1, L'\0');
    const_cast<CWnd*>(this)->SendMessage(WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(&buffer[0]));
    buffer.resize(static_cast<std::size_t>(n));
    text = CString(buffer);
    return n;
}

int CWnd::GetWindowTextLength() const
{
    return static_cast<int>(const_cast<CWnd*>(this)->SendMessage(WM_GETTEXTLENGTH));
}

void CWnd::SetDlgItemText(int id, LPCWSTR text)
{
    if (CWnd* item = GetDlgItem(id))
        item->SetWindowText(text);
}

int CWnd::GetDlgItemText(int id, CString& text) const
{
    CWnd* item = GetDlgItem(id);
    // A missing child empties the string and returns 0 rather than leaving the caller's old text.
    if (!item) {
        text.Empty();
        return 0;
    }
    return item->GetWindowText(text);
}

void CWnd::CheckDlgButton(int id, UINT check) { SendDlgItemMessage(id, BM_SETCHECK, check); }

UINT CWnd::IsDlgButtonChecked(int id) const
{
    return static_cast<UINT>(const_cast<CWnd*>(this)->SendDlgItemMessage(id, BM_GETCHECK));
}

BOOL CWnd::UpdateData(BOOL save_and_validate)
{
    // The flag gives the direction of the exchange. A CUserException thrown from DoDataExchange
    // turns into FALSE; any other exception propagates.
    CDataExchange dx(this, save_and_validate);
    try {
        DoDataExchange(&dx);
    } catch (const CUserException&) {
        return FALSE;
    }
    return TRUE;
}

int CWnd::MessageBox(LPCWSTR text, LPCWSTR caption, UINT type)
{
    // With no caption, the current application name is used, or an empty string when none is set.
    if (!caption) {
        LPCWSTR app = AfxGetModuleState()->m_lpszCurrentAppName;
        caption = app ? app : L"";
    }
    // Primed before MessageBoxW so an answer from the script's next line is queued when the box
    // asks for one.
    mfc::detail::prime_message_answer();
    return MessageBoxW(m_hWnd, text, caption, type);
}

// As on the real system, each call takes a new device context, which only
// ReleaseDC gives back; the object around it is a temporary one.
CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }

// A null dc releases nothing and returns 0. Otherwise the result is ::ReleaseDC's for this
// window's handle.
int CWnd::ReleaseDC(CDC* dc) { return dc ? ::ReleaseDC(m_hWnd, dc->m_hDC) : 0; }

// Always fails.
BOOL CWnd::Create(LPCWSTR, LPCWSTR, DWORD, const RECT&, CWnd*, UINT, LPVOID) { return FALSE; }

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }

void CWnd::DoDataExchange(CDataExchange*) {}

// ---------------------------------------------------------------------------

int CComboBox::AddString(LPCWSTR text)
{
    return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}

int CComboBox::SetItemData(int index, DWORD_PTR data)
{
    return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
}

void CComboBox::GetLBText(int index, CString& text)
{
    // A bad index answers CB_ERR, which is negative, and empties the text. Otherwise the buffer of
    // n+1 holds the entry and the terminator that CB_GETLBTEXT writes.
    const auto n = SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
    if (n < 0) {
        text.Empty();
        return;
    }
    std::wstring buffer(static_cast<std::size_t>(n) + 1, L'\0');
    SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&buffer[0]));
    buffer.resize(static_cast<std::size_t>(n));
    text = CString(buffer);
}

int CComboBox::SelectString(int start_after, LPCWSTR text)
{
    // A start_after of -1 searches from the first entry. On no match the selection is left
    // unchanged.
    return static_cast<int>(
        SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(start_after), reinterpret_cast<LPARAM>(text)));
}

int CComboBox::FindString(int start_after, LPCWSTR text)
{
    return static_cast<int>(
        SendMessage(CB_FINDSTRING, static_cast<WPARAM>(start_after), reinterpret_cast<LPARAM>(text)));
}

// Empty in CComboBox, so an owner-drawn list relies on a derived class overriding these.
void CComboBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CComboBox::MeasureItem(LPMEASUREITEMSTRUCT) {}

BOOL CComboBox::OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result)
{
    // Draw and measure messages are handled here and report TRUE through result. Anything else
    // goes to CWnd, which answers FALSE.
    if (message == WM_DRAWITEM)
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lparam));
    else if (message == WM_MEASUREITEM)
        MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lparam));
    else
        return CWnd::OnChildNotify(message, wparam, lparam, result);
    *result = TRUE;
    return TRUE;
}
