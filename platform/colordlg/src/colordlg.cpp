// color.dll: the colour picker. It records how it was opened and answers
// with the palette index the script chose; without an answer it is
// cancelled.
#include "colordlg.h"

#include <mfc_script.h>
#include <safeio.h>
#include <win32_host.h>

#include <climits>
#include <cstdint>
#include <cwchar>
#include <vector>
#include <string>

#define COLORDLG_EXPORT extern "C" __attribute__((visibility("default")))

COLORDLG_EXPORT int InitColorDLL(void)
{
    mfc::record_event("color: init");
    return 1;
}

namespace {

// The palette selected into the picker's device context, by a few telling
// entries: the static colours' edges, the cube's ends and the grey ramp.
std::string describe_palette(CDC* dc)
{
    HPALETTE palette = dc ? win32::selected_palette(dc->GetSafeHdc()) : nullptr;
    if (!palette)
        return ", no palette";
    std::vector<PALETTEENTRY> e = win32::palette_entries(palette);
    std::string text = ", palette " + std::to_string(reinterpret_cast<std::uintptr_t>(palette) % 1000003) + " of " +
                       std::to_string(e.size());
    for (std::size_t i : {9u, 10u, 225u, 226u, 227u, 245u, 246u}) {
        if (i < e.size())
            text += " e" + std::to_string(i) + "=" + std::to_string(e[i].peRed) + "," + std::to_string(e[i].peGreen) +
                    "," + std::to_string(e[i].peBlue);
    }
    return text;
}

}

COLORDLG_EXPORT int DoColorDialog(CDC* dc, int current, int entries, int reserved1, int reserved2)
{
    mfc::record_event("color: start " + std::to_string(current) + " of " + std::to_string(entries) + ", " +
                      std::to_string(reserved1) + ", " + std::to_string(reserved2) +
                      (dc && dc->GetSafeHdc() ? ", device context" : ", no device context") + describe_palette(dc));
    std::wstring answer;
    if (!mfc::take_answer("color", answer))
        return 0;
    // The script's reader took only a number here.
    std::string digits;
    for (wchar_t c : answer)
        digits += c > 0 && c < 0x80 ? static_cast<char>(c) : '?';
    long long value = 0;
    return safeio::parse_integer(digits, INT_MIN, INT_MAX, value) == safeio::Number::ok ? static_cast<int>(value) : 0;
}
