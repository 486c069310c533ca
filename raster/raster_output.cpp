// Converts page rows into the module's pixels, table-driven per source
// pixel size; only the pixels that reach the module are converted.
#include "raster.h"
#include "raster_output.h"

#include <algorithm>
#include <cstring>

namespace {

// Each byte of a 1-bit row as eight output pixels: a set bit is black, a
// clear bit white.
struct BitExpansion {
    std::uint32_t pixels[256][8];
    BitExpansion()
    {
        for (int byte = 0; byte < 256; ++byte)
            for (int bit = 0; bit < 8; ++bit)
                pixels[byte][bit] = (byte & (0x80 >> bit)) ? 0u : 0x00FFFFFFu;
    }
};

const BitExpansion& bit_expansion()
{
    static const BitExpansion table;
    return table;
}

// Red, green and blue of a pixel read as a little-endian word.
constexpr std::uint32_t kRgbMask = 0x00FFFFFFu;

std::uint32_t pack(int red, int green, int blue)
{
    return std::uint32_t(red & 0xFF) | std::uint32_t(green & 0xFF) << 8 | std::uint32_t(blue & 0xFF) << 16;
}

// Kept free of calls and early exits, on whole words, so that the compiler
// vectorises it.
void convert_rgb_grey(const std::uint8_t* __restrict source, std::uint8_t* __restrict destination, int width)
{
    for (int x = 0; x < width; ++x) {
        std::uint32_t p;
        std::memcpy(&p, source + 4 * x, 4);
        p &= kRgbMask;
        p = p == kRgbMask ? 0u : p == 0 ? kRgbMask : p;
        const std::uint32_t r = p & 0xFF, g = (p >> 8) & 0xFF, b = p >> 16;
        // (30 r + 59 g + 11 b) / 100 for sums up to 25500, without a division.
        const std::uint32_t level = ((30 * r + 59 * g + 11 * b) * 5243u) >> 19;
        const bool mix = !(r == g && g == b);
        const std::uint32_t out = mix ? level * 0x010101u : p;
        std::memcpy(destination + 4 * x, &out, 4);
    }
}

// Without grey only pure black and pure white change: whole pixels as
// words, the fourth byte cleared.
void convert_rgb(const std::uint8_t* __restrict source, std::uint8_t* __restrict destination, int width)
{
    for (int x = 0; x < width; ++x) {
        std::uint32_t p;
        std::memcpy(&p, source + 4 * x, 4);
        const std::uint32_t rgb = p & kRgbMask;
        const std::uint32_t out = rgb == kRgbMask ? 0u : rgb == 0 ? kRgbMask : rgb;
        std::memcpy(destination + 4 * x, &out, 4);
    }
}

}  // namespace

void swap_black_white(std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue)
{
    if (red == 0xFF && green == 0xFF && blue == 0xFF)
        red = green = blue = 0;
    else if (red == 0 && green == 0 && blue == 0)
        red = green = blue = 0xFF;
}

Row_Conversion::Row_Conversion(Atil::RowReader& row_reader, int source_bits, int grey_output)
    : reader(row_reader), bits(source_bits), grey(grey_output)
{
    for (int i = 0; i < 256; ++i)
        palette[i] = pack(palette_output_table[i][0], palette_output_table[i][1], palette_output_table[i][2]);
}

bool raster_fetch_scanline(Row_Conversion& source, std::uint8_t* destination, int width)
{
    // The row is converted where it lies in the page image.
    const std::uint8_t* in = source.reader.nextRow();
    if (!in)
        return false;
    // Never past the row that was read.
    const std::size_t bytes = source.reader.rowBytes();
    switch (source.bits) {
    case 24: {
        const int n = static_cast<int>(std::min<std::size_t>(std::size_t(std::max(width, 0)), bytes / 4));
        if (source.grey)
            convert_rgb_grey(in, destination, n);
        else
            convert_rgb(in, destination, n);
        break;
    }
    case 8: {
        const int n = static_cast<int>(std::min<std::size_t>(std::size_t(std::max(width, 0)), bytes));
        const std::uint32_t* palette = source.palette;
        // Four indexes a word, four pixels a store.
        int x = 0;
        for (; x + 4 <= n; x += 4) {
            std::uint32_t indexes;
            std::memcpy(&indexes, in + x, 4);
            const std::uint32_t four[4] = {palette[indexes & 0xFF], palette[(indexes >> 8) & 0xFF],
                                           palette[(indexes >> 16) & 0xFF], palette[indexes >> 24]};
            std::memcpy(destination + 4 * x, four, 16);
        }
        for (; x < n; ++x)
            std::memcpy(destination + 4 * x, &palette[in[x]], 4);
        break;
    }
    default: {
        const int n = static_cast<int>(std::min<std::size_t>(std::size_t(std::max(width, 0)), bytes * 8));
        const BitExpansion& table = bit_expansion();
        const int whole = n / 8;
        for (int i = 0; i < whole; ++i)
            std::memcpy(destination + 32 * i, table.pixels[in[i]], 32);
        if (n % 8)
            std::memcpy(destination + 32 * whole, table.pixels[in[whole]], 4 * (n % 8));
        break;
    }
    }
    return true;
}

void GetModuleErrorText(int result, std::wstring& text)
{
    static const struct {
        int result;
        const wchar_t* text;
    } kTexts[] = {
        {-2, L"API Call Procedure Violation"},
        {-4, L"Failed to write to memory."},
        {-5, L"Incorrect handle used."},
        {-10, L"An error has occurred. The cause cannot be identified."},
        {-15, L"Spooler Error"},
    };
    text = L"Other Error";
    for (const auto& row : kTexts)
        if (row.result == result)
            text = row.text;
}
