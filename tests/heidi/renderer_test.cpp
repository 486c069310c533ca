// The renderer side: clip regions, the colour cube in a palette, the
// scanline fill's edge rule and the standard bitonal drawing, each seen
// through a device whose dot action records the pixels.
#include <ht_palette.h>
#include <ht_renderer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

class Recorder : public HT_Plotter_Device_Data {
public:
    Recorder()
    {
        dot_action.install(this, &Recorder::dot);
        current_options().set_window_size(100, 100);
    }
    int zero_query() override { return 0; }
    HT_Renderer_Options* get_renderer_options() override { return &current_options(); }
    const HT_Renderer_Options* get_renderer_options() const override { return &current_options(); }
    const HT_Option_Table* get_option_table() const override { return nullptr; }
    int establish_configuration() override { return 0; }
    void begin_picture(const HT_Document_Info*) override {}
    void end_picture() override {}
    void update(const HT_Update_Rect*) override {}
    void empty_hook() override {}
    void set_plotter_definition(const HT_Plotter_Definition*) override {}
    void set_error_handler(HT_Smart_Pointer<HT_Error_Handler>) override {}
    HT_Plotter_Definition* get_plotter_definition() override { return nullptr; }

    std::vector<std::pair<int, int>> pixels;
    std::set<std::pair<int, int>> set() const { return {pixels.begin(), pixels.end()}; }

private:
    static void dot(HT_Renderer_Data* d, const HT_Rendition*, const HT_DCI_Point* p, const std::uint32_t*)
    {
        static_cast<Recorder*>(d)->pixels.emplace_back(p->x, p->y);
    }
};

using Pixels = std::set<std::pair<int, int>>;

TEST(ContourSet, RectangleAndPolygonInsideTests)
{
    HT_Contour_Set_Data rect;
    rect.add_contour({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {0, 5, 0}});
    EXPECT_TRUE(rect.point_inside({0, 0, 0}));
    EXPECT_TRUE(rect.point_inside({10, 5, 0}));
    EXPECT_FALSE(rect.point_inside({10.5f, 2, 0}));

    // An L shape: the bounding box holds (8, 8) but the shape does not.
    HT_Contour_Set_Data l;
    l.add_contour({{0, 0, 0}, {10, 0, 0}, {10, 4, 0}, {4, 4, 0}, {4, 10, 0}, {0, 10, 0}});
    EXPECT_TRUE(l.point_inside({2, 8, 0}));
    EXPECT_FALSE(l.point_inside({8, 8, 0}));
    EXPECT_TRUE(l.point_inside({4, 6, 0}));  // on an edge

    // A hole: even-odd.
    HT_Contour_Set_Data ring = rect;
    ring.add_contour({{2, 1, 0}, {4, 1, 0}, {4, 3, 0}, {2, 3, 0}});
    EXPECT_EQ(ring.contour_count(), 2);
    EXPECT_FALSE(ring.point_inside({3, 2, 0}));
    EXPECT_TRUE(ring.point_inside({6, 2, 0}));
}

TEST(ColorCube, SixLevelsFromIndexOne)
{
    HT_Color_Cube cube(2, 2, 2, 1.0f, 0);
    EXPECT_FALSE(cube.set_levels(7, 7, 7));  // 343 entries do not fit
    ASSERT_TRUE(cube.set_levels(6, 6, 6));
    cube.set_first_index(1);
    HT_Palette palette;
    ASSERT_TRUE(palette.install(cube));
    EXPECT_EQ(palette.entry(1), (HT_RGBA{0, 0, 0, 255}));
    EXPECT_EQ(palette.entry(2), (HT_RGBA{0, 0, 51, 255}));
    EXPECT_EQ(palette.entry(7), (HT_RGBA{0, 51, 0, 255}));
    EXPECT_EQ(palette.entry(37), (HT_RGBA{51, 0, 0, 255}));
    EXPECT_EQ(palette.entry(216), (HT_RGBA{255, 255, 255, 255}));
    EXPECT_EQ(palette.entry(217), (HT_RGBA{0, 0, 0, 255}));  // untouched
    cube.set_first_index(41);
    EXPECT_FALSE(palette.install(cube));
}

