// Run writing speed of the imaging library: runs of one value laid side by
// side along the rows of an A0 page at 600 dpi, in each pixel size and at
// lengths from a few pixels to most of a row, through putRun. Against them,
// memset and memcpy of the same byte ranges (from the row start of every
// run to its end). Each length is written twice: into a few rows the cache
// holds, where the stores set the pace, and across hundreds of megabytes of
// rows, where the memory does. The runs start one pixel apart from the end
// of the last one, so they meet every alignment. The machine may be shared:
// each figure is the fastest of several passes, the yardsticks timed
// between the writer's passes.
#include <atil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 19866;  // A0 portrait at 600 dpi
constexpr int kHeight = 28087;
constexpr int kPasses = 7;
// Bytes each pass writes, about, in at most kPassRuns runs.
constexpr double kPassBytes = 256e6;
constexpr double kPassRuns = 4e6;
// Bytes of rows the runs spread over where the memory sets the pace.
constexpr double kMemoryBytes = 512e6;

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Run {
    int y, x, count;
};

// Runs of `length` pixels with a gap of one pixel, row after row over
// `rows` rows from the top, repeated until a pass is full.
std::vector<Run> runs_of(int length, int rows, int bits)
{
    std::vector<Run> runs;
    const double run_bytes = bits == 1 ? std::max(1.0, length / 8.0) : length * (bits / 8.0);
    const auto wanted = static_cast<std::size_t>(std::min(kPassRuns, kPassBytes / run_bytes));
    for (int y = 0; runs.size() < wanted; y = (y + 1) % rows)
        for (int x = y % 8; x + length <= kWidth && runs.size() < wanted; x += length + 1)
            runs.push_back({y, x, length});
    return runs;
}

// Byte range of a run in its row.
struct Span {
    std::uint8_t* at;
    std::size_t bytes;
};

Span span_of(Atil::Image& image, const Run& run)
{
    const int bits = image.bitsPerPixel();
    std::uint8_t* row = image.writableRow(run.y);
    if (bits == 1)
        return {row + run.x / 8, std::size_t((run.x + run.count + 7) / 8 - run.x / 8)};
    const std::size_t size = std::size_t(bits / 8);
    return {row + std::size_t(run.x) * size, std::size_t(run.count) * size};
}

struct Figures {
    double run, set, copy;  // seconds of the fastest pass
    double bytes;           // written by a pass
};

Figures measure(Atil::Image& image, Atil::ImageContext& context, const std::vector<Run>& runs)
{
    std::vector<Span> spans;
    spans.reserve(runs.size());
    double bytes = 0;
    for (const Run& run : runs) {
        spans.push_back(span_of(image, run));
        bytes += double(spans.back().bytes);
    }
    std::vector<std::uint8_t> source(std::size_t(kWidth) * 4, 0x5A);
    const std::uint32_t value = 0x00336699u;
    Figures figures{1e9, 1e9, 1e9, bytes};
    for (int pass = 0; pass < kPasses; ++pass) {
        auto start = std::chrono::steady_clock::now();
        for (const Run& run : runs)
            context.putRun(run.y, run.x, run.count, value);
        figures.run = std::min(figures.run, seconds_since(start));

        start = std::chrono::steady_clock::now();
        for (const Span& span : spans)
            std::memset(span.at, 0x66, span.bytes);
        figures.set = std::min(figures.set, seconds_since(start));

        start = std::chrono::steady_clock::now();
        for (const Span& span : spans)
            std::memcpy(span.at, source.data(), span.bytes);
        figures.copy = std::min(figures.copy, seconds_since(start));
    }
    return figures;
}

}  // namespace

int main(int argc, char** argv)
{
    // Optional arguments: the pixel sizes to measure (1, 8, 32).
    std::vector<int> depths;
    for (int arg = 1; arg < argc; ++arg)
        depths.push_back(std::atoi(argv[arg]));
    if (depths.empty())
        depths = {32, 8, 1};
    static const int kLengths[] = {8, 31, 64, 1000, 10000};

    std::printf("%-6s %-7s %6s %9s %9s %9s %9s %7s\n", "bits", "rows", "length", "Mrun/s", "run GB/s", "memset",
                "memcpy", "/memset");
    for (int bits : depths) {
        Atil::DataModel model(3, bits == 1 ? 0 : bits == 8 ? 1 : 3, bits);
        Atil::ImagePixel fill(bits);
        fill.setZero();
        Atil::Image image(Atil::Size(kWidth, kHeight), &model, fill, Atil::Image::tile_size_value);
        std::unique_ptr<Atil::ImageContext> context(
            image.createContext(Atil::Image::context_access, Atil::Image::context_mode));
        if (!context) {
            std::fprintf(stderr, "run_bench: no %d-bit image\n", bits);
            return 1;
        }
        // Two rows of an A0 page stay in the second-level cache.
        const int memory_rows = static_cast<int>(std::min<double>(kHeight, kMemoryBytes / double(image.rowBytes())));
        for (int rows : {2, memory_rows}) {
            for (int length : kLengths) {
                const std::vector<Run> runs = runs_of(length, rows, bits);
                const Figures f = measure(image, *context, runs);
                std::printf("%-6d %-7d %6d %9.1f %9.2f %9.2f %9.2f %7.2f\n", bits, rows, length,
                            double(runs.size()) / f.run / 1e6, f.bytes / f.run / 1e9, f.bytes / f.set / 1e9,
                            f.bytes / f.copy / 1e9, f.set / f.run);
            }
        }
        image.clear();
    }
    return 0;
}
