// Device contexts, palettes and brushes over the Windows stand-in's GDI,
// with the framework's handle maps: an object attached to a GDI handle is
// found again by FromHandle; any other handle gets a temporary object that
// lives until the framework is next idle and never frees its handle.
#include "window.h"

#include <map>
#include <memory>

namespace {

// permanent maps a handle to the object that attached it and does not own that object. The two
// temporary maps own the objects that FromHandle made and keep them until free_temporaries.
struct HandleMaps {
    std::map<HGDIOBJ, CGdiObject*> permanent;
    std::map<HGDIOBJ, std::unique_ptr<CGdiObject>> temporary_objects;
    std::map<HDC, std::unique_ptr<CDC>> temporary_dcs;
};

// Never destroyed: modules free their objects while the process ends.
HandleMaps& maps()
{
    static HandleMaps* state = new HandleMaps;
    return *state;
}

// Returns the attached object when it is a T. Otherwise it returns one temporary T per handle,
// reused by later calls until free_temporaries. A null handle gives null.
template <class T>
T* temporary_object(HGDIOBJ handle)
{
    if (!handle)
        return nullptr;
    HandleMaps& m = maps();
    auto found = m.permanent.find(handle);
    if (found != m.permanent.end())
        if (auto* object = dynamic_cast<T*>(found->second))
            return object;
    // operator[] inserts an empty slot for a handle seen for the first time.
    std::unique_ptr<CGdiObject>& slot = m.temporary_objects[handle];
    // A slot holding another type, such as a CBrush later asked for as a CPalette, is replaced.
    // Detach clears the old object's handle first, so its destructor, through DeleteObject, finds
    // nothing to delete.
    if (!dynamic_cast<T*>(slot.get())) {
        if (slot)
            slot->Detach();
        slot.reset(new T);
        slot->m_hObject = handle;
    }
    return static_cast<T*>(slot.get());
}

}  // namespace

namespace mfc::detail {

// Handles are cleared before the objects are destroyed so their destructors delete no GDI object,
// because temporaries never own their handles. DCs are detached for the same reason.
void free_temporaries()
{
    HandleMaps& m = maps();
    for (auto& entry : m.temporary_objects)
        entry.second->m_hObject = nullptr;
    m.temporary_objects.clear();
    for (auto& entry : m.temporary_dcs)
        entry.second->Detach();
    m.temporary_dcs.clear();
}

}  // namespace mfc::detail

// Destroying an object frees its handle through DeleteObject, which also drops its permanent map
// entry.
CGdiObject::~CGdiObject() { DeleteObject(); }

BOOL CGdiObject::Attach(HGDIOBJ object)
{
    // An object holds at most one handle. Attaching to an object that already has one, or
    // attaching a null handle, returns FALSE and leaves the maps alone; the Create calls below
    // report that FALSE too.
    if (m_hObject || !object)
        return FALSE;
    m_hObject = object;
    // A later Attach of the same handle by another object overwrites this entry, so FromHandle
    // finds the newest owner.
    maps().permanent[object] = this;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ object = m_hObject;
    auto found = maps().permanent.find(object);
    // Only this object's own entry is removed, so detaching one object never unmaps a handle that
    // another object has attached since.
    if (found != maps().permanent.end() && found->second == this)
        maps().permanent.erase(found);
    m_hObject = nullptr;
    return object;
}

BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject)
        return FALSE;
    // Detach runs first, so the map entry is gone before the handle is freed. The result is that
    // of ::DeleteObject.
    return ::DeleteObject(Detach());
}

CPalette* CPalette::FromHandle(HPALETTE palette) { return temporary_object<CPalette>(palette); }

BOOL CPalette::CreatePalette(const LOGPALETTE* palette) { return Attach(::CreatePalette(palette)); }

CBrush::CBrush(COLORREF colour) { CreateSolidBrush(colour); }

CBrush* CBrush::FromHandle(HBRUSH brush) { return temporary_object<CBrush>(brush); }

BOOL CBrush::CreateSolidBrush(COLORREF colour) { return Attach(::CreateSolidBrush(colour)); }

CDC::~CDC() { DeleteDC(); }

// Device contexts have no permanent map. Every non-null HDC gets one temporary CDC, the same
// object on each call until free_temporaries, even when some CDC has attached that DC.
CDC* CDC::FromHandle(HDC dc)
{
    if (!dc)
        return nullptr;
    std::unique_ptr<CDC>& slot = maps().temporary_dcs[dc];
    if (!slot) {
        slot.reset(new CDC);
        slot->m_hDC = dc;
    }
    return slot.get();
}

// Unlike CGdiObject::Attach, this records nothing in the maps.
BOOL CDC::Attach(HDC dc)
{
    if (m_hDC || !dc)
        return FALSE;
    m_hDC = dc;
    return TRUE;
}

HDC CDC::Detach()
{
    HDC dc = m_hDC;
    m_hDC = nullptr;
    return dc;
}

BOOL CDC::CreateCompatibleDC(CDC* dc)
{
    if (m_hDC)
        return FALSE;
    // As in Win32, a null source asks for a DC compatible with the screen. Success is judged only
    // by the returned handle.
    m_hDC = ::CreateCompatibleDC(dc ? dc->m_hDC : nullptr);
    return m_hDC != nullptr;
}

BOOL CDC::DeleteDC()
{
    if (!m_hDC)
        return FALSE;
    return ::DeleteDC(Detach());
}

// The previous palette comes back through FromHandle: the attached object if there is one, else a
// temporary. A null palette argument passes a null handle.
CPalette* CDC::SelectPalette(CPalette* palette, BOOL force_background)
{
    return CPalette::FromHandle(
        ::SelectPalette(m_hDC, palette ? static_cast<HPALETTE>(*palette) : nullptr, force_background));
}

UINT CDC::RealizePalette() { return ::RealizePalette(m_hDC); }

COLORREF CDC::SetTextColor(COLORREF colour) { return ::SetTextColor(m_hDC, colour); }

COLORREF CDC::SetBkColor(COLORREF colour) { return ::SetBkColor(m_hDC, colour); }

CSize CDC::GetTextExtent(LPCWSTR text, int count) const
{
    // Zero-initialised so that a failing call yields an empty size.
    SIZE size{0, 0};
    ::GetTextExtentPoint32W(m_hDC, text, count, &size);
    return CSize(size);
}

CSize CDC::GetTextExtent(const CString& text) const { return GetTextExtent(text, text.GetLength()); }

BOOL CDC::ExtTextOut(int x, int y, UINT options, LPCRECT rect, LPCWSTR text, UINT count, const int* widths)
{
    return ::ExtTextOutW(m_hDC, x, y, options, rect, text, count, widths);
}

BOOL CDC::ExtTextOut(int x, int y, UINT options, LPCRECT rect, const CString& text, const int* widths)
{
    return ExtTextOut(x, y, options, rect, static_cast<LPCWSTR>(text), static_cast<UINT>(text.GetLength()), widths);
}

void CDC::FillRect(LPCRECT rect, CBrush* brush)
{
    ::FillRect(m_hDC, rect, brush ? static_cast<HBRUSH>(*brush) : nullptr);
}

void CDC::FrameRect(LPCRECT rect, CBrush* brush)
{
    ::FrameRect(m_hDC, rect, brush ? static_cast<HBRUSH>(*brush) : nullptr);
}

void CDC::DrawFocusRect(LPCRECT rect) { ::DrawFocusRect(m_hDC, rect); }
