// Device contexts, logical palettes, brushes and system colours, enough for
// code that prepares a palette for a colour picker and for owner-drawn
// controls that paint themselves. Nothing reaches a screen: every drawing
// call is recorded on its device context (and, for a window's context, in
// that window's log) for the tests and the framework to read. The screen is
// a true-colour one with no system palette, unless a test makes it
// palette-based.
#include <windows.h>

#include "win32_host.h"

#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace {

// Palettes and brushes share the handle space, so each object says what
// it is; stock objects live for the process.
struct GdiObject {
    // The tag tells palette_of and brush_of which derived record sits behind a handle before they
    // cast, since both kinds share the one live set.
    enum class Kind { palette, brush } kind;
    // A stock object is never freed: DeleteObject returns TRUE for it and does nothing.
    bool stock;
};

struct PaletteRecord : GdiObject {
    std::vector<PALETTEENTRY> entries;
};

struct BrushRecord : GdiObject {
    COLORREF colour;
};

// The selected palette is only referred to, not owned: if it is deleted, the context keeps the old
// pointer, and palette_of then finds nothing.
struct DcRecord {
    HWND window;       // null for a memory or screen context
    bool from_get_dc;  // given back with ReleaseDC, never DeleteDC
    HPALETTE palette;
    COLORREF text_colour, background;
    std::vector<win32::DrawOp> ops;
};

// One lock guards every field. It is recursive, so code that already holds it may call a helper
// that takes it again.
struct Gdi {
    std::recursive_mutex lock;
    // Membership is the only check that a handle is valid. Contexts are stored as DcRecord
    // pointers and objects as GdiObject base pointers. Stock brushes are never inserted; object_of
    // recognises them by address.
    std::set<const void*> live;  // device contexts and non-stock objects
    // Per-window logs outlive the contexts that wrote them, and only clear_drawing empties them.
    std::map<HWND, std::vector<win32::DrawOp>> window_logs;
    // Goes up in GetDC and down in a matching ReleaseDC, so tests can see that every window
    // context was given back.
    int window_dcs = 0;  // GetDC contexts not yet released
    BrushRecord white{{GdiObject::Kind::brush, true}, RGB(255, 255, 255)};
    BrushRecord black{{GdiObject::Kind::brush, true}, RGB(0, 0, 0)};
};

// Never destroyed: modules may free their objects while the process ends.
Gdi& gdi()
{
    // The object is allocated and never deleted, so it stays valid for calls made during process
    // exit.
    static Gdi* state = new Gdi;
    return *state;
}

// Read only through palette_device, and set by set_palette_screen.
bool g_palette_screen = false;

// The twenty static colours of a palette-based screen: ten at each end.
const PALETTEENTRY kStaticColours[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};

struct SystemColour {
    int index;
    COLORREF colour;
};

// The classic "Windows Standard" scheme.
// clang-format off
static const SystemColour kSystemColours[] = {
    {COLOR_WINDOW, RGB(255, 255, 255)},
    {COLOR_WINDOWTEXT, RGB(0, 0, 0)},
    {COLOR_HIGHLIGHT, RGB(10, 36, 106)},
    {COLOR_HIGHLIGHTTEXT, RGB(255, 255, 255)},
    {COLOR_BTNFACE, RGB(212, 208, 200)},
    {COLOR_GRAYTEXT, RGB(128, 128, 128)},
};
// clang-format on

DcRecord* dc_of(HDC dc) { return gdi().live.count(dc) ? reinterpret_cast<DcRecord*>(dc) : nullptr; }

// The palette queries answer only for a live device context: a null one
// names no device.
bool palette_device(HDC dc)
{
    std::lock_guard<std::recursive_mutex> guard(gdi().lock);
    // With a true-colour screen, every palette query reports no device, even for a live context.
    return g_palette_screen && dc_of(dc) != nullptr;
}

// Callers hold the lock. A deleted palette or brush is no longer in live, so its stale handle
// yields null rather than freed memory.
GdiObject* object_of(const void* handle)
{
    Gdi& g = gdi();
    if (handle == &g.white || handle == &g.black)
        return static_cast<GdiObject*>(const_cast<void*>(handle));
    return g.live.count(handle) ? static_cast<GdiObject*>(const_cast<void*>(handle)) : nullptr;
}

