// Band conversion speed: raster_fetch_scanline of an A0-wide page at 600 dpi
// into 64-row bands, as the job output converts it, in each source pixel
// size; against it, memcpy of the same rows of a 32-bit page into the same
// bands (the bytes the conversion writes), measured in the same run. The
// pages are larger than the caches.
#include <raster_output.h>

#include <atil.h>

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
constexpr int kPasses = 4;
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
};

static const SourceKind kKinds[] = {
    {"colour system 0 (8-bit palette)", 8, 8, 1, 0},
    {"colour system 1 (32-bit RGB)", 24, 32, 3, 0},
    {"colour system 1, grey output", 24, 32, 3, 1},
    {"colour system 2 (1-bit)", 1, 1, 0, 0},
};

// A page of the kind, every row written with varied bytes.
std::unique_ptr<Atil::Image> page_of(int data_type, int bits)
{
    Atil::DataModel model(data_type, bits, bits);
    Atil::ImagePixel fill(bits);
    fill.setZero();
    auto image = std::make_unique<Atil::Image>(Atil::Size(kWidth, kRows), &model, fill, Atil::Image::tile_size_value);
    for (int y = 0; y < kRows; ++y) {
        std::uint8_t* row = image->writableRow(y);
        for (std::size_t i = 0; i < image->rowBytes(); ++i)
            row[i] = static_cast<std::uint8_t>(i * 37 + std::size_t(y) * 11 + (i >> 7));
    }
    return image;
}

}  // namespace

int main()
{
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            palette_output_table[i][c] = (i * (c + 3)) & 0xFF;
    std::vector<std::uint8_t> band(std::size_t(kWidth) * 4 * kBandRows);
    const std::size_t band_row = std::size_t(kWidth) * 4;

    // The yardstick: the rows of a 32-bit page copied into the bands.
    const std::unique_ptr<Atil::Image> rgb = page_of(3, 32);
    double copy = 0;
    for (int pass = 0; pass < kPasses; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        for (int y = 0; y < kRows; ++y)
            std::memcpy(band.data() + std::size_t(y % kBandRows) * band_row, rgb->rowIfAllocated(y), band_row);
        copy += seconds_since(start);
    }
    const double pixels = double(kWidth) * kRows * kPasses;
    std::printf("%-34s %8.1f Mpixel/s\n", "memcpy of 32-bit page rows", pixels / copy / 1e6);

    for (const SourceKind& kind : kKinds) {
        const std::unique_ptr<Atil::Image> image = page_of(kind.data_type, kind.model_bits);
        double convert = 0;
        for (int pass = 0; pass < kPasses; ++pass) {
            Atil::RowReader reader(*image);
            Row_Conversion conversion(reader, kind.bits, kind.grey);
            const auto start = std::chrono::steady_clock::now();
            for (int y = 0;
                 raster_fetch_scanline(conversion, band.data() + std::size_t(y % kBandRows) * band_row, kWidth); ++y) {
            }
            convert += seconds_since(start);
        }
        std::printf("%-34s %8.1f Mpixel/s   %5.2f x the speed of memcpy\n", kind.name, pixels / convert / 1e6,
                    copy / convert);
    }
    return 0;
}