TEST(FillPolygon, RightTriangleFollowsTheHalfOpenRule)
{
    Recorder r;
    const HT_DCI_Point t[] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    HD_Fill_2DI_Polygon(&r, nullptr, 3, t, 1, 1, true, false);
    // Row y covers columns [0, 4 - y); row 4 (the apex) is excluded.
    const Pixels expected = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {0, 3}};
    EXPECT_EQ(r.set(), expected);
    EXPECT_EQ(r.pixels.size(), expected.size());
}

TEST(FillPolygon, TrianglesSharingAnEdgeFillEachPixelOnce)
{
    Recorder r;
    // A 6 x 3 rectangle as a strip of two triangles: 18 pixels, no repeats.
    const HT_DCI_Point strip[] = {{0, 0, 0}, {6, 0, 0}, {0, 3, 0}, {6, 3, 0}};
    HD_Standard_Draw_DCI_Polytriangle(&r, nullptr, 4, strip);
    EXPECT_EQ(r.pixels.size(), 18u);
    EXPECT_EQ(r.set().size(), 18u);
    EXPECT_EQ(*r.set().begin(), std::make_pair(0, 0));
    EXPECT_EQ(*r.set().rbegin(), std::make_pair(5, 2));
}

TEST(FillPolygon, StaysInsideTheWindow)
{
    Recorder r;
    r.current_options().set_window_size(3, 2);
    const HT_DCI_Point big[] = {{-1000, -1000, 0}, {1000, -1000, 0}, {1000, 1000, 0}, {-1000, 1000, 0}};
    HD_Fill_2DI_Polygon(&r, nullptr, 4, big, 1, 1, false, false);
    EXPECT_EQ(r.pixels.size(), 4u * 3u);  // columns 0..3, rows 0..2
}

// ceil(a + u * v / d) for d != 0, exactly for 32-bit points (|u| <= |d|,
// |v| and |d| below 2^32): with v = qv * d + rv and u = qu * d + ru,
// 0 <= ru, rv < d, u * v / d = u * qv + qu * rv + ru * rv / d, and
// ru * rv < d^2 < 2^64.
std::int64_t rounded_up_crossing(std::int64_t a, std::int64_t u, std::int64_t v, std::int64_t d)
{
    if (d < 0) {
        u = -u;
        d = -d;
    }
    auto floor_division = [d](std::int64_t n, std::int64_t& rest) {
        std::int64_t q = n / d;
        rest = n % d;
        if (rest < 0) {
            rest += d;
            --q;
        }
        return q;
    };
    std::int64_t ru = 0, rv = 0;
    const std::int64_t qu = floor_division(u, ru);
    const std::int64_t qv = floor_division(v, rv);
    const std::uint64_t small = std::uint64_t(ru) * std::uint64_t(rv);
    const auto ud = std::uint64_t(d);
    return a + u * qv + qu * rv + std::int64_t(small / ud) + (small % ud != 0 ? 1 : 0);
}

// The fill the plain way: every row's edge crossings collected, rounded up
// exactly and sorted, then every pixel of every span in order.
std::vector<std::pair<int, int>> plain_fill(const std::vector<HT_DCI_Point>& v, int window_width, int window_height)
{
    std::vector<std::pair<int, int>> out;
    std::int64_t ymin = v[0].y, ymax = v[0].y;
    for (const HT_DCI_Point& p : v) {
        ymin = std::min<std::int64_t>(ymin, p.y);
        ymax = std::max<std::int64_t>(ymax, p.y);
    }
    const std::int64_t first_row = std::max<std::int64_t>(ymin, 0);
    const std::int64_t end_row = std::min<std::int64_t>(ymax, std::int64_t(window_height) + 1);
    for (std::int64_t y = first_row; y < end_row; ++y) {
        std::vector<std::int64_t> xs;
        for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
            const HT_DCI_Point& a = v[i];
            const HT_DCI_Point& b = v[j];
            if ((a.y <= y) != (b.y <= y))
                xs.push_back(rounded_up_crossing(a.x, y - a.y, std::int64_t(b.x) - a.x, std::int64_t(b.y) - a.y));
        }
        std::sort(xs.begin(), xs.end());
        for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
            const std::int64_t x0 = std::max<std::int64_t>(0, xs[k]);
            const std::int64_t x1 = std::min<std::int64_t>(std::int64_t(window_width) + 1, xs[k + 1]);
            for (std::int64_t x = x0; x < x1; ++x)
                out.emplace_back(int(x), int(y));
        }
    }
    return out;
}

