// Device contexts and logical palettes, enough for code that prepares a
// palette and hands a memory device context to a colour picker. The screen
// here is a true-colour one, so it has no system palette to read.
#include <windows.h>

#include <vector>

namespace {

struct PaletteRecord {
  std::vector<PALETTEENTRY> entries;
};

struct DcRecord {
  HPALETTE palette;
};

}  // namespace

extern "C" {

HDC WINAPI CreateCompatibleDC(HDC) { return reinterpret_cast<HDC>(new DcRecord{nullptr}); }

BOOL WINAPI DeleteDC(HDC dc) {
  if (dc == nullptr) return FALSE;
  delete reinterpret_cast<DcRecord*>(dc);
  return TRUE;
}

int WINAPI GetDeviceCaps(HDC, int) { return 0; }

UINT WINAPI GetSystemPaletteEntries(HDC, UINT, UINT, PALETTEENTRY*) { return 0; }

HPALETTE WINAPI CreatePalette(const LOGPALETTE* palette) {
  if (palette == nullptr || palette->palNumEntries == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* record = new PaletteRecord;
  record->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
  return reinterpret_cast<HPALETTE>(record);
}

HPALETTE WINAPI SelectPalette(HDC dc, HPALETTE palette, BOOL) {
  if (dc == nullptr) return nullptr;
  auto* record = reinterpret_cast<DcRecord*>(dc);
  HPALETTE previous = record->palette;
  record->palette = palette;
  return previous;
}

UINT WINAPI RealizePalette(HDC dc) {
  if (dc == nullptr) return 0;
  const auto* palette = reinterpret_cast<PaletteRecord*>(reinterpret_cast<DcRecord*>(dc)->palette);
  return palette ? static_cast<UINT>(palette->entries.size()) : 0;
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
  if (object == nullptr) return FALSE;
  delete static_cast<PaletteRecord*>(object);
  return TRUE;
}

}  // extern "C"
