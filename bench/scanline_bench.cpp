// Band conversion speed: raster_fetch_scanline of an A0-wide page at 600 dpi
// into 64-row bands, as the job output converts it, in each source pixel
// size with grey output off and on; against it, memcpy of the same rows of
// a 32-bit page into the same bands (the bytes the conversion writes). The
// pages are larger than the caches. The machine may be shared: each figure
// is the fastest of several passes, and the copy is timed between the
// conversion's passes so that both see the same load. Where the processor
// has AVX2, colour system 1 is also measured with the loops for any
// processor.
#include <raster_output.h>

#include <atil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// The palette table the conversion of 8-bit rows reads (the device's own
// lives in the plug-in module).
int palette_output_table[256][3];

namespace {

constexpr int kWidth = 19866;  // A0 portrait at 600 dpi
constexpr int kRows = 640;
constexpr int kPasses = 8;
constexpr int kBandRows = 64;

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct SourceKind {
    const char* name;
    int bits;        // raster_fetch_scanline's source size
    int model_bits;  // the image's pixel size
    int data_type;
    int grey;
    bool avx2;  // the loops for AVX2, where the processor has them
};

// clang-format off
static const SourceKind kKinds[] = {
    // name                                   bits model type grey  avx2
    {"colour system 0 (8-bit palette)",        8,   8,    1,   0,    true},
    {"colour system 0, grey output",           8,   8,    1,   1,    true},
    {"colour system 1 (32-bit RGB)",           24,  32,   3,   0,    true},
    {"colour system 1, grey output",           24,  32,   3,   1,    true},
    {"colour system 1, any processor",         24,  32,   3,   0,    false},
    {"colour system 1, grey, any processor",   24,  32,   3,   1,    false},
    {"colour system 2 (1-bit)",                1,   1,    0,   0,    true},
    {"colour system 2, grey output",           1,   1,    0,   1,    true},
};
// clang-format on

// A page of the kind, every row written with varied bytes.
std::unique_ptr<Atil::Image> page_of(int data_type, int bits)
{
    Atil::DataModel model(data_type, bits, bits);
    Atil::ImagePixel fill(bits);
    fill.setZero();
    auto image = std::make_unique<Atil::Image>(Atil::Size(kWidth, kRows), &model, fill, Atil::Image::tile_size_value);
    for (int row = 0; row < kRows; ++row) {
        std::uint8_t* bytes = image->writableRow(row);
        for (std::size_t byte = 0; byte < image->rowBytes(); ++byte)
            bytes[byte] = static_cast<std::uint8_t>(byte * 37 + std::size_t(row) * 11 + (byte >> 7));
    }
    return image;
}

}  // namespace

int main()
{
    for (int index = 0; index < 256; ++index)
        for (int colour = 0; colour < 3; ++colour)
            palette_output_table[index][colour] = (index * (colour + 3)) & 0xFF;
    std::vector<std::uint8_t> band(std::size_t(kWidth) * 4 * kBandRows);
    const std::size_t band_row = std::size_t(kWidth) * 4;
    const double pixels = double(kWidth) * kRows;

    // The yardstick: the rows of a 32-bit page copied into the bands.
    const std::unique_ptr<Atil::Image> rgb = page_of(3, 32);
    auto copy_pass = [&] {
        const auto start = std::chrono::steady_clock::now();
        for (int row = 0; row < kRows; ++row)
            std::memcpy(band.data() + std::size_t(row % kBandRows) * band_row, rgb->rowIfAllocated(row), band_row);
        return seconds_since(start);
    };

    bool has_avx2 = false;
    for (const SourceKind& kind : kKinds) {
        const std::unique_ptr<Atil::Image> image = page_of(kind.data_type, kind.model_bits);
        double copy = 1e9, convert = 1e9;
        for (int pass = 0; pass < kPasses; ++pass) {
            copy = std::min(copy, copy_pass());
            Atil::RowReader reader(*image);
            Row_Conversion conversion(reader, kind.bits, kind.grey);
            has_avx2 = conversion.avx2;
            conversion.avx2 = conversion.avx2 && kind.avx2;
            const auto start = std::chrono::steady_clock::now();
            for (int row = 0;
                 raster_fetch_scanline(conversion, band.data() + std::size_t(row % kBandRows) * band_row, kWidth);
                 ++row) {
            }
            convert = std::min(convert, seconds_since(start));
        }
        if (!kind.avx2 && !has_avx2)
            continue;  // the same loops as the row above
        std::printf("%-38s %8.1f Mpixel/s   memcpy %8.1f Mpixel/s   %5.2f x the speed of memcpy\n", kind.name,
                    pixels / convert / 1e6, pixels / copy / 1e6, copy / convert);
    }
    std::printf("loops for AVX2: %s\n", has_avx2 ? "yes" : "no (the processor lacks it)");
    return 0;
}
