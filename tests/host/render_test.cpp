// plothost's drawings through the driver: the renderer hands every
// primitive over in the colour system's terms, so a drawing prints the same
// colours (up to the palette's nearest colour) in every colour system, and
// lines keep their width; the drawing reader refuses what it cannot draw
// in words.
#include "commands.h"
#include "config_store.h"
#include "plot_drawing.h"
#include "plothost_run.h"

#include "allocation_limit.h"

#include <prndecode.h>

#include <hcreg.h>
#include <win32_host.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>
#include <unordered_map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// The palette system's palette with the default white background: white,
// the 6 x 6 x 6 cube, the grey ramp of step 7.
std::vector<Rgb> palette_colors()
{
    std::vector<Rgb> colors{{255, 255, 255}};
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                colors.push_back({r * 51, g * 51, b * 51});
    for (int k = 0; k < 39; ++k)
        colors.push_back({std::min(7 * k, 255), std::min(7 * k, 255), std::min(7 * k, 255)});
    return colors;
}

long distance(const Rgb& a, const Rgb& b)
{
    return long(a.r - b.r) * (a.r - b.r) + long(a.g - b.g) * (a.g - b.g) + long(a.b - b.b) * (a.b - b.b);
}

// A plothost home with its own configuration: plots a drawing in a colour
// system at 300 dpi and decodes the printer data.
class Plotter {
public:
    Plotter()
    {
        m_folder.make("render");
        m_root = m_folder.root();
    }
    ~Plotter() { m_folder.remove(); }
    Plotter(const Plotter&) = delete;
    Plotter& operator=(const Plotter&) = delete;

