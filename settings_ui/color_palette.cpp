// The palette the colour lists and the colour picker draw with on a
// palette-based screen: the system palette's static colours at both ends,
// a 6 x 6 x 6 colour cube from entry 10 and a grey ramp after it. Built
// once per process.
#include "color_palette.h"
#include "shared_values.h"

#include <ht_palette.h>

#include <cstring>
#include <vector>

namespace {

// The palette lives as long as the module: it goes when the module is
// unloaded, never while a dialog may still use it.
struct PaletteOwner {
    ~PaletteOwner()
    {
        delete g_pColorPalette;
        g_pColorPalette = nullptr;
    }
} g_palette_owner;

}

void BuildColorPalette()
{
    std::vector<unsigned char> storage(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY), 0);
    auto* logical = reinterpret_cast<LOGPALETTE*>(storage.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = 256;

    // Only a palette-based screen has a system palette to read.
    HDC memory = CreateCompatibleDC(nullptr);
    const UINT read = memory ? GetSystemPaletteEntries(memory, 0, 256, logical->palPalEntry) : 0;
    if (memory)
        DeleteDC(memory);
    if (read != 256)
        return;

    HT_Palette host;
    HT_Color_Cube cube(6, 6, 6, 1.0f, 0);
    cube.set_first_index(10);
    host.install(cube);
    for (int i = 0; i < 20; ++i) {
        const auto grey = static_cast<std::uint8_t>(i * 255 / 19);
        host.set_entry(226 + i, HT_RGBA{grey, grey, grey, 255});
    }
    for (int i = 10; i <= 245; ++i) {
        const HT_RGBA& c = host.entry(i);
        logical->palPalEntry[i] = PALETTEENTRY{c.r, c.g, c.b, PC_NOCOLLAPSE};
    }

    if (!g_pColorPalette) {
        auto* palette = new CPalette;
        palette->Attach(CreatePalette(logical));
        g_pColorPalette = palette;
    }
}