PaletteRecord* palette_of(HPALETTE palette)
{
    GdiObject* o = object_of(palette);
    return o && o->kind == GdiObject::Kind::palette ? static_cast<PaletteRecord*>(o) : nullptr;
}

BrushRecord* brush_of(HBRUSH brush)
{
    GdiObject* o = object_of(brush);
    return o && o->kind == GdiObject::Kind::brush ? static_cast<BrushRecord*>(o) : nullptr;
}

// Callers hold the lock. A new context starts with black text, a white background, no palette and
// an empty log.
HDC new_dc(HWND window, bool from_get_dc)
{
    auto* record = new DcRecord{window, from_get_dc, nullptr, RGB(0, 0, 0), RGB(255, 255, 255), {}};
    gdi().live.insert(record);
    return reinterpret_cast<HDC>(record);
}

void free_dc(DcRecord* record)
{
    // The window's log in window_logs is kept, so drawing stays readable after the context is
    // released.
    gdi().live.erase(record);
    delete record;
}

// Appends one drawing operation with the context's colours and palette.
void record(DcRecord& dc, win32::DrawOp op)
{
    // The colours and palette are copied at the moment of drawing, so a later SetTextColor or
    // SelectPalette does not change ops already recorded.
    op.text_colour = dc.text_colour;
    op.background = dc.background;
    op.palette = dc.palette;
    dc.ops.push_back(op);
    if (dc.window)
        gdi().window_logs[dc.window].push_back(op);
}

int record_rect(HDC dc, win32::DrawKind kind, const RECT* rect, HBRUSH brush)
{
    std::lock_guard<std::recursive_mutex> guard(gdi().lock);
    DcRecord* record_dc = dc_of(dc);
    const BrushRecord* b = brush_of(brush);
    // A focus rectangle needs no brush. Fill and frame need a live or stock brush; otherwise
    // nothing is recorded and 0 is returned.
    if (record_dc == nullptr || rect == nullptr || (kind != win32::DrawKind::focus && b == nullptr))
        return 0;
    win32::DrawOp op{};
    op.kind = kind;
    op.rect = *rect;
    // For a focus rectangle, whose brush is null, the recorded colour is 0.
    op.brush = b ? b->colour : 0;
    record(*record_dc, op);
    return 1;
}

}  // namespace

namespace win32 {

void set_palette_screen(bool on) { g_palette_screen = on; }

std::vector<PALETTEENTRY> palette_entries(HPALETTE palette)
{
    std::lock_guard<std::recursive_mutex> guard(gdi().lock);
    const PaletteRecord* record = palette_of(palette);
    return record ? record->entries : std::vector<PALETTEENTRY>();
}

HPALETTE selected_palette(HDC dc)
{
    std::lock_guard<std::recursive_mutex> guard(gdi().lock);
    const DcRecord* record = dc_of(dc);
    return record ? record->palette : nullptr;
}

std::vector<DrawOp> drawn(HDC dc)
{
    std::lock_guard<std::recursive_mutex> guard(gdi().lock);
    const DcRecord* record = dc_of(dc);
    return record ? record->ops : std::vector<DrawOp>();
}

std::vector<DrawOp> drawn_on(HWND window)
{
    std::lock_guard<std::recursive_mutex> guard(gdi().lock);
    auto it = gdi().window_logs.find(window);
    return it == gdi().window_logs.end() ? std::vector<DrawOp>() : it->second;
}

int live_window_dcs()
{
    std::lock_guard<std::recursive_mutex> guard(gdi().lock);
    return gdi().window_dcs;
}

void clear_drawing()
{
    std::lock_guard<std::recursive_mutex> guard(gdi().lock);
    // Only the per-window logs are cleared; each context keeps its own ops until it is freed.
    gdi().window_logs.clear();
}

}  // namespace win32

