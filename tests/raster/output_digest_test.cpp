// The printer data of a small dense drawing must stay byte for byte what it
// was: wide lines, filled polygons (some clipped), raster rows and shared
// images, drawn the way the host's renderer draws them, in each colour
// system at 300 and 600 dpi, then sent through the printer-command module.
//
// The digests below are a regression reference: they were taken once from
// the build before the drawing and the row conversion were made faster, and
// say only that the output has not changed since.
#include "device_fixture.h"

#include <ht_shared_image.h>
#include <win32_host.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

// FNV-1a, 64 bits.
std::uint64_t digest_of(const std::vector<std::uint8_t>& bytes)
{
    // FNV-1a starts from the 64-bit offset basis, xors each byte in and then multiplies by the
    // 64-bit FNV prime. An empty output hashes to the basis itself.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return h;
}

// Serves a generated image in the format the device asks for.
struct PatternProvider {
    // Each call to serve fills `pixels` with the requested rows in the requested bits per pixel
    // and returns `strip`, which points into them. A strip therefore stays valid only until the
    // next request to the same provider.
    PatternProvider(int w, int h, bool transparent)
    {
        std::memset(&record, 0, sizeof record);
        // x1 and y1 are the last column and row, inclusive, so a 61 x 37 image has x1 60 and y1
        // 36. serve and shared add the 1 back.
        record.x1 = w - 1;
        record.y1 = h - 1;
        record.transparent = transparent ? 1 : 0;
        record.strip = &PatternProvider::serve;
        record.user = this;
    }

    static ISM_Strip* serve(ISM_Request* r, void* user, std::int32_t*)
    {
        auto* self = static_cast<PatternProvider*>(user);
        const int w = self->record.x1 + 1;
        const int rows = r->last_row - r->first_row + 1;
        const int bits = r->bits_per_pixel;
        // At 32 bits a pixel takes 4 bytes. At 1 bit a row is padded to whole 32-bit words, so 45
        // pixels take 2 words, or 8 bytes. Otherwise a pixel takes one byte and the row is rounded
        // up to a multiple of 4, so 61 pixels take 64 bytes; the 2-bit format is stored this way
        // too.
        const std::size_t row_bytes = bits == 32  ? std::size_t(w) * 4
                                      : bits == 1 ? std::size_t((w + 31) / 32) * 4
                                                  : (std::size_t(w) + 3) & ~std::size_t(3);
        self->pixels.assign(row_bytes * std::size_t(rows), 0);
        for (int j = 0; j < rows; ++j) {
            // Rows are stored bottom-up: buffer row j 0 holds the request's last_row, and each
            // later buffer row is one image row higher.
            const int row = r->last_row - j;
            std::uint8_t* dst = self->pixels.data() + std::size_t(j) * row_bytes;
            for (int i = 0; i < w; ++i) {
                // The value depends on both coordinates, so neighbouring rows and columns differ
                // in every format.
                const unsigned v = unsigned(i * 7 + row * 13 + (i * row) % 11);
                if (bits == 32) {
                    // Where v is a multiple of 5 the first three bytes are 0. Where v is a
                    // multiple of 9 the fourth byte is 0; otherwise it is 255.
                    dst[i * 4] = static_cast<std::uint8_t>(v % 5 == 0 ? 0 : v * 3);
                    dst[i * 4 + 1] = static_cast<std::uint8_t>(v % 5 == 0 ? 0 : v * 5);
                    dst[i * 4 + 2] = static_cast<std::uint8_t>(v % 5 == 0 ? 0 : v);
                    dst[i * 4 + 3] = static_cast<std::uint8_t>(v % 9 == 0 ? 0 : 255);
                } else if (bits == 8) {
                    dst[i] = static_cast<std::uint8_t>(v % 6 == 0 ? 254 : v);
                } else if (bits == 2) {
                    dst[i] = static_cast<std::uint8_t>(v % 4);
                } else if (v % 3 == 0) {
                    // 1-bit pixels are packed most significant bit first: pixel i is bit 7 - i % 8
                    // of byte i / 8. The other bits stay 0 from the assign above.
                    dst[i / 8] |= static_cast<std::uint8_t>(0x80u >> (i % 8));
                }
            }
        }
        self->strip.rows = self->pixels.data();
        self->strip.row_bytes = static_cast<std::int32_t>(row_bytes);
        return &self->strip;
    }

    ISM_Provider record;
    ISM_Strip strip{};
    std::vector<std::uint8_t> pixels;
};

