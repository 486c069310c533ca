// Converts page rows into the module's pixels, table-driven per source
// pixel size; only the pixels that reach the module are converted.
#include "colour_rules.h"
#include "raster.h"
#include "raster_output.h"

#include <algorithm>
#include <cstring>

// Colour system 1 is converted by loops compiled twice on x86: for any
// processor and for AVX2, chosen at run time.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define VELKO_ROW_LOOPS_AVX2 1
#endif

namespace {

// Output pixels are red, green, blue, 0 in memory order: little-endian
// words 0x00BBGGRR.
constexpr std::uint32_t kRgbMask = 0x00FFFFFFu;

// Each byte of a 1-bit row as eight output pixels, most significant bit
// first. The 1-bit page holds white as 0 like the 32-bit page, so a set
// bit is black once exchanged.
struct BitExpansion {
    std::uint32_t pixels[256][8];
    BitExpansion()
    {
        for (int byte = 0; byte < 256; ++byte)
            for (int bit = 0; bit < 8; ++bit)
                pixels[byte][bit] = black_white_exchanged((byte & (0x80 >> bit)) ? kRgbMask : 0u);
    }
};

const BitExpansion& bit_expansion()
{
    static const BitExpansion table;
    return table;
}

std::uint32_t pack(int red, int green, int blue)
{
    return std::uint32_t(red & 0xFF) | std::uint32_t(green & 0xFF) << 8 | std::uint32_t(blue & 0xFF) << 16;
}

// The loops below are free of calls, branches and early exits so that the
// compiler vectorises them; rows and bands are word-aligned.

// Without grey only pure black and pure white change; the fourth byte is
// cleared.
[[gnu::always_inline]] inline void exchange_loop(const std::uint32_t* __restrict source,
                                                 std::uint32_t* __restrict destination, int width)
{
    for (int pixel = 0; pixel < width; ++pixel)
        destination[pixel] = black_white_exchanged(source[pixel] & kRgbMask);
}

// With grey every pixel becomes its level in all three colours. Pixels are
// read as two 16-bit halves (red and green; blue and the fourth byte) so
// that the arithmetic runs on 16-bit lanes, eight pixels a vector.
[[gnu::always_inline]] inline void grey_loop(const std::uint16_t* __restrict source,
                                             std::uint16_t* __restrict destination, int width)
{
    for (int pixel = 0; pixel < width; ++pixel) {
        const std::uint16_t red_green = source[2 * pixel];
        const std::uint16_t blue = source[2 * pixel + 1] & 0xFF;
        const std::uint16_t level = exchanged_grey_level(red_green & 0xFF, red_green >> 8, blue);
        destination[2 * pixel] = static_cast<std::uint16_t>(level * 0x0101);  // red, green
        destination[2 * pixel + 1] = level;                                   // blue, 0
    }
}

void exchange_row(const std::uint32_t* source, std::uint32_t* destination, int width)
{
    exchange_loop(source, destination, width);
}

void grey_row(const std::uint16_t* source, std::uint16_t* destination, int width)
{
    grey_loop(source, destination, width);
}

#ifdef VELKO_ROW_LOOPS_AVX2
// The same loops for AVX2, on vectors twice as wide: the grey rule needs
// them to keep up with the memory.
[[gnu::target("avx2")]] void exchange_row_avx2(const std::uint32_t* source, std::uint32_t* destination, int width)
{
    exchange_loop(source, destination, width);
}

[[gnu::target("avx2")]] void grey_row_avx2(const std::uint16_t* source, std::uint16_t* destination, int width)
{
    grey_loop(source, destination, width);
}
#endif

// A row of colour system 1 (32-bit RGB), `width` pixels.
void convert_rgb(const Row_Conversion& source, const std::uint8_t* row, std::uint8_t* destination, int width)
{
    const auto* const words = reinterpret_cast<const std::uint32_t*>(row);
    const auto* const halves = reinterpret_cast<const std::uint16_t*>(row);
    auto* const pixels = reinterpret_cast<std::uint32_t*>(destination);
    auto* const pixel_halves = reinterpret_cast<std::uint16_t*>(destination);
#ifdef VELKO_ROW_LOOPS_AVX2
    if (source.avx2) {
        if (source.grey)
            grey_row_avx2(halves, pixel_halves, width);
        else
            exchange_row_avx2(words, pixels, width);
        return;
    }
#endif
    if (source.grey)
        grey_row(halves, pixel_halves, width);
    else
        exchange_row(words, pixels, width);
}

bool processor_has_avx2()
{
#ifdef VELKO_ROW_LOOPS_AVX2
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// Palette indexes through the output table, one word a pixel.
void convert_indexes(const std::uint8_t* __restrict indexes, const std::uint32_t* __restrict palette,
                     std::uint32_t* __restrict destination, int width)
{
    for (int pixel = 0; pixel < width; ++pixel)
        destination[pixel] = palette[indexes[pixel]];
}

// Eight pixels a source byte, then the pixels of a last, partly used byte.
void convert_bits(const std::uint8_t* __restrict bits, std::uint32_t* __restrict destination, int width)
{
    const BitExpansion& table = bit_expansion();
    const int whole_bytes = width / 8;
    for (int byte = 0; byte < whole_bytes; ++byte)
        std::memcpy(destination + 8 * byte, table.pixels[bits[byte]], sizeof table.pixels[0]);
    const int rest = width % 8;
    for (int bit = 0; bit < rest; ++bit)
        destination[8 * whole_bytes + bit] = table.pixels[bits[whole_bytes]][bit];
}

// How many pixels to convert: those asked for, never past the row.
int pixels_to_convert(int width, std::size_t row_pixels)
{
    return static_cast<int>(std::min<std::size_t>(std::size_t(std::max(width, 0)), row_pixels));
}

}  // namespace

Row_Conversion::Row_Conversion(Atil::RowReader& row_reader, int source_bits, int grey_output)
    : reader(row_reader), bits(source_bits), grey(grey_output), avx2(processor_has_avx2())
{
    for (int index = 0; index < 256; ++index)
        palette[index] =
            pack(palette_output_table[index][0], palette_output_table[index][1], palette_output_table[index][2]);
}

void swap_black_white(std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue)
{
    const std::uint32_t exchanged =
        black_white_exchanged(std::uint32_t(red) | std::uint32_t(green) << 8 | std::uint32_t(blue) << 16);
    red = static_cast<std::uint8_t>(exchanged);
    green = static_cast<std::uint8_t>(exchanged >> 8);
    blue = static_cast<std::uint8_t>(exchanged >> 16);
}

bool raster_fetch_scanline(Row_Conversion& source, std::uint8_t* destination, int width)
{
    // The row is converted where it lies in the page image.
    const std::uint8_t* row = source.reader.nextRow();
    if (!row)
        return false;
    const std::size_t row_bytes = source.reader.rowBytes();
    auto* const pixels = reinterpret_cast<std::uint32_t*>(destination);
    switch (source.bits) {
    case 24:
        convert_rgb(source, row, destination, pixels_to_convert(width, row_bytes / 4));
        break;
    case 8:
        convert_indexes(row, source.palette, pixels, pixels_to_convert(width, row_bytes));
        break;
    default:
        convert_bits(row, pixels, pixels_to_convert(width, row_bytes * 8));
        break;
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