extern "C" {

// The reference context is ignored: the result has no window and its drawing goes only to its own
// log.
HDC WINAPI CreateCompatibleDC(HDC)
{
    std::lock_guard<std::recursive_mutex> guard(gdi().lock);
    return new_dc(nullptr, false);
}

BOOL WINAPI DeleteDC(HDC dc)
{
    std::lock_guard<std::recursive_mutex> guard(gdi().lock);
    DcRecord* record = dc_of(dc);
    // A context from GetDC must go back through ReleaseDC, which also keeps window_dcs in step.
    if (record == nullptr || record->from_get_dc)
        return FALSE;
    free_dc(record);
    return TRUE;
}

HDC WINAPI GetDC(HWND window)
{
    std::lock_guard<std::recursive_mutex> guard(gdi().lock);
    ++gdi().window_dcs;
    return new_dc(window, true);
}

int WINAPI ReleaseDC(HWND window, HDC dc)
{
    std::lock_guard<std::recursive_mutex> guard(gdi().lock);
    DcRecord* record = dc_of(dc);
    // The window must be the one given to GetDC; a mismatch leaves the context live and the
    // counter unchanged.
    if (record == nullptr || !record->from_get_dc || record->window != window)
        return 0;
    free_dc(record);
    --gdi().window_dcs;
    return 1;
}

int WINAPI GetDeviceCaps(HDC dc, int index)
{
    // Both RASTERCAPS and SIZEPALETTE answer 0 unless a test has made the screen palette-based.
    if (!palette_device(dc))
        return 0;
    if (index == RASTERCAPS)
        return RC_PALETTE;
    if (index == SIZEPALETTE)
        return 256;
    return 0;
}

UINT WINAPI GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* entries)
{
    if (!palette_device(dc) || entries == nullptr || start >= 256)
        return 0;
    // The count is clamped to the end of the 256 entries: start 250 with count 10 returns 6
    // entries.
    if (count > 256 - start)
        count = 256 - start;
    for (UINT i = 0; i < count; ++i) {
        const UINT index = start + i;
        // Indices 0 to 9 take static entries 0 to 9, and 246 to 255 take entries 10 to 19 (index
        // 250 gives entry 14). Everything in between reads as zero.
        if (index < 10)
            entries[i] = kStaticColours[index];
        else if (index >= 246)
            entries[i] = kStaticColours[index - 236];
        else
            entries[i] = PALETTEENTRY{0, 0, 0, 0};
    }
    return count;
}

DWORD WINAPI GetSysColor(int index)
{
    for (const SystemColour& c : kSystemColours)
        if (c.index == index)
            return c.colour;
    // An index missing from the scheme gives 0, which cannot be told apart from a true black.
    return 0;
}