// A device that also draws spans: it records each span's dots in order.
class SpanRecorder : public Recorder {
public:
    SpanRecorder() { span_action.install(this, &SpanRecorder::span); }
    int spans = 0;
    std::vector<int> batches;  // spans per call

private:
    static void span(HT_Renderer_Data* d, const HT_Rendition*, int count, const HT_Span* batch, std::int32_t)
    {
        auto* self = static_cast<SpanRecorder*>(d);
        self->batches.push_back(count);
        for (int k = 0; k < count; ++k) {
            ++self->spans;
            for (std::int64_t x = batch[k].first; x <= batch[k].last; ++x)
                self->pixels.emplace_back(int(x), batch[k].y);
        }
    }
};

TEST(FillPolygon, DotsAndSpansFollowThePlainScanlineLoop)
{
    std::mt19937 random(77);
    auto coordinate = [&random]() { return int(random() % 140) - 20; };
    for (int round = 0; round < 300; ++round) {
        // Triangles, quadrilaterals, self-crossing and many-sided polygons
        // reaching past the window, with repeated and collinear points.
        const int count = round % 5 == 4 ? 3 + int(random() % 14) : 3 + round % 2;
        std::vector<HT_DCI_Point> v;
        for (int i = 0; i < count; ++i)
            v.push_back({coordinate(), i > 0 && random() % 7 == 0 ? v.back().y : coordinate(), 5});
        // Every second point of a doubled list: the stride.
        std::vector<HT_DCI_Point> strided;
        for (const HT_DCI_Point& p : v) {
            strided.push_back(p);
            strided.push_back({-999, -999, 0});
        }
        const auto expected = plain_fill(v, 100, 100);
        Recorder dots;
        HD_Fill_2DI_Polygon(&dots, nullptr, count, strided.data(), 2, 1, false, false);
        EXPECT_EQ(dots.pixels, expected) << "round " << round;
        SpanRecorder spans;
        HD_Fill_2DI_Polygon(&spans, nullptr, count, v.data(), 1, 1, false, false);
        EXPECT_EQ(spans.pixels, expected) << "round " << round;
        EXPECT_LE(spans.spans, int(expected.size()));
        // Narrowed rows: the same pixels on those rows, none on others.
        SpanRecorder band;
        band.span_rows.low = coordinate();
        band.span_rows.high = band.span_rows.low + int(random() % 40);
        HD_Fill_2DI_Polygon(&band, nullptr, count, v.data(), 1, 1, false, false);
        std::vector<std::pair<int, int>> in_band;
        for (const auto& pixel : expected)
            if (pixel.second >= band.span_rows.low && pixel.second <= band.span_rows.high)
                in_band.push_back(pixel);
        EXPECT_EQ(band.pixels, in_band) << "round " << round;
    }
}

// Polygons with far points: the window's rows cross long edges at columns
// that are almost whole, around and beyond 2^22 (the limit of whole-number
// stepping) and at the ends of the 32-bit range.
TEST(FillPolygon, FarPointsFollowThePlainScanlineLoop)
{
    std::mt19937 random(91);
    const std::int64_t reaches[] = {1000, (1 << 22) - 7, 1 << 22, (1 << 22) + 1, 1 << 27, INT32_MAX};
    for (int round = 0; round < 120; ++round) {
        const std::int64_t reach = reaches[round % 6];
        auto far = [&random, reach]() {
            const std::int64_t value = reach - std::int64_t(random() % 97);
            return static_cast<std::int32_t>(random() % 2 ? value : -std::min<std::int64_t>(value, INT32_MAX));
        };
        auto near = [&random]() { return int(random() % 260) - 30; };
        std::vector<HT_DCI_Point> v;
        const int count = 3 + round % 3;
        for (int i = 0; i < count; ++i) {
            if (random() % 3 == 0)
                v.push_back({near(), near(), 0});
            else if (random() % 2)
                v.push_back({far(), near(), 0});
            else
                v.push_back({random() % 2 ? far() : near(), far(), 0});
        }
        SpanRecorder spans;
        spans.current_options().set_window_size(200, 200);
        HD_Fill_2DI_Polygon(&spans, nullptr, count, v.data(), 1, 1, false, false);
        EXPECT_EQ(spans.pixels, plain_fill(v, 200, 200)) << "round " << round;
    }
}