// digest and bytes are the FNV-1a hash and the length of the whole printer output expected for the
// case.
struct DigestCase {
    const char* name;
    int color_system;
    int dpi;
    bool grey;  // grey output of colours
    std::uint64_t digest;
    std::size_t bytes;
};

class OutputDigest : public DeviceFixture, public ::testing::WithParamInterface<DigestCase> {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        // Nothing of the machine, the user or the system reaches the job.
        for (const char* name : {"USERNAME", "COMPUTERNAME"}) {
            const char* value = std::getenv(name);
            // An unset variable is saved as "\x01", which TearDown reads as "unset it again", so
            // each variable goes back to being set or unset as before.
            m_saved.emplace_back(name, value ? std::string(value) : std::string("\x01"));
        }
        setenv("USERNAME", "plotter", 1);
        setenv("COMPUTERNAME", "DRAFTING", 1);
        // The reported platform version is pinned for the job and reset in TearDown.
        win32::set_reported_version(VER_PLATFORM_WIN32_NT, 6, 1, 7601);
    }
    void TearDown() override
    {
        // Restoring here, after every case, keeps these values from reaching later tests in the
        // same program.
        for (const auto& [name, value] : m_saved) {
            if (value == "\x01")
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        win32::reset_reported_version();
        DeviceFixture::TearDown();
    }

    // The drawing is laid out in 1/300 inch; `scale` dots make one.
    int scale = 1;

    // A convex polygon as the host hands it over: a triangle strip 0, 1,
    // n-1, 2, n-2, ...
    void fill_dots(const std::vector<HT_DCI_Point>& points)
    {
        // For five points the strip is 0, 1, 4, 2, 3 and for a square 0, 1, 3, 2. Each three
        // consecutive strip points are then a triangle inside the convex polygon. points must not
        // be empty, since points[0] is read unchecked.
        std::vector<HT_DCI_Point> strip;
        std::size_t lo = 0, hi = points.size();
        strip.push_back(points[lo++]);
        while (lo < hi) {
            strip.push_back(points[lo++]);
            if (lo < hi)
                strip.push_back(points[--hi]);
        }
        // The installed polytriangle action is called through its record, as the host calls it,
        // with the shared rendition and its colour and clip.
        dev->polytriangle_action.function(dev->polytriangle_action.owner, &rendition, static_cast<int>(strip.size()),
                                          strip.data());
    }

    void fill(std::vector<HT_DCI_Point> points)
    {
        for (HT_DCI_Point& p : points) {
            // fill takes 1/300 inch and scales here, while fill_dots takes dots; this is why line,
            // which scales its own ends, calls fill_dots.
            p.x *= scale;
            p.y *= scale;
        }
        fill_dots(points);
    }

    // A wide line as the host draws it: a rectangle around the centre line.
    void line(int x0, int y0, int x1, int y1, int width)
    {
        x0 *= scale;
        y0 *= scale;
        x1 *= scale;
        y1 *= scale;
        const double dx = x1 - x0, dy = y1 - y0, len = std::sqrt(dx * dx + dy * dy);
        // A zero-length line draws nothing and returns before dividing by len.
        if (len == 0)
            return;
        const double half = width * scale / 2.0;
        // The offset is the unit normal (-dy, dx) times half the width, rounded. A line from (0,
        // 0) to (10, 0) of width 4 at scale 1 gives ox 0 and oy 2, so the rectangle spans y -2 to
        // 2.
        const int ox = int(std::lround(-dy / len * half)), oy = int(std::lround(dx / len * half));
        fill_dots({{x0 + ox, y0 + oy, 0}, {x1 + ox, y1 + oy, 0}, {x1 - ox, y1 - oy, 0}, {x0 - ox, y0 - oy, 0}});
    }

    void color(int index, int r, int g, int b)
    {
        // Both the palette index and the RGB value are set; every later call uses this rendition
        // until the next color.
        rendition.color_index = static_cast<std::uint8_t>(index);
        rendition.color = host_rgb(r, g, b);
    }

    void shared(PatternProvider& provider, int x, int top_y)
    {
        HT_Shared_Image image;
        image.format = HT_Shared_Image::format_provider;
        image.width = provider.record.x1 + 1;
        image.height = provider.record.y1 + 1;
        image.provider = &provider.record;
        const HT_DCI_Point corner{x * scale, top_y * scale, 0};
        dev->dci_image_action.function(dev->dci_image_action.owner, &rendition, &corner, &image);
    }

    // Raster rows in the colour system's own format.
    void raster(int x, int top_y, int w, int h)
    {
        // Host y grows upward, so h rows from top_y end at top_y * scale - h + 1. w and h are in
        // dots and are not scaled.
        const HT_DCI_Point start{x * scale, top_y * scale, 0}, end{x * scale + w - 1, top_y * scale - h + 1, 0};
        std::vector<std::uint8_t> rows;
        // Only the first usable of the index8, rgb32 and bitonal actions is called.
        if (dev->index8_image_action.usable()) {
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i)
                    rows.push_back(static_cast<std::uint8_t>((i ^ j) * 3));
            dev->index8_image_action.function(dev->index8_image_action.owner, &rendition, &start, &end, w, rows.data());
        } else if (dev->rgb32_image_action.usable()) {
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i) {
                    // Each pixel is the host_rgb value written least significant byte first.
                    // Pixels where (i + j) is a multiple of 7 are 0.
                    const std::uint32_t c = (i + j) % 7 == 0 ? 0u : host_rgb(i * 9, j * 5, (i * j) & 0xFF);
                    for (int k = 0; k < 4; ++k)
                        rows.push_back(static_cast<std::uint8_t>(c >> (8 * k)));
                }
            dev->rgb32_image_action.function(dev->rgb32_image_action.owner, &rendition, &start, &end, w * 4,
                                             rows.data());
        } else if (dev->bitonal_image_action.usable()) {
            // A bitonal row is 1 bit a pixel rounded up to whole bytes, so 45 pixels take 6 bytes.
            const int row_bytes = (w + 7) / 8;
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < row_bytes; ++i)
                    rows.push_back(static_cast<std::uint8_t>(0x35 * (i + 1) ^ (j * 11)));
            // The same rows are drawn twice, first in the format the current options give and then
            // in format 1, so both formats reach the output.
            for (HT_Bitonal_Format format : {dev->current_options().bitonal_format(), HT_Bitonal_Format(1)})
                dev->bitonal_image_action.function(dev->bitonal_image_action.owner, &rendition, &start, &end, row_bytes,
                                                   rows.data(), &format);
        }
    }

    // Every drawing call uses this rendition; colour, mode and clip_region stay as last set until
    // set again.
    HT_Rendition rendition;

