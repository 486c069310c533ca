// Device contexts and logical palettes, enough for code that prepares a
// palette and hands a memory device context to a colour picker. The screen
// is a true-colour one with no system palette, unless a test makes it
// palette-based.
#include <windows.h>

#include "win32_host.h"

#include <vector>

namespace {

struct PaletteRecord {
  std::vector<PALETTEENTRY> entries;
};

struct DcRecord {
  HPALETTE palette;
};

bool g_palette_screen = false;

// The twenty static colours of a palette-based screen: ten at each end.
const PALETTEENTRY kStaticColours[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};

}  // namespace

namespace win32 {

void set_palette_screen(bool on) { g_palette_screen = on; }

std::vector<PALETTEENTRY> palette_entries(HPALETTE palette) {
  if (palette == nullptr) return {};
  return reinterpret_cast<PaletteRecord*>(palette)->entries;
}

HPALETTE selected_palette(HDC dc) {
  return dc ? reinterpret_cast<DcRecord*>(dc)->palette : nullptr;
}

}  // namespace win32

extern "C" {

HDC WINAPI CreateCompatibleDC(HDC) { return reinterpret_cast<HDC>(new DcRecord{nullptr}); }

BOOL WINAPI DeleteDC(HDC dc) {
  if (dc == nullptr) return FALSE;
  delete reinterpret_cast<DcRecord*>(dc);
  return TRUE;
}

int WINAPI GetDeviceCaps(HDC, int index) {
  if (!g_palette_screen) return 0;
  if (index == RASTERCAPS) return RC_PALETTE;
  if (index == SIZEPALETTE) return 256;
  return 0;
}

UINT WINAPI GetSystemPaletteEntries(HDC, UINT start, UINT count, PALETTEENTRY* entries) {
  if (!g_palette_screen || entries == nullptr || start >= 256) return 0;
  if (count > 256 - start) count = 256 - start;
  for (UINT i = 0; i < count; ++i) {
    const UINT index = start + i;
    if (index < 10)
      entries[i] = kStaticColours[index];
    else if (index >= 246)
      entries[i] = kStaticColours[index - 236];
    else
      entries[i] = PALETTEENTRY{0, 0, 0, 0};
  }
  return count;
}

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