// A device that keeps the spans of each row, joined where they touch.
class RowRecorder : public Recorder {
public:
    RowRecorder() { span_action.install(this, &RowRecorder::span); }
    std::map<int, std::vector<std::pair<int, int>>> rows;  // first and last columns
    bool overlapped = false;

private:
    static void span(HT_Renderer_Data* d, const HT_Rendition*, int count, const HT_Span* batch, std::int32_t)
    {
        auto* self = static_cast<RowRecorder*>(d);
        for (int k = 0; k < count; ++k) {
            auto& row = self->rows[batch[k].y];
            row.emplace_back(batch[k].first, batch[k].last);
            std::sort(row.begin(), row.end());
            for (std::size_t i = 1; i < row.size();) {
                self->overlapped = self->overlapped || row[i].first <= row[i - 1].second;
                if (row[i].first <= row[i - 1].second + 1) {
                    row[i - 1].second = std::max(row[i - 1].second, row[i].second);
                    row.erase(row.begin() + std::ptrdiff_t(i));
                } else {
                    ++i;
                }
            }
        }
    }
};

// Edges from points far off the page cross its rows where whole-number
// arithmetic puts them, up to the ends of the 32-bit range: a left edge
// takes a pixel on it in, a right edge leaves it out. Each case gives the
// columns [from, to) it paints on a row; the window is 2409 x 3000.
using Columns = std::pair<std::int64_t, std::int64_t>;

struct FarEdgeCase {
    const char* name;
    std::vector<HT_DCI_Point> strip;  // a triangle, or a triangle strip
    Columns (*columns)(std::int64_t y);
};

void PrintTo(const FarEdgeCase& c, std::ostream* out) { *out << c.name; }

constexpr std::int64_t kFarWidth = 2409, kFarHeight = 3000;

class FarEdges : public ::testing::TestWithParam<FarEdgeCase> {};

TEST_P(FarEdges, CrossRowsWhereTheFillRuleSays)
{
    const FarEdgeCase& c = GetParam();
    RowRecorder r;
    r.current_options().set_window_size(int(kFarWidth), int(kFarHeight));
    if (c.strip.size() == 3)
        HD_Fill_2DI_Polygon(&r, nullptr, 3, c.strip.data(), 1, 1, false, false);
    else
        HD_Standard_Draw_DCI_Polytriangle(&r, nullptr, int(c.strip.size()), c.strip.data());
    std::vector<std::string> wrong;  // rows that differ
    for (std::int64_t y = 0; y <= kFarHeight; ++y) {
        const auto [from, to] = c.columns(y);
        const std::int64_t first = std::max<std::int64_t>(from, 0), end = std::min(to, kFarWidth + 1);
        std::vector<std::pair<int, int>> expected;
        if (first < end)
            expected.emplace_back(int(first), int(end - 1));
        const auto found = r.rows.find(int(y));
        const auto painted = found == r.rows.end() ? std::vector<std::pair<int, int>>{} : found->second;
        if (painted != expected)
            wrong.push_back("row " + std::to_string(y) + ": " + std::to_string(painted.size()) + " spans from " +
                            (painted.empty() ? std::string("-") : std::to_string(painted[0].first)) + ", expected " +
                            std::to_string(first) + " to " + std::to_string(end - 1));
    }
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " rows differ, the first " << wrong.front();
    ASSERT_FALSE(r.rows.empty());
    EXPECT_GE(r.rows.begin()->first, 0);
    EXPECT_LE(r.rows.rbegin()->first, kFarHeight);
    EXPECT_FALSE(r.overlapped);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Fill, FarEdges, ::testing::Values(
    // polygon 100 100 1000000000 1000000000 2400 100: the left edge is the
    // diagonal x = y; the right one, 2400 + k - k * 2300 / 999999900 at
    // row 100 + k, rounds up to 2300 + y.
    FarEdgeCase{"LeftEdgeTakesTheDiagonalIn",
                {{100, 100, 0}, {1000000000, 1000000000, 0}, {2400, 100, 0}},
                [](std::int64_t y) { return y >= 100 ? Columns{y, 2300 + y} : Columns{}; }},
    // polygon 100 100 1000000000 1000000000 -999999800 1000000000: the
    // diagonal is the right edge, the left one is x = 200 - y.
    FarEdgeCase{"RightEdgeLeavesTheDiagonalOut",
                {{100, 100, 0}, {1000000000, 1000000000, 0}, {-999999800, 1000000000, 0}},
                [](std::int64_t y) { return y >= 100 ? Columns{200 - y, y} : Columns{}; }},
    // polygon 100 100 2400 100 1000000000 1000000000 100 2000, as the
    // strip 0 1 3 2: x = 100 on the left up to row 2000, where the far
    // edge from (100, 2000) starts at 100 exactly; 100 + k + k * 1900 /
    // 999998000 at row 2000 + k beyond, which rounds up to 101 + k.
    FarEdgeCase{"CornerOnAFarEdgeIsPainted",
                {{100, 100, 0}, {2400, 100, 0}, {100, 2000, 0}, {1000000000, 1000000000, 0}},
                [](std::int64_t y) {
                    const std::int64_t left = y <= 2000 ? 100 : y - 1899;
                    return y >= 100 ? Columns{left, 2300 + y} : Columns{};
                }},
    // The diagonal from one corner of the 32-bit plane to the other: the
    // differences are 2^32 - 1, their products past 2^63.
    FarEdgeCase{"DiagonalOfThe32BitPlaneOnTheLeft",
                {{INT32_MIN, INT32_MIN, 0}, {INT32_MAX, INT32_MAX, 0}, {INT32_MAX, INT32_MIN, 0}},
                [](std::int64_t y) { return Columns{y, INT32_MAX}; }},
    FarEdgeCase{"DiagonalOfThe32BitPlaneOnTheRight",
                {{INT32_MIN, INT32_MIN, 0}, {INT32_MAX, INT32_MAX, 0}, {INT32_MIN, INT32_MAX, 0}},
                [](std::int64_t y) { return Columns{INT32_MIN, y}; }}),
    [](const ::testing::TestParamInfo<FarEdgeCase>& info) { return std::string(info.param.name); });