private:
    std::vector<std::pair<std::string, std::string>> m_saved;
};

TEST_P(OutputDigest, DenseDrawingKeepsItsPrinterData)
{
    const DigestCase& c = GetParam();
    HostSetup s;
    s.color_system = c.color_system;
    s.dpi_x = s.dpi_y = float(c.dpi);
    // 1 x 0.83 inches in millimetres: 300 x 250 dots at 300 dpi.
    s.units = 1;
    s.area[0] = 0;
    s.area[1] = 25.4f;
    s.area[2] = 0;
    s.area[3] = 21.2f;
    // scale is 1 at 300 dpi and 2 at 600 dpi, so both resolutions draw the same figure on the same
    // area.
    scale = c.dpi / 300;
    s.longs = {{L"RASTER_RGB_Back_Color", 0x00FFFFFF}};
    start(s);
    // The module folder is named in the job header: one of the test's
    // drive, whatever folder the test runs from.
    const fs::path own_module = fs::read_symlink("/proc/self/exe").parent_path() / "drv" / "X_RMOD01.DLL";
    fs::copy_file(own_module, fs::path(win32::unix_path(L"D:\\drv\\X_RMOD01.DLL")));
    std::wcscpy(module_dir, L"D:\\drv\\");
    begin(L"C:\\Drawings\\Dense.dwg");
    // Without a page context nothing could be drawn, so the case stops here.
    ASSERT_NE(dev->m_raster.m_context, nullptr);
    dev->clear_action.function(dev->clear_action.owner);

    // Each row is a palette index followed by red, green and blue, as color() takes them.
    static const int kColors[][4] = {{0, 0, 0, 0},   {7, 255, 255, 255}, {1, 255, 0, 0},   {3, 0, 153, 0},
                                     {5, 0, 0, 255}, {40, 128, 128, 0},  {250, 30, 60, 90}};
    // std::mt19937 yields the same sequence for a seed on every standard library, so the figure is
    // the same on each run. next(n) gives 0 to n - 1.
    std::mt19937 random(20261214);
    auto next = [&random](int n) { return static_cast<int>(random() % unsigned(n)); };

    // Filled triangles and quadrilaterals, some reaching past the page.
    for (int k = 0; k < 40; ++k) {
        const int* col = kColors[k % 7];
        color(col[0], col[1], col[2], col[3]);
        // x runs from -20 to 319 and y from -20 to 269, so some shapes reach past the 300 x 250
        // page.
        const int x = next(340) - 20, y = next(290) - 20;
        if (k % 2)
            fill({{x, y, 0}, {x + next(90) + 5, y + next(20), 0}, {x + next(40), y + next(90) + 5, 0}});
        else
            fill({{x, y, 0}, {x + next(60) + 3, y, 0}, {x + next(60) + 3, y + next(50) + 3, 0}, {x, y + 40, 0}});
    }
    // Wide lines in every direction.
    for (int k = 0; k < 150; ++k) {
        const int* col = kColors[(k * 3) % 7];
        color(col[0], col[1], col[2], col[3]);
        const int x0 = next(320) - 10, y0 = next(270) - 10;
        // Each end lies within 80 of the start in each direction, and widths run from 2 to 8.
        line(x0, y0, x0 + next(160) - 80, y0 + next(160) - 80, 2 + next(7));
    }
    // Raster rows and shared images, opaque and transparent.
    raster(17, 200, 45, 23);
    raster(250, 30, 70, 40);
    PatternProvider opaque(61, 37, false), see_through(45, 70, true);
    color(1, 255, 0, 0);
    shared(opaque, 100, 180);
    shared(see_through, 280, 100);
    // At x -10 this image starts left of the page.
    shared(opaque, -10, 40);

    // Clipped: a triangle region and a rectangle region.
    const float k = float(scale);
    HT_Contour_Set_Data triangle;
    triangle.add_contour({{20 * k, 20 * k, 0}, {200 * k, 40 * k, 0}, {90 * k, 210 * k, 0}});
    HT_Contour_Set_Data box;
    box.add_contour({{150 * k, 60 * k, 0}, {260 * k, 60 * k, 0}, {260 * k, 150 * k, 0}, {150 * k, 150 * k, 0}});
    for (const HT_Contour_Set_Data* clip : {&triangle, &box}) {
        rendition.clip_region = clip;
        // This int k hides the float k above; the contours were built before the loop.
        for (int k = 0; k < 12; ++k) {
            const int* col = kColors[(k + 2) % 7];
            color(col[0], col[1], col[2], col[3]);
            const int x0 = next(300), y0 = next(250);
            line(x0, y0, x0 + next(200) - 100, y0 + next(200) - 100, 3 + next(9));
        }
        shared(see_through, 120, 140);
    }
    // The clip is cleared so the last fill is not limited to the box.
    rendition.clip_region = nullptr;
    // The host fills this one itself.
    rendition.mode = 64;
    color(3, 0, 153, 0);
    fill({{10, 240, 0}, {120, 250, 0}, {60, 150, 0}});
    rendition.mode = 0;

    *grey_output = c.grey ? 1 : 0;
    dev->end_picture();
    *grey_output = 0;
    const std::vector<std::uint8_t>& out = dev->m_plotter_io->memory();
    char actual[40];
    // The digest and the size are compared as one formatted string. A failure then prints both in
    // the form the case table uses.
    std::snprintf(actual, sizeof actual, "0x%016llxull, %zu", static_cast<unsigned long long>(digest_of(out)),
                  out.size());
    char expected[40];
    std::snprintf(expected, sizeof expected, "0x%016llxull, %zu", static_cast<unsigned long long>(c.digest), c.bytes);
    EXPECT_STREQ(actual, expected);
}

// The last argument names each instance by its case's name.
INSTANTIATE_TEST_SUITE_P(Drawings, OutputDigest,
                         ::testing::Values(DigestCase{"Palette300", 0, 300, false, 0x0b5198aee5896b8cull, 56265},
                                           DigestCase{"Palette600", 0, 600, false, 0xb9f02b8e1a5d274eull, 91980},
                                           DigestCase{"Rgb300", 1, 300, false, 0x1e49aed33233d75eull, 56173},
                                           DigestCase{"Rgb600", 1, 600, false, 0xd7680f9099061991ull, 92169},
                                           DigestCase{"Rgb600Grey", 1, 600, true, 0xf4cd5723ecc78452ull, 92159},
                                           DigestCase{"Bitonal300", 2, 300, false, 0x84eee84142ae2ee2ull, 20590},
                                           DigestCase{"Bitonal600", 2, 600, false, 0x4b12a86e48294402ull, 34606}),
                         [](const ::testing::TestParamInfo<DigestCase>& info) { return std::string(info.param.name); });

}  // namespace