HPALETTE WINAPI CreatePalette(const LOGPALETTE* palette)
{
    // An empty palette is refused, so every live palette has at least one entry.
    if (palette == nullptr || palette->palNumEntries == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> guard(gdi().lock);
    auto* record = new PaletteRecord{{GdiObject::Kind::palette, false}, {}};
    // The entries are copied; the caller's LOGPALETTE need not outlive the call.
    record->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    // The base pointer is stored and returned, so the handle equals the set key that object_of
    // looks up.
    gdi().live.insert(static_cast<GdiObject*>(record));
    return reinterpret_cast<HPALETTE>(static_cast<GdiObject*>(record));
}

HPALETTE WINAPI SelectPalette(HDC dc, HPALETTE palette, BOOL)
{
    std::lock_guard<std::recursive_mutex> guard(gdi().lock);
    DcRecord* record = dc_of(dc);
    // A null palette is accepted and deselects. Null is also returned when no palette was selected
    // before, so callers cannot use the result alone to detect failure.
    if (record == nullptr || (palette != nullptr && palette_of(palette) == nullptr))
        return nullptr;
    HPALETTE previous = record->palette;
    record->palette = palette;
    return previous;
}

UINT WINAPI RealizePalette(HDC dc)
{
    std::lock_guard<std::recursive_mutex> guard(gdi().lock);
    const DcRecord* record = dc_of(dc);
    const PaletteRecord* palette = record ? palette_of(record->palette) : nullptr;
    // Reports how many entries the selected palette has; 0 when none is selected or it has since
    // been deleted.
    return palette ? static_cast<UINT>(palette->entries.size()) : 0;
}

HBRUSH WINAPI CreateSolidBrush(COLORREF colour)
{
    std::lock_guard<std::recursive_mutex> guard(gdi().lock);
    auto* record = new BrushRecord{{GdiObject::Kind::brush, false}, colour};
    gdi().live.insert(static_cast<GdiObject*>(record));
    return reinterpret_cast<HBRUSH>(static_cast<GdiObject*>(record));
}

HGDIOBJ WINAPI GetStockObject(int which)
{
    // No lock is taken: the stock brushes sit at fixed addresses for the life of the process. Any
    // other stock index gives null.
    Gdi& g = gdi();
    if (which == WHITE_BRUSH)
        return static_cast<GdiObject*>(&g.white);
    if (which == BLACK_BRUSH)
        return static_cast<GdiObject*>(&g.black);
    return nullptr;
}

BOOL WINAPI DeleteObject(HGDIOBJ object)
{
    std::lock_guard<std::recursive_mutex> guard(gdi().lock);
    GdiObject* o = object_of(object);
    if (o == nullptr)
        return FALSE;
    if (o->stock)
        return TRUE;
    gdi().live.erase(o);
    // Each kind is deleted as its own record type so the right destructor runs; GdiObject itself
    // is not deleted directly.
    if (o->kind == GdiObject::Kind::palette)
        delete static_cast<PaletteRecord*>(o);
    else
        delete static_cast<BrushRecord*>(o);
    return TRUE;
}

COLORREF WINAPI SetTextColor(HDC dc, COLORREF colour)
{
    std::lock_guard<std::recursive_mutex> guard(gdi().lock);
    DcRecord* record = dc_of(dc);
    if (record == nullptr)
        return CLR_INVALID;
    const COLORREF previous = record->text_colour;
    record->text_colour = colour;
    return previous;
}

COLORREF WINAPI SetBkColor(HDC dc, COLORREF colour)
{
    std::lock_guard<std::recursive_mutex> guard(gdi().lock);
    DcRecord* record = dc_of(dc);
    if (record == nullptr)
        return CLR_INVALID;
    const COLORREF previous = record->background;
    record->background = colour;
    return previous;
}

BOOL WINAPI GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size)
{
    std::lock_guard<std::recursive_mutex> guard(gdi().lock);
    if (dc_of(dc) == nullptr || size == nullptr || count < 0 || (text == nullptr && count > 0))
        return FALSE;
    // Every character has the same fixed width and the line the same fixed height: five characters
    // measure five widths, whatever the text.
    size->cx = STAND_IN_FONT_WIDTH * count;
    size->cy = STAND_IN_FONT_HEIGHT;
    return TRUE;
}

BOOL WINAPI ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const int*)
{
    std::lock_guard<std::recursive_mutex> guard(gdi().lock);
    DcRecord* record_dc = dc_of(dc);
    if (record_dc == nullptr || (text == nullptr && count > 0))
        return FALSE;
    win32::DrawOp op{};
    op.kind = win32::DrawKind::text;
    // Without a rect, the op keeps the zeroed rectangle from its value initialisation.
    if (rect)
        op.rect = *rect;
    // Exactly count characters are taken, so the text need not be terminated. With null text and a
    // count of 0, the op holds an empty string.
    op.text.assign(text ? text : L"", count);
    op.x = x;
    op.y = y;
    op.options = options;
    record(*record_dc, op);
    return TRUE;
}

int WINAPI FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    return record_rect(dc, win32::DrawKind::fill, rect, brush);
}

int WINAPI FrameRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    return record_rect(dc, win32::DrawKind::frame, rect, brush);
}

// The null brush is allowed here only because record_rect skips the brush check for focus
// rectangles.
BOOL WINAPI DrawFocusRect(HDC dc, const RECT* rect) { return record_rect(dc, win32::DrawKind::focus, rect, nullptr); }

}  // extern "C"
