// Row conversion speed: raster_fetch_scanline on an A0-wide row at 600 dpi
// in each source pixel size, in pixels per second and as a ratio to a
// memcpy of the same output bytes measured in the same run.
#include <raster_output.h>

#include <atil.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

// The palette table the conversion of 8-bit rows reads (the device's own
// lives in the plug-in module).
int palette_output_table[256][3];

namespace {

constexpr int kWidth = 19866;  // A0 portrait at 600 dpi
constexpr int kRows = 256;
constexpr int kPasses = 8;

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct SourceKind {
    const char* name;
    int bits;        // raster_fetch_scanline's source size
    int model_bits;  // the image's pixel size
    int data_type;
};

static const SourceKind kKinds[] = {
    {"colour system 0 (8-bit palette)", 8, 8, 1},
    {"colour system 1 (32-bit RGB)", 24, 32, 3},
    {"colour system 2 (1-bit)", 1, 1, 0},
};

}  // namespace

int main()
{
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            palette_output_table[i][c] = (i * (c + 3)) & 0xFF;
    std::vector<std::uint8_t> out(std::size_t(kWidth) * 4);
    std::vector<std::uint8_t> source(std::size_t(kWidth) * 4);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<std::uint8_t>(i * 37 + 11);

    for (const SourceKind& kind : kKinds) {
        Atil::DataModel model(kind.data_type, kind.model_bits, kind.model_bits);
        Atil::ImagePixel fill(kind.model_bits);
        fill.setZero();
        Atil::Image image(Atil::Size(kWidth, kRows), &model, fill, 64);
        for (int y = 0; y < kRows; ++y)
            std::memcpy(image.writableRow(y), source.data(), image.rowBytes());

        double convert = 0;
        for (int pass = 0; pass < kPasses; ++pass) {
            Atil::RowReader reader(image);
            Row_Conversion conversion(reader, kind.bits, 0);
            const auto start = std::chrono::steady_clock::now();
            while (raster_fetch_scanline(conversion, out.data(), kWidth)) {
            }
            convert += seconds_since(start);
        }

        // The same output bytes copied from a row of the same size.
        std::vector<std::uint8_t> row(out.size());
        const auto start = std::chrono::steady_clock::now();
        for (int pass = 0; pass < kPasses; ++pass)
            for (int y = 0; y < kRows; ++y) {
                row[std::size_t(y) % row.size()] ^= 1;
                std::memcpy(out.data(), row.data(), out.size());
            }
        const double copy = seconds_since(start);

        const double pixels = double(kWidth) * kRows * kPasses;
        std::printf("%-34s %8.1f Mpixel/s   %5.2f x the time of memcpy\n", kind.name, pixels / convert / 1e6,
                    convert / copy);
    }
    return 0;
}
