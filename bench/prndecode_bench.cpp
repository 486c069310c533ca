// prndecode_bench [WIDTH ROWS]: writes the streams of two pages of WIDTH x
// ROWS pixels (default 20000 x 20000, a 1.2 GB picture) to a temporary
// file, one of 256 greys (a plot's few colours: the PNG takes a palette)
// and one of many colours (an RGB PNG), decodes each and writes its PNG,
// and prints the time, the PNG's size and the peak memory of the process.
// The decoder holds one band at a time, so the peak stays near the size of
// a band whatever the page.
#include <prndecode.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void put_u32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_block(std::FILE* f, const char* tag, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> header(tag, tag + 4);
    put_u32(header, static_cast<uint32_t>(payload.size()));
    std::fwrite(header.data(), 1, header.size(), f);
    std::fwrite(payload.data(), 1, payload.size(), f);
}

// A row of runs whose colour follows the row, so that the picture is not
// one colour: 256 greys, or colours spread over all three channels.
void put_row(std::vector<uint8_t>& out, uint32_t width, uint32_t y, bool many)
{
    for (uint32_t x = 0; x < width;) {
        const uint32_t n = width - x >= 129 ? 129 : width - x;
        const uint32_t step = x / 129 + y;
        const uint8_t grey = static_cast<uint8_t>(step & 0xFF);
        const uint8_t green = many ? static_cast<uint8_t>(step >> 8) : grey;
        const uint8_t blue = many ? static_cast<uint8_t>(step * 7) : grey;
        if (n >= 2)
            out.insert(out.end(), {static_cast<uint8_t>(n + 126), grey, green, blue});
        else
            out.insert(out.end(), {0, grey, green, blue});
        x += n;
    }
}

bool write_stream(const std::string& path, uint32_t width, uint32_t rows, bool many)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::vector<uint8_t> job = {1, 0, 1, 0, 5, 0};  // format 1, Job_Settings and Module_Paths without fields
    put_block(f, "XJOB", job);
    put_block(f, "XPAG", {6, 0});
    uint32_t bands = 0;
    for (uint32_t top = 0; top < rows; top += 64, ++bands) {
        const uint32_t n = rows - top < 64 ? rows - top : 64;
        std::vector<uint8_t> band;
        put_u32(band, top);
        put_u32(band, n);
        put_u32(band, width);
        for (uint32_t y = top; y < top + n; ++y)
            put_row(band, width, y, many);
        put_block(f, "XBND", band);
    }
    std::vector<uint8_t> trailer;
    put_u32(trailer, 0);
    put_u32(trailer, rows);
    put_u32(trailer, bands);
    put_block(f, "XEOP", trailer);
    std::vector<uint8_t> end;
    put_u32(end, 1);
    put_block(f, "XEOJ", end);
    return std::fclose(f) == 0;
}

long peak_kb()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv)
{
    const uint32_t width = argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 20000;
    const uint32_t rows = argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 20000;
    char folder[] = "/tmp/prndecode_bench_XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string prn = std::string(folder) + "/page.prn", png = std::string(folder) + "/page.png";
    int rc = 0;
    for (const bool many : {false, true}) {
        if (!write_stream(prn, width, rows, many)) {
            rc = 1;
            break;
        }
        const long before = peak_kb();
        const auto start = std::chrono::steady_clock::now();
        std::vector<prndecode::Job> jobs;
        prndecode::DecodeError error;
        std::string message;
        if (!prndecode::decode_file(prn, jobs, error) || jobs.empty() || jobs[0].pages.empty()) {
            std::printf("decoding failed: %s\n", error.message.c_str());
            rc = 1;
        } else if (!prndecode::write_png(prn, jobs[0].pages[0], png, message)) {
            std::printf("PNG failed: %s\n", message.c_str());
            rc = 1;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        struct stat info;
        const double png_mb = stat(png.c_str(), &info) == 0 ? info.st_size / 1e6 : 0;
        const size_t colours = jobs.empty() || jobs[0].pages.empty() ? 0 : jobs[0].pages[0].palette.size();
        std::printf(
            "page %u x %u (%.1f MB of pixels), %s: %.2f s, PNG %.1f MB, peak memory %.1f MB (%.1f MB "
            "before decoding)\n",
            width, rows, 3.0 * width * rows / 1e6,
            colours ? (std::to_string(colours) + " colours, palette").c_str() : "many colours, RGB", seconds, png_mb,
            peak_kb() / 1024.0, before / 1024.0);
    }
    std::remove(prn.c_str());
    std::remove(png.c_str());
    rmdir(folder);
    return rc;
}