    std::string file(const std::string& name, const std::string& bytes) const
    {
        const std::string path = m_root + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // `plothost plot DRAWING -o out.prn`; its exit code. Resolution 0 is
    // 300 dpi, 1 is 600 dpi.
    int run(const std::string& drawing, int color_system, int resolution = 0) const
    {
        const std::string config =
            file("plothost.cfg", "res_color_mem.entry = " + std::to_string(color_system) +
                                     "\nres_color_mem.resolution = " + std::to_string(resolution) + "\n");
        return run_plothost(config, {"plot", drawing, "-o", m_root + "/out.prn"});
    }

    prndecode::Page plot(const std::string& drawing, int color_system, int resolution = 0) const
    {
        const std::string prn = m_root + "/out.prn";
        if (run(drawing, color_system, resolution) != 0) {
            ADD_FAILURE() << "plot of " << drawing << " failed";
            return {};
        }
        std::ifstream in(prn, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        const std::string read = text.str();
        const std::vector<std::uint8_t> data(read.begin(), read.end());
        std::vector<prndecode::Job> jobs;
        prndecode::DecodeError decode_error;
        if (!prndecode::decode(data.data(), data.size(), jobs, decode_error) || jobs.size() != 1 ||
            jobs[0].pages.size() != 1) {
            ADD_FAILURE() << "expected one job of one page " << decode_error.message;
            return {};
        }
        return jobs[0].pages[0];
    }

private:
    Host_Test_Folder m_folder;
    std::string m_root;
};

// The printed colour at drawing point (x, y): page row 0 shows y = rows.
Rgb at(const prndecode::Page& page, int x, int y)
{
    const std::size_t row = std::size_t(int(page.rows) - y);
    const std::uint8_t* p = &page.rgb[(row * page.width + std::size_t(x)) * 3];
    return {p[0], p[1], p[2]};
}

bool inked(const prndecode::Page& page, int x, int y) { return !(at(page, x, y) == Rgb{255, 255, 255}); }

// The demo drawings print in the palette system what they print in true
// colour, each colour replaced by its nearest palette colour, and in the
// 1-bit system black where true colour is darker than middle grey.
struct Demo {
    const char* name;
    const char* file;
    int resolution;  // the one its coordinates are made for
};

void PrintTo(const Demo& demo, std::ostream* out) { *out << demo.name; }

const Demo kDemos[] = {
    {"SitePlan", "site-plan.drw", 1},
    {"RasterKinds", "raster-kinds.drw", 0},
};

class DemoAcrossColourSystems : public ::testing::TestWithParam<Demo> {};

TEST_P(DemoAcrossColourSystems, PrintsTheColoursOfTrueColour)
{
    const Demo& demo = GetParam();
    const Plotter plotter;
    const std::string drawing = std::string(VELKO_EXAMPLES_DIR) + "/" + demo.file;
    const prndecode::Page pages[] = {plotter.plot(drawing, 0, demo.resolution),
                                     plotter.plot(drawing, 1, demo.resolution),
                                     plotter.plot(drawing, 2, demo.resolution)};
    const prndecode::Page& rgb = pages[1];
    ASSERT_GT(rgb.width, 0u);
    for (const prndecode::Page& page : pages) {
        ASSERT_EQ(page.width, rgb.width);
        ASSERT_EQ(page.rows, rgb.rows);
    }
    const std::vector<Rgb> colors = palette_colors();
    std::unordered_map<std::uint32_t, long> nearest;
    auto pixel = [](const prndecode::Page& page, long column, long row) {
        const std::uint8_t* p = &page.rgb[(std::size_t(row) * page.width + std::size_t(column)) * 3];
        return Rgb{p[0], p[1], p[2]};
    };
    // Whether a palette pixel and a 1-bit pixel print true colour `want`.
    auto palette_prints = [&](const Rgb& got, const Rgb& want) {
        const std::uint32_t key = std::uint32_t(want.r) << 16 | std::uint32_t(want.g) << 8 | std::uint32_t(want.b);
        auto best = nearest.find(key);
        if (best == nearest.end()) {
            long d = LONG_MAX;
            for (const Rgb& c : colors)
                d = std::min(d, distance(c, want));
            best = nearest.emplace(key, d).first;
        }
        return distance(got, want) == best->second;
    };
    auto mono_prints = [](const Rgb& got, const Rgb& want) {
        const bool dark = want.r * 30 + want.g * 59 + want.b * 11 < 12800;
        return got == (dark ? Rgb{0, 0, 0} : Rgb{255, 255, 255});
    };
    // Above 400 dpi the device draws each dot as a 4 x 4 block, so images
    // drawn dot by dot in one system spread up to two dots further than
    // the same images drawn as rows in another.
    const long spread = demo.resolution == 1 ? 2 : 0;
    auto near = [&](long column, long row, const Rgb& got, const auto& test) {
        for (long r = std::max(0L, row - spread); r <= std::min(long(rgb.rows) - 1, row + spread); ++r)
            for (long c = std::max(0L, column - spread); c <= std::min(long(rgb.width) - 1, column + spread); ++c)
                if (test(got, pixel(rgb, c, r)))
                    return true;
        return false;
    };
    long wrong = 0, ink = 0;
    for (long row = 0; row < long(rgb.rows); ++row)
        for (long column = 0; column < long(rgb.width); ++column) {
            const Rgb want = pixel(rgb, column, row), palette = pixel(pages[0], column, row),
                      mono = pixel(pages[2], column, row);
            if (!(want == Rgb{255, 255, 255}))
                ++ink;
            const bool good = (palette_prints(palette, want) || near(column, row, palette, palette_prints)) &&
                              (mono_prints(mono, want) || near(column, row, mono, mono_prints));
            if (!good && ++wrong <= 5)
                ADD_FAILURE() << "column " << column << ", row " << row << ": true colour " << want << ", palette "
                              << palette << ", 1-bit " << mono;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(ink, 10000);
}

INSTANTIATE_TEST_SUITE_P(Examples, DemoAcrossColourSystems, ::testing::ValuesIn(kDemos),
                         [](const ::testing::TestParamInfo<Demo>& info) { return info.param.name; });

// Primitives of one colour each, side by side in one drawing: row i covers
// x = 100 + 20 i to 103 + 20 i and y = 97 to 100, sampled at (101 + 20 i, 99).
struct PrimitiveColour {
    const char* name;
    const char* setup;      // a line before the primitive, or empty
    const char* primitive;  // rect, or an image primitive of a 4 x 4 image
    const char* pixel;      // the image's pixel: red, green, blue (P6) or grey (P5)
    Rgb palette, rgb, mono;
};

// Palette colours are the nearest of the cube levels 0, 51, 102, 153, 204,
// 255 and the grey ramp 0, 7, ... 252; the 1-bit system inks what is darker
// than middle grey.
const PrimitiveColour kPrimitiveColours[] = {
    {"RectInCurrentColour", "color 200 40 40", "rect", "", {204, 51, 51}, {200, 40, 40}, {0, 0, 0}},
    {"LightRect", "color 230 230 120", "rect", "", {255, 255, 102}, {230, 230, 120}, {255, 255, 255}},
    {"Image32TilePixel", "", "image32", "\xff\x37\x40", {255, 51, 51}, {255, 55, 64}, {0, 0, 0}},
    {"Image32BluePixel", "", "image32", "\x01\x85\xff", {0, 153, 255}, {1, 133, 255}, {0, 0, 0}},
    {"Image32PaleGreen", "", "image32", "\xa0\xf0\xa0", {153, 255, 153}, {160, 240, 160}, {255, 255, 255}},
    {"SharedTilePixel", "", "shared", "\xff\x37\x40", {255, 51, 51}, {255, 55, 64}, {0, 0, 0}},
    {"Image8DarkGrey", "", "image8", "\x50", {77, 77, 77}, {80, 80, 80}, {0, 0, 0}},
    {"Image8LightGrey", "", "image8", "\xc8", {203, 203, 203}, {200, 200, 200}, {255, 255, 255}},
    {"Image1InCurrentColour", "color 0 0 255", "image1", "", {0, 0, 255}, {0, 0, 255}, {0, 0, 0}},
};

void PrintTo(const PrimitiveColour& row, std::ostream* out) { *out << row.name; }

class PrimitiveColours : public ::testing::TestWithParam<PrimitiveColour> {
protected:
    // The drawing of every row, plotted once in each colour system.
    static void SetUpTestSuite()
    {
        s_plotter = new Plotter;
        std::string drawing;
        int x = 100;
        for (const PrimitiveColour& row : kPrimitiveColours) {
            const std::string primitive = row.primitive;
            if (*row.setup)
                drawing += std::string(row.setup) + "\n";
            if (primitive == "rect") {
                drawing += "rect " + std::to_string(x) + " 97 " + std::to_string(x + 4) + " 101\n";
            } else {
                const std::string name = std::string(row.name) + ".pnm";
                const char kind = primitive == "image8" ? '5' : primitive == "image1" ? '4' : '6';
                std::string image = std::string("P") + kind + "\n4 4\n";
                if (kind == '4')
                    image += std::string(4, '\xf0');  // every bit set
                else
                    for (int k = 0; k < 16; ++k)
                        image += (k ? "" : "255\n") + std::string(row.pixel);
                s_plotter->file(name, image);
                drawing += primitive + " " + std::to_string(x) + " 100 " + name + "\n";
            }
            x += 20;
        }
        const std::string path = s_plotter->file("primitives.drw", drawing);
        for (int system = 0; system < 3; ++system)
            s_pages[system] = s_plotter->plot(path, system);
    }
    static void TearDownTestSuite()
    {
        delete s_plotter;
        s_plotter = nullptr;
    }

    static Plotter* s_plotter;
    static prndecode::Page s_pages[3];
};

Plotter* PrimitiveColours::s_plotter = nullptr;
prndecode::Page PrimitiveColours::s_pages[3];

TEST_P(PrimitiveColours, PrintTheSameInEveryColourSystem)
{
    const PrimitiveColour& row = GetParam();
    int x = 101;
    for (const PrimitiveColour& r : kPrimitiveColours)
        if (std::string(r.name) != row.name)
            x += 20;
        else
            break;
    const Rgb expected[] = {row.palette, row.rgb, row.mono};
    for (int system = 0; system < 3; ++system) {
        ASSERT_GT(s_pages[system].width, 0u);
        EXPECT_EQ(at(s_pages[system], x, 99), expected[system]) << "colour system " << system;
    }
}

INSTANTIATE_TEST_SUITE_P(Primitives, PrimitiveColours, ::testing::ValuesIn(kPrimitiveColours),
                         [](const ::testing::TestParamInfo<PrimitiveColour>& info) { return info.param.name; });

// Lines side by side in one drawing, plotted once in true colour.
struct Line {
    const char* name;
    int x0, y0, x1, y1, width;
};

const Line kLines[] = {
    {"OneDotDiagonal", 10, 10, 200, 60, 1},
    {"OneDotHorizontal", 300, 100, 700, 100, 1},
    {"TwelveDotsHorizontal", 300, 200, 700, 200, 12},
    {"OneDotVertical", 800, 50, 800, 400, 1},
    {"OneDotSteep", 900, 50, 960, 400, 1},
    {"TwoDotsVertical", 1000, 400, 1000, 50, 2},
    {"ThreeDotsDiagonal", 1100, 50, 1400, 350, 3},
    {"FiveDotsShallow", 2300, 300, 1500, 100, 5},
};

void PrintTo(const Line& line, std::ostream* out) { *out << line.name; }

class LineWidths : public ::testing::TestWithParam<Line> {
protected:
    static void SetUpTestSuite()
    {
        s_plotter = new Plotter;
        std::string drawing = "color 0 0 0\n";
        for (const Line& l : kLines)
            drawing += "line " + std::to_string(l.x0) + " " + std::to_string(l.y0) + " " + std::to_string(l.x1) + " " +
                       std::to_string(l.y1) + " " + std::to_string(l.width) + "\n";
        s_page = s_plotter->plot(s_plotter->file("lines.drw", drawing), 1);
    }
    static void TearDownTestSuite()
    {
        delete s_plotter;
        s_plotter = nullptr;
    }

    static Plotter* s_plotter;
    static prndecode::Page s_page;
};

Plotter* LineWidths::s_plotter = nullptr;
prndecode::Page LineWidths::s_page;

// Across the line's length (its ends aside) every step along the major
// axis inks one run of dots on the minor axis, about `width` dots across
// the slant and centred on the segment; straight lines exactly `width`.
TEST_P(LineWidths, CoverTheirWidthAlongTheirLength)
{
    const Line& l = GetParam();
    ASSERT_GT(s_page.width, 0u);
    const double dx = l.x1 - l.x0, dy = l.y1 - l.y0, len = std::sqrt(dx * dx + dy * dy);
    const bool flat = std::fabs(dx) >= std::fabs(dy);
    const double slant = (flat ? std::fabs(dx) : std::fabs(dy)) / len;
    const int from = flat ? std::min(l.x0, l.x1) : std::min(l.y0, l.y1);
    const int to = flat ? std::max(l.x0, l.x1) : std::max(l.y0, l.y1);
    int wrong = 0;
    for (int major = from + 2; major <= to - 2; ++major) {
        const double centre = flat ? l.y0 + (major - l.x0) * dy / dx : l.x0 + (major - l.y0) * dx / dy;
        int first = INT_MAX, last = INT_MIN, count = 0;
        for (int minor = int(centre) - l.width - 5; minor <= int(centre) + l.width + 5; ++minor)
            if (flat ? inked(s_page, major, minor) : inked(s_page, minor, major)) {
                first = std::min(first, minor);
                last = std::max(last, minor);
                ++count;
            }
        const bool straight = dx == 0 || dy == 0;
        const bool good = count >= 1 && last - first + 1 == count &&
                          (straight ? count == l.width : std::fabs(count * slant - l.width) <= 1.0) &&
                          std::fabs((first + last) / 2.0 - centre) <= 1.0;
        if (!good && ++wrong <= 5)
            ADD_FAILURE() << (flat ? "column " : "row ") << major << ": " << count << " dots from " << first << " to "
                          << last << ", the segment at " << centre;
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, LineWidths, ::testing::ValuesIn(kLines),
                         [](const ::testing::TestParamInfo<Line>& info) { return info.param.name; });

// Polygons of every shape, filled as their outline encloses them by the
// nonzero winding rule (PostScript's `fill`), plotted once in true colour
// at 300 dpi, where a dot is one pixel. The device fills at whole dots: dot
// (x, y) is inked when the point (x + e, y + d) lies inside, e and d tiny
// and d far smaller than e; so a dot on the outline is inked when the
// inside lies to its right (on a level side, above it). Each polygon lies
// in a cell of its own, its points given from the cell's corner.
struct PolygonFill {
    const char* name;
    std::vector<std::int64_t> points;  // x, y, x, y, ...
    // Where sides cross the device takes the nearest whole dot for the
    // crossing: dots nearer the outline than one dot may go either way.
    bool crosses;
};

void PrintTo(const PolygonFill& row, std::ostream* out) { *out << row.name; }

// Points on a circle of `radius` around (cx, cy), rounded to whole dots,
// every second one at `inner` instead when it is not 0.
std::vector<std::int64_t> round_points(int count, double cx, double cy, double radius, double inner = 0, int turns = 1)
{
    std::vector<std::int64_t> points;
    for (int k = 0; k < count; ++k) {
        const double r = inner != 0 && k % 2 ? inner : radius, a = turns * k * 6.283185307179586 / count;
        points.push_back(std::llround(cx + r * std::cos(a)));
        points.push_back(std::llround(cy + r * std::sin(a)));
    }
    return points;
}

// `count` points at random in the cell, on a grid of `step` dots.
std::vector<std::int64_t> tangle(int count, int step, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::int64_t> points;
    for (int k = 0; k < 2 * count; ++k)
        points.push_back(std::int64_t(random() % (300 / step + 1)) * step);
    return points;
}

const PolygonFill kPolygonFills[] = {
    // Arms far off the page, below and to the left of the first cell.
    {"LShapeFarOffThePage",
     {-999999000, -999999000, 200, -999999000, 200, 100, 100, 100, 100, 200, -999999000, 200},
     false},
    {"LShape", {0, 0, 300, 0, 300, 100, 100, 100, 100, 300, 0, 300}, false},
    {"ClockwiseLShape", {0, 0, 0, 300, 100, 300, 100, 100, 300, 100, 300, 0}, false},
    {"RoundedCircle", round_points(150, 160, 160, 60), false},
    {"LargeRoundedCircle", round_points(150, 160, 160, 155), false},
    {"Pentagram", {160, 310, 248, 39, 17, 207, 303, 207, 72, 39}, true},
    {"Heptagram", round_points(7, 160, 160, 150, 0, 3), true},
    {"GearOf2000Points", round_points(2000, 160, 160, 155, 140), false},
    {"SpiralOf600Points",
     [] {
         std::vector<std::int64_t> points;
         for (int k = 0; k < 300; ++k) {  // out along one arm, back along another
             const double a = k * 0.05, r = 10 + k * 0.45;
             points.push_back(std::llround(160 + r * std::cos(a)));
             points.push_back(std::llround(160 + r * std::sin(a)));
         }
         for (int k = 299; k >= 0; --k) {
             const double a = k * 0.05, r = 25 + k * 0.45;
             points.push_back(std::llround(160 + r * std::cos(a)));
             points.push_back(std::llround(160 + r * std::sin(a)));
         }
         return points;
     }(),
     false},
    {"FigureEight", {0, 0, 300, 300, 300, 0, 0, 300}, false},
    {"SlantedFigureEight", {0, 0, 301, 290, 290, 3, 7, 303}, true},
    {"PointsOnOneLine", {0, 0, 100, 100, 300, 300, 50, 50}, false},
    {"LevelLineAndBack", {0, 100, 300, 100, 0, 100}, false},
    {"SidesAndPointsOnOneLine",
     {0, 0, 150, 0, 300, 0, 300, 150, 300, 300, 200, 300, 200, 100, 100, 100, 100, 300, 0, 300, 0, 150},
     false},
    {"RepeatedPoints", {0, 0, 0, 0, 300, 0, 300, 300, 300, 300, 150, 50, 150, 50, 0, 300, 0, 0}, false},
    {"SpikeThatTurnsBack", {0, 0, 200, 0, 200, 100, 300, 100, 200, 100, 200, 200, 0, 200}, false},
    {"SquareTwiceRound", {0, 0, 300, 0, 300, 300, 0, 300, 0, 0, 300, 0, 300, 300, 0, 300}, false},
    // Inner loops the same way round wind twice (filled), the other way
    // round not at all (a hole); the way in and out cancels.
    {"InnerLoopSameWay",
     {0, 0, 300, 0, 300, 300, 0, 300, 0, 0, 100, 100, 200, 100, 200, 200, 100, 200, 100, 100},
     false},
    {"InnerLoopOtherWay",
     {0, 0, 300, 0, 300, 300, 0, 300, 0, 0, 100, 100, 100, 200, 200, 200, 200, 100, 100, 100},
     false},
    {"TouchingItsOwnSide", {0, 0, 300, 0, 300, 300, 150, 0, 0, 300}, false},
    {"ConvexWithSidePoints", {0, 0, 100, 0, 300, 0, 300, 300, 0, 300, 0, 200}, false},
    {"ThinSliver", {0, 0, 300, 1, 300, 2, 0, 2, 150, 1}, false},
    // Sides crossing everywhere; on a coarse grid, also along each other
    // and through each other's points.
    {"TangleOf60Points", tangle(60, 1, 1), true},
    {"TangleOnAGrid", tangle(60, 50, 2), true},
};

class PolygonFills : public ::testing::TestWithParam<PolygonFill> {
protected:
    static constexpr std::int64_t kCell = 380, kMargin = 40;

    // The cell of row i: six across from the bottom left of the page.
    static std::int64_t cell_x(std::size_t i) { return kMargin + std::int64_t(i % 6) * kCell; }
    static std::int64_t cell_y(std::size_t i) { return kMargin + std::int64_t(i / 6) * kCell; }

    static void SetUpTestSuite()
    {
        s_plotter = new Plotter;
        std::string drawing = "color 0 0 0\n";
        for (std::size_t i = 0; i < std::size(kPolygonFills); ++i) {
            const std::vector<std::int64_t>& p = kPolygonFills[i].points;
            drawing += "polygon";
            for (std::size_t k = 0; k < p.size(); ++k)
                drawing += " " + std::to_string(p[k] + (k % 2 ? cell_y(i) : cell_x(i)));
            drawing += "\n";
        }
        s_page = s_plotter->plot(s_plotter->file("polygons.drw", drawing), 1);
    }
    static void TearDownTestSuite()
    {
        delete s_plotter;
        s_plotter = nullptr;
    }

    static Plotter* s_plotter;
    static prndecode::Page s_page;
};

Plotter* PolygonFills::s_plotter = nullptr;
prndecode::Page PolygonFills::s_page;

// The sides of a polygon that cross the level y + d, for y a whole number:
// those with y in [min(ay, by), max(ay, by)).
struct Side {
    std::int64_t ax, ay, bx, by;
};

std::vector<Side> sides_across(const std::vector<std::int64_t>& p, std::int64_t y)
{
    std::vector<Side> sides;
    const std::size_t n = p.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
        const Side s{p[2 * i], p[2 * i + 1], p[2 * ((i + 1) % n)], p[2 * ((i + 1) % n) + 1]};
        if (s.ay != s.by && y >= std::min(s.ay, s.by) && y < std::max(s.ay, s.by))
            sides.push_back(s);
    }
    return sides;
}

// How often the outline winds round (x + e, y + d): each side across the
// level counts one, up or down, when it crosses it to the right of the
// point, at ax + (y - ay)(bx - ax) / (by - ay): when x is less than that.
// Products stay below 2^63.
int winding(const std::vector<Side>& sides, std::int64_t x, std::int64_t y)
{
    int w = 0;
    for (const Side& s : sides) {
        const std::int64_t lhs = (x - s.ax) * (s.by - s.ay), rhs = (y - s.ay) * (s.bx - s.ax);
        if (s.by > s.ay ? lhs < rhs : lhs > rhs)
            w += s.by > s.ay ? 1 : -1;
    }
    return w;
}

// Distance from (x, y) to the outline.
double outline_distance(const std::vector<std::int64_t>& p, double x, double y)
{
    const std::size_t n = p.size() / 2;
    double best = 1e300;
    for (std::size_t i = 0; i < n; ++i) {
        const double ax = double(p[2 * i]), ay = double(p[2 * i + 1]), bx = double(p[2 * ((i + 1) % n)]),
                     by = double(p[2 * ((i + 1) % n) + 1]);
        const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
        const double t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(x - ax - t * dx, y - ay - t * dy));
    }
    return best;
}

TEST_P(PolygonFills, InkWhatTheirOutlineEncloses)
{
    const PolygonFill& row = GetParam();
    ASSERT_GT(s_page.width, 0u);
    std::size_t i = 0;
    while (kPolygonFills[i].name != std::string(row.name))
        ++i;
    std::vector<std::int64_t> points = row.points;
    for (std::size_t k = 0; k < points.size(); ++k)
        points[k] += k % 2 ? cell_y(i) : cell_x(i);
    // The cell and a little round it; the far arms reach the page's edge.
    const std::int64_t x0 = std::max<std::int64_t>(0, cell_x(i) - 20), y0 = std::max<std::int64_t>(0, cell_y(i) - 20);
    long wrong = 0, inside = 0;
    for (std::int64_t y = y0; y < cell_y(i) + kCell - 20; ++y) {
        const std::vector<Side> sides = sides_across(points, y);
        for (std::int64_t x = x0; x < cell_x(i) + kCell - 20; ++x) {
            const bool want = winding(sides, x, y) != 0;
            inside += want;
            if (inked(s_page, int(x), int(y)) == want)
                continue;
            if (row.crosses && outline_distance(points, double(x), double(y)) < 1.0)
                continue;
            if (++wrong <= 5)
                ADD_FAILURE() << "dot (" << x - cell_x(i) << ", " << y - cell_y(i) << ") of the cell is "
                              << (want ? "inside but not inked" : "outside but inked");
        }
    }
    EXPECT_EQ(wrong, 0) << inside << " dots inside";
}

INSTANTIATE_TEST_SUITE_P(Shapes, PolygonFills, ::testing::ValuesIn(kPolygonFills),
                         [](const ::testing::TestParamInfo<PolygonFill>& info) { return info.param.name; });

// The drawing reader takes text lines within its limits and says in words
// what it refuses, naming the line and never echoing raw bytes.
struct Reading {
    const char* name;
    std::string text;
    std::string error;  // empty: read
};

std::string polygon_of(int points)
{
    std::string line = "polygon";
    // Points on a circle, a convex polygon: wide enough that the whole dots
    // they are rounded to stay convex.
    for (int k = 0; k < points; ++k)
        line += " " + std::to_string(1000 + int(std::lround(20000 * std::cos(k * 6.283185307 / points)))) + " " +
                std::to_string(1000 + int(std::lround(20000 * std::sin(k * 6.283185307 / points))));
    return line + "\n";
}

// The star polygon {n/m}: n points evenly round a wide circle, each side
// joining a point to the m-th one on (m and n sharing no factor, so that
// it passes every point once). Two sides cross when their ends take
// turns round the circle, so each side crosses 2 (m - 1) others and the
// star n (m - 1) times in all.
std::vector<std::int32_t> star(int n, int m)
{
    std::vector<std::int32_t> numbers;
    for (int k = 0; k < n; ++k) {
        const double angle = double(k) * m * 6.283185307179586 / n;
        numbers.push_back(std::int32_t(std::lround(100000000 * std::cos(angle))));
        numbers.push_back(std::int32_t(std::lround(100000000 * std::sin(angle))));
    }
    return numbers;
}

std::string polygon_line(const std::vector<std::int32_t>& numbers)
{
    std::string line = "polygon";
    for (std::int32_t v : numbers)
        line += " " + std::to_string(v);
    return line + "\n";
}

std::string stars(int lines, int n, int m)
{
    std::string text;
    for (int k = 0; k < lines; ++k)
        text += polygon_line(star(n, m));
    return text;
}

const Reading kReadings[] = {
    {"PolygonOf256Points", polygon_of(256), ""},
    // The tessellator takes time and memory for every crossing: 1001 x 99
    // crossings a polygon are taken, 1001 x 100 not; ten polygons of
    // 1001 x 96 are taken, an eleventh not.
    {"PolygonCrossingAtMostItsBound", polygon_line(star(1001, 100)), ""},
    {"PolygonCrossingPastItsBound", polygon_line(star(1001, 101)),
     "line 1: the polygon's sides cross more than 100000 times"},
    {"PolygonsCrossingAtMostTheirBound", stars(10, 1001, 97), ""},
    {"PolygonsCrossingPastTheirBound", stars(11, 1001, 97),
     "line 11: the drawing's polygons cross themselves more than 1000000 times in all"},
    {"PolygonOf257Points", "color 0 0 0\n" + polygon_of(257), ""},
    // As many points as a line holds.
    {"PolygonOf16382Points",
     "polygon" +
         [] {
             std::string points;
             for (int k = 0; k < 16382; ++k)
                 points += k % 3 ? " 0 9" : " 9 0";
             return points;
         }() +
         "\n",
     ""},
    {"PolygonOfOddNumbers", "polygon 0 0 10 0 10\n", "line 1: polygon needs an x and a y for every point"},
    {"PngBytes", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "line 1: not text (byte 0x89 at column 1)"},
    {"NulInSecondLine", std::string("color 0 0 0\nrect 1 2\0 3 4\n", 25), "line 2: not text (byte 0x00 at column 9)"},
    {"EscapeInWord", "colo\x1b[2Jr 0 0 0\n", "line 1: not text (byte 0x1b at column 5)"},
    {"BrokenUtf8",
     "# Stra\xc3"
     "e\n",
     "line 1: not text (byte 0xc3 at column 7)"},
    {"OverlongUtf8", "# \xc0\xaf\n", "line 1: not text (byte 0xc0 at column 3)"},
    {"Utf8Comment",
     "# Stra\xc3\x9f"
     "e\ncolor 1 2 3 # gr\xc3\xbcn\n",
     ""},
    {"CrLfLines", "color 1 2 3\r\nrect 0 0 1 1\r\n", ""},
    {"LongUnknownWord", std::string(100, 'x') + "\n", "line 1: unknown primitive \"" + std::string(32, 'x') + "...\""},
    // Editors may save UTF-8 with a byte-order mark; only the file's start
    // holds one.
    {"ByteOrderMark",
     "\xEF\xBB\xBF"
     "color 1 2 3\nrect 0 0 1 1\n",
     ""},
    {"ByteOrderMarkAlone", "\xEF\xBB\xBF", ""},
    {"ByteOrderMarkOnLineTwo",
     "color 1 2 3\n\xEF\xBB\xBF"
     "rect 0 0 1 1\n",
     "line 2: unknown primitive \"\xEF\xBB\xBF"
     "rect\""},
    // Coordinates and widths are within +-10^9, whatever a long holds.
    {"CoordinatesAtTheLimits", "rect -1000000000 -1000000000 1000000000 1000000000\nline 0 0 1 1 1000000000\n", ""},
    {"CoordinateAboveTheLimit", "color 0 0 0\nrect 0 0 1000000001 1\n",
     "line 2: bad number \"1000000001\": outside -1000000000 to 1000000000"},
    {"CoordinateBelowTheLimit", "polygon 0 0 -1000000001 0 5 5\n",
     "line 1: bad number \"-1000000001\": outside -1000000000 to 1000000000"},
    {"CoordinateBeyond32Bits", "image8 4294967296 0 x.pgm\n",
     "line 1: bad number \"4294967296\": outside -1000000000 to 1000000000"},
    {"CoordinateBeyond64Bits", "rect 0 0 1 -99999999999999999999\n",
     "line 1: bad number \"-99999999999999999999\": outside -1000000000 to 1000000000"},
    {"WidthAboveTheLimit", "line 0 0 1 1 2000000000\n",
     "line 1: bad number \"2000000000\": outside -1000000000 to 1000000000"},
    {"NumberWithALetter", "rect 0 0 1 1x\n", "line 1: bad number \"1x\""},
    // A line longer than any primitive needs is not held whole.
    {"LineOf65536Bytes", "rect 0 0 1 1 #" + std::string(65536 - 14, 'c') + "\n", ""},
    {"LineOf65537Bytes", "color 0 0 0\nrect 0 0 1 1 #" + std::string(65537 - 14, 'c') + "\n",
     "line 2: longer than 65536 bytes"},
};

void PrintTo(const Reading& row, std::ostream* out) { *out << row.name; }

// Crossings are counted where a side passes through another's inside;
// sides that touch or lie along each other make no new point.
struct Crossing {
    const char* name;
    std::vector<std::int32_t> numbers;
    std::uint64_t limit, count;
};

void PrintTo(const Crossing& row, std::ostream* out) { *out << row.name; }

class SideCrossings : public ::testing::TestWithParam<Crossing> {};

TEST_P(SideCrossings, CountSidesThroughEachOther)
{
    EXPECT_EQ(side_crossings(GetParam().numbers, GetParam().limit), GetParam().count);
}

std::vector<std::int32_t> spike()
{
    std::vector<std::int32_t> numbers;
    for (int k = 0; k < 1000; ++k)
        numbers.insert(numbers.end(), {0, 9, 9, 0});
    numbers.insert(numbers.end(), {20, 20});
    return numbers;
}

const Crossing kCrossings[] = {
    {"Square", {0, 0, 10, 0, 10, 10, 0, 10}, 100, 0},
    {"LShape", {0, 0, 20, 0, 20, 10, 10, 10, 10, 30, 0, 30}, 100, 0},
    {"BowTie", {0, 0, 10, 10, 10, 0, 0, 10}, 100, 1},
    {"Pentagram", star(5, 2), 100, 5},
    {"Heptagram", star(7, 3), 100, 14},
    {"PointOnAnotherSide", {0, 0, 10, 0, 10, 10, 5, 0}, 100, 0},
    {"BackAndForthAlongOneSide", spike(), 100, 0},
    {"StarPastTheLimit", star(1001, 200), 100000, 100001},
    {"WholeStar", star(1001, 200), 1000000, 199199},
};

INSTANTIATE_TEST_SUITE_P(Shapes, SideCrossings, ::testing::ValuesIn(kCrossings),
                         [](const ::testing::TestParamInfo<Crossing>& info) { return info.param.name; });

class DrawingReader : public ::testing::TestWithParam<Reading> {};

TEST_P(DrawingReader, ReadsTextOrSaysWhy)
{
    const Reading& row = GetParam();
    const Plotter home;
    std::vector<Primitive> drawing;
    std::string error;
    const std::string path = home.file("drawing.drw", row.text);
    const bool read = read_drawing(path, drawing, error);
    EXPECT_EQ(read, row.error.empty());
    EXPECT_EQ(error, row.error.empty() ? "" : path + ": " + row.error);
    if (row.name == std::string("PolygonOf256Points")) {
        ASSERT_EQ(drawing.size(), 1u);
        EXPECT_EQ(drawing[0].numbers.size(), 512u);
    }
    if (row.name == std::string("PolygonOf16382Points")) {
        ASSERT_EQ(drawing.size(), 1u);
        EXPECT_EQ(drawing[0].numbers.size(), 2u * 16382u);
    }
}

// An image whose 32-bit rows the renderer has no memory for is named, and
// the plot fails; nothing aborts. 4096 x 2048 colour pixels are 24 MiB read
// and 32 MiB as 32-bit rows; no block may take more than 28 MiB.
TEST(RendererMemory, ImageRowsItCannotHoldAreNamed)
{
    const Plotter home;
    const std::string image = home.file("big.ppm", "P6\n4096 2048\n255\n" + std::string(4096 * 2048 * 3, '\x40'));
    const std::string drawing = home.file("drawing.drw", "image32 0 2047 big.ppm\n");
    std::ostringstream err;
    std::streambuf* const old_err = std::cerr.rdbuf(err.rdbuf());
    int code = 0;
    {
        const auto limit = AllocationLimit::each(28 << 20);
        code = home.run(drawing, 1);
    }
    std::cerr.rdbuf(old_err);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(err.str(), "plothost: not enough memory for the image " + image + " (4096 x 2048 pixels)\n");
}

TEST(DrawingFolder, IsRefused)
{
    const Plotter home;
    const std::string folder = fs::path(home.file("drawing.drw", "")).parent_path().string();
    std::vector<Primitive> drawing;
    std::string error;
    EXPECT_FALSE(read_drawing(folder, drawing, error));
    EXPECT_EQ(error, "cannot read " + folder + ": is a folder");
}

INSTANTIATE_TEST_SUITE_P(Drawings, DrawingReader, ::testing::ValuesIn(kReadings),
                         [](const ::testing::TestParamInfo<Reading>& info) { return info.param.name; });

}  // namespace