// clang-format on

// Tall polygons give more spans than one call carries: they come in several
// calls, in the order the dots would.
TEST(FillPolygon, SpansOfTallPolygonsComeInSeveralCalls)
{
    // A thin slanted band of 900 rows, and a self-crossing zigzag with two
    // or more spans a row.
    const std::vector<std::vector<HT_DCI_Point>> shapes = {
        {{0, 0, 1}, {3, 0, 1}, {303, 900, 1}, {300, 900, 1}},
        {{0, 0, 1}, {200, 700, 1}, {10, 650, 1}, {190, 20, 1}, {100, 800, 1}},
    };
    for (const auto& shape : shapes) {
        Recorder dots;
        SpanRecorder spans;
        dots.current_options().set_window_size(400, 1000);
        spans.current_options().set_window_size(400, 1000);
        HD_Fill_2DI_Polygon(&dots, nullptr, int(shape.size()), shape.data(), 1, 1, false, false);
        HD_Fill_2DI_Polygon(&spans, nullptr, int(shape.size()), shape.data(), 1, 1, false, false);
        EXPECT_EQ(spans.pixels, dots.pixels);
        ASSERT_GT(spans.batches.size(), 2u);
        for (int count : spans.batches)
            EXPECT_TRUE(count >= 1 && count <= 256) << count;
    }
}

TEST(StandardBitonal, FormatDecidesWhichBitIsForeground)
{
    const unsigned char rows[] = {0xA0, 0x40};  // row 0: 1 0 1, row 1: 0 1 0
    const HT_DCI_Point start{2, 5, 0}, end{4, 4, 0};
    Recorder one, three;
    HT_Bitonal_Format f1 = 1, f3 = 3;
    HD_Standard_Draw_DCI_Bitonal_Image(&one, nullptr, &start, &end, 1, rows, &f1);
    HD_Standard_Draw_DCI_Bitonal_Image(&three, nullptr, &start, &end, 1, rows, &f3);
    EXPECT_EQ(one.set(), (Pixels{{2, 5}, {4, 5}, {3, 4}}));
    EXPECT_EQ(three.set(), (Pixels{{3, 5}, {2, 4}, {4, 4}}));
}

TEST(RendererActions, SwitchingOffLeavesOnlyWhatTheDeviceInstalls)
{
    Recorder r;
    EXPECT_TRUE(r.polytriangle_action.usable());
    r.switch_standard_actions_off();
    EXPECT_FALSE(r.polytriangle_action.usable());
    EXPECT_FALSE(r.bitonal_image_action.usable());
    EXPECT_EQ(r.dci_image_action.owner, nullptr);
    EXPECT_TRUE(r.dot_action.usable());
}

}
