// The drawing actions on small pages, called through the action records
// as the host's renderer calls them. Expected pixels follow from the page
// conventions: host (x, y) is page column x, page row m_rows - y.
#include "device_fixture.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

class Actions : public DeviceFixture {
protected:
    // A page of 16 x 6 pixels: w = 5, h = 4 dots, m_rows 5, window 15.
    void small(int color_system, LONG back = 0, std::vector<std::pair<std::wstring, LONG>> longs = {},
               std::vector<std::pair<std::wstring, bool>> bools = {})
    {
        HostSetup s;
        s.color_system = color_system;
        s.longs = std::move(longs);
        s.longs.push_back({L"RASTER_RGB_Back_Color", back});
        s.bools = std::move(bools);
        start(s);
        begin();
    }
    void dot(int x, int y, const std::uint32_t* color = nullptr)
    {
        const HT_DCI_Point p{x, y, 0};
        dev->dot_action.function(dev->dot_action.owner, &rendition, &p, color);
    }
    void dot(int x, int y, std::uint32_t color) { dot(x, y, &color); }
    int count(std::uint32_t value) const
    {
        int n = 0;
        for (const auto& row : page())
            for (std::uint32_t v : row)
                n += v == value;
        return n;
    }
    // Writes a page pixel directly, so that an action writing the value of
    // a cleared page shows.
    void paint(int x, int y, std::uint32_t value)
    {
        Atil::ImageContext* ctx = dev->m_raster.m_context;
        ASSERT_NE(ctx, nullptr);
        switch (dev->m_raster.m_image->bitsPerPixel()) {
        case 1:
            ASSERT_TRUE(ctx->put1(x, y, value != 0));
            break;
        case 8:
            ASSERT_TRUE(ctx->put8(x, y, static_cast<std::uint8_t>(value)));
            break;
        default:
            ASSERT_TRUE(ctx->put32(x, y, value));
        }
    }
    HT_Rendition rendition;
};

// A page pixel and the value it must hold.
struct Probe {
    int x, y;
    std::uint32_t value;
};

// Dots in the 8-bit system: host (x, y) lands on page column x, row 5 - y,
// in the colour argument's index or, without one, the rendition's.
struct FlippedDot {
    const char* name;
    int x, y;
    bool rendition_index;
    std::uint32_t index;
    Probe lands;
};

class FlippedDots : public Actions, public ::testing::WithParamInterface<FlippedDot> {};

TEST_P(FlippedDots, LandOnTheirPageRow)
{
    const FlippedDot& c = GetParam();
    small(0);
    *output_driver = nullptr;
    if (c.rendition_index) {
        rendition.color_index = static_cast<std::uint8_t>(c.index);
        dot(c.x, c.y);
    } else {
        dot(c.x, c.y, c.index);
    }
    EXPECT_EQ(*output_driver, dev);
    EXPECT_EQ(pixel(c.lands.x, c.lands.y), c.lands.value);
    EXPECT_EQ(count(0), 16 * 6 - 1);
}

INSTANTIATE_TEST_SUITE_P(Points, FlippedDots,
                         ::testing::Values(FlippedDot{"FarCornerIsTopRight", 15, 5, false, 3, {15, 0, 3}},
                                           FlippedDot{"RenditionIndex", 2, 1, true, 9, {2, 4, 9}}),
                         [](const ::testing::TestParamInfo<FlippedDot>& info) { return std::string(info.param.name); });

// Host points just outside 0..15 by 0..5.
struct OutsideDot {
    const char* name;
    int x, y;
};

class OutsideDots : public Actions, public ::testing::WithParamInterface<OutsideDot> {};

TEST_P(OutsideDots, AreDropped)
{
    small(0);
    *output_driver = nullptr;
    dot(GetParam().x, GetParam().y, 4);
    EXPECT_EQ(*output_driver, dev);
    EXPECT_EQ(count(4), 0);
    EXPECT_EQ(count(0), 16 * 6);
}

INSTANTIATE_TEST_SUITE_P(Edges, OutsideDots,
                         ::testing::Values(OutsideDot{"PastTheRight", 16, 0}, OutsideDot{"BelowTheBottom", 0, -1},
                                           OutsideDot{"AboveTheTop", 0, 6}, OutsideDot{"LeftOfThePage", -1, 0}),
                         [](const ::testing::TestParamInfo<OutsideDot>& info) { return std::string(info.param.name); });

// 32-bit dots: the page holds red, green, blue and the fourth byte, with
// pure black and pure white exchanged.
struct RgbDot {
    const char* name;
    bool rendition_colour;  // drawn in the rendition's colour, not the argument's
    std::uint32_t color;
    std::uint32_t on_page;
};

class RgbDots : public Actions, public ::testing::WithParamInterface<RgbDot> {};

TEST_P(RgbDots, ExchangePureBlackAndWhite)
{
    small(1);
    paint(0, 0, page_bytes(9, 9, 9, 9));
    if (GetParam().rendition_colour) {
        rendition.color = GetParam().color;
        dot(0, 5);
    } else {
        dot(0, 5, GetParam().color);
    }
    EXPECT_EQ(pixel(0, 0), GetParam().on_page);
}

INSTANTIATE_TEST_SUITE_P(
    Colours, RgbDots,
    ::testing::Values(RgbDot{"BlackIsWhiteOnThePage", false, 0x00000000u, page_bytes(255, 255, 255, 0)},
                      RgbDot{"WhiteIsBlackOnThePage", false, 0x00FFFFFFu, page_bytes(0, 0, 0, 0)},
                      // bytes 255, 0, 0, 128: blue
                      RgbDot{"BlueKeepsItsFourthByte", false, 0x800000FFu, page_bytes(0, 0, 255, 128)},
                      RgbDot{"RenditionColour", true, host_rgb(1, 2, 3), page_bytes(1, 2, 3, 0)}),
    [](const ::testing::TestParamInfo<RgbDot>& info) { return std::string(info.param.name); });

// 1-bit dots: on a black background every other colour is ink, on any
// other background black is.
struct BitonalDot {
    const char* name;
    LONG back;
    std::uint32_t color;
    std::uint32_t bit;
};

class BitonalDots : public Actions, public ::testing::WithParamInterface<BitonalDot> {};

TEST_P(BitonalDots, DependOnTheBackground)
{
    small(2, GetParam().back);
    paint(0, 0, !GetParam().bit);
    dot(0, 5, GetParam().color);
    EXPECT_EQ(pixel(0, 0), GetParam().bit);
}

INSTANTIATE_TEST_SUITE_P(Backgrounds, BitonalDots,
                         ::testing::Values(BitonalDot{"BlackOnBlackIsClear", 0, host_rgb(0, 0, 0), 0},
                                           BitonalDot{"RedOnBlackIsInk", 0, host_rgb(255, 0, 0), 1},
                                           BitonalDot{"BlackOnWhiteIsInk", 0xFFFFFF, host_rgb(0, 0, 0), 1},
                                           BitonalDot{"RedOnWhiteIsClear", 0xFFFFFF, host_rgb(255, 0, 0), 0}),
                         [](const ::testing::TestParamInfo<BitonalDot>& info) { return std::string(info.param.name); });

// At 600 dpi, 4.234 mm is 100 dots: w = h = 99, m_rows 100, window 109.
class BigDot : public Actions {
protected:
    void page_of(float mm)
    {
        HostSetup s;
        s.units = 1;
        s.dpi_x = s.dpi_y = 600;
        s.area[1] = s.area[3] = mm;
        start(s);
        begin();
    }
    std::vector<std::pair<int, int>> painted(std::uint32_t value) const
    {
        std::vector<std::pair<int, int>> at;
        auto rows = page();
        for (int y = 0; y < int(rows.size()); ++y)
            for (int x = 0; x < int(rows[std::size_t(y)].size()); ++x)
                if (rows[std::size_t(y)][std::size_t(x)] == value)
                    at.emplace_back(x, y);
        return at;
    }
    static std::vector<std::pair<int, int>> block(int c, int r)
    {
        std::vector<std::pair<int, int>> at;
        for (int y = r; y < r + 4; ++y)
            for (int x = c; x < c + 4; ++x)
                at.emplace_back(x, y);
        return at;
    }
};

// Where the 4 x 4 block of a host point lands: its top-left page column and
// row.
struct BlockCase {
    const char* name;
    int x, y;
    int column, row;
};

class BigDots : public BigDot, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(BigDots, BlockIsMovedInsideThePage)
{
    page_of(4.234f);
    ASSERT_EQ(dev->m_rows, 100);
    ASSERT_EQ(dev->m_window_width, 109);
    dot(GetParam().x, GetParam().y, 1);
    EXPECT_EQ(painted(1), block(GetParam().column, GetParam().row));
}

INSTANTIATE_TEST_SUITE_P(Points, BigDots,
                         ::testing::Values(BlockCase{"Inside", 5, 10, 4, 88}, BlockCase{"Origin", 0, 0, 0, 97},
                                           BlockCase{"FarCorner", 109, 100, 106, 0}),
                         [](const ::testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

TEST_F(BigDot, TinyPageKeepsTheBlockInside)
{
    page_of(0.05f);  // 1.18 dots: w = h = 0, m_rows 1
    ASSERT_EQ(dev->m_rows, 1);
    dot(0, 0, 7);
    EXPECT_EQ(painted(7).size(), 8u);  // 4 columns of the 2 page rows
}

// Spans against the dot action drawing the same dots one by one, for both
// dot kinds, every colour system, with and without a clip region; spans
// reach past the page on every side. They come in calls of one colour:
// scattered spans, and walks of neighbouring rows (one or two spans a row,
// drifting left and right, up or down) as a polygon fill hands them over.
struct SpanCase {
    const char* name;
    int color_system;
    int dpi;
    bool clipped;
    LONG back;
};

class Spans : public Actions, public ::testing::WithParamInterface<SpanCase> {};

TEST_P(Spans, DrawWhatTheirDotsDraw)
{
    const SpanCase& c = GetParam();
    HostSetup s;
    s.color_system = c.color_system;
    s.units = 1;
    s.dpi_x = s.dpi_y = float(c.dpi);
    s.area[1] = 6.0f;
    s.area[3] = 5.0f;
    s.longs = {{L"RASTER_RGB_Back_Color", c.back}};
    start(s);
    begin();
    ASSERT_TRUE(dev->span_action.usable());
    HT_Contour_Set_Data region;
    region.add_contour({{5, 3, 0}, {120, 20, 0}, {60, 110, 0}});
    rendition.clip_region = c.clipped ? &region : nullptr;
    const std::uint32_t colors[] = {0x000000u, 0xFFFFFFu, 0x3366CCu, 0x00FF00u};

    std::mt19937 random(static_cast<unsigned>(c.color_system * 10 + c.dpi + c.clipped));
    auto below = [&random](int n) { return int(random() % unsigned(n)); };
    const int width = dev->m_window_width, rows = dev->m_rows;
    struct Call {
        int color;
        std::vector<HT_Span> spans;
    };
    std::vector<Call> calls;
    for (int k = 0; k < 60; ++k) {
        Call call{k % 4, {}};
        if (k % 2 == 0) {
            for (int n = 1 + below(8); n > 0; --n) {
                const int first = below(width + 20) - 10;
                call.spans.push_back({below(rows + 8) - 4, first, first + below(width / 2 + 1)});
            }
        } else {
            const int step = k % 4 == 1 ? 1 : -1;
            int y = below(rows + 8) - 4, first = below(width + 20) - 10, length = below(12);
            for (int n = 2 + below(40); n > 0; --n, y += step) {
                first += below(7) - 3;
                length = std::max(0, length + below(5) - 2);
                call.spans.push_back({y, first, first + length});
                if (below(4) == 0)
                    call.spans.push_back({y, first + length + 2 + below(6), first + length + 9 + below(6)});
            }
        }
        calls.push_back(call);
    }
    for (const Call& call : calls) {
        rendition.color = colors[call.color];
        rendition.color_index = static_cast<std::uint8_t>(call.color * 50);
        dev->span_action.function(dev, &rendition, int(call.spans.size()), call.spans.data(), 0);
    }
    const auto spans = page();
    dev->clear_action.function(dev);
    for (const Call& call : calls) {
        rendition.color = colors[call.color];
        rendition.color_index = static_cast<std::uint8_t>(call.color * 50);
        for (const HT_Span& span : call.spans)
            for (int x = span.first; x <= span.last; ++x)
                dot(x, span.y);
    }
    EXPECT_EQ(spans, page());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Spans,
    ::testing::Values(SpanCase{"Palette300", 0, 300, false, 0}, SpanCase{"Palette600", 0, 600, false, 0},
                      SpanCase{"Palette600Clipped", 0, 600, true, 0}, SpanCase{"Rgb300Clipped", 1, 300, true, 0},
                      SpanCase{"Rgb600", 1, 600, false, 0}, SpanCase{"Bitonal300", 2, 300, false, 0xFFFFFF},
                      SpanCase{"Bitonal600", 2, 600, false, 0}, SpanCase{"Bitonal600Clipped", 2, 600, true, 0xFFFFFF}),
    [](const ::testing::TestParamInfo<SpanCase>& info) { return std::string(info.param.name); });

// Strips filled through the span action leave the page the dot action
// leaves when the renderer has no span action: the triangles of a strip
// share edges and overlap, and strips of other colours overlap them, many
// times over, across the page's 64-row strips and 64-pixel words and past
// its edges.
struct FillCase {
    const char* name;
    int color_system;
    int dpi;
    int strips = 150;  // few cover the page less than once
};

class Fills : public Actions, public ::testing::WithParamInterface<FillCase> {};

TEST_P(Fills, MatchTheirDots)
{
    HostSetup s;
    s.color_system = GetParam().color_system;
    s.units = 1;
    s.dpi_x = s.dpi_y = float(GetParam().dpi);
    s.area[1] = 6.0f;
    s.area[3] = 20.0f;
    start(s);
    begin();
    std::mt19937 random(5);
    const int width = dev->m_window_width, rows = dev->m_rows;
    struct Strip {
        std::vector<HT_DCI_Point> points;
        std::uint32_t color;
    };
    std::vector<Strip> strips;
    for (int k = 0; k < GetParam().strips; ++k) {
        // Black and other colours for the 1-bit page.
        Strip strip{{}, k % 3 ? 0x3366CCu + std::uint32_t(k) : 0x000000u};
        const int count = 3 + int(random() % 7);
        // Near a centre, so that the triangles of a strip overlap; some
        // of them tall and wide.
        const int reach_x = k % 5 ? 20 : 90, reach_y = k % 5 ? 30 : 150;
        const int cx = int(random() % unsigned(width + 20)) - 10, cy = int(random() % unsigned(rows + 20)) - 10;
        for (int n = 0; n < count; ++n)
            strip.points.push_back({cx + int(random() % unsigned(2 * reach_x + 1)) - reach_x,
                                    cy + int(random() % unsigned(2 * reach_y + 1)) - reach_y, 0});
        strips.push_back(strip);
    }
    auto draw = [&] {
        for (std::size_t k = 0; k < strips.size(); ++k) {
            rendition.color = strips[k].color;
            rendition.color_index = static_cast<std::uint8_t>(k % 250 + 1);
            dev->polytriangle_action.function(dev, &rendition, int(strips[k].points.size()), strips[k].points.data());
        }
    };
    draw();
    const auto spans = page();
    dev->clear_action.function(dev);
    dev->span_action.reset();
    draw();
    EXPECT_EQ(spans, page());
}

INSTANTIATE_TEST_SUITE_P(Kinds, Fills,
                         ::testing::Values(FillCase{"Palette300", 0, 300}, FillCase{"Palette600", 0, 600},
                                           FillCase{"Rgb300", 1, 300}, FillCase{"Rgb600", 1, 600},
                                           FillCase{"Bitonal300", 2, 300}, FillCase{"Bitonal600", 2, 600},
                                           FillCase{"FewPalette600", 0, 600, 12}, FillCase{"FewRgb300", 1, 300, 12}),
                         [](const ::testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

// Fills reach the page in the order they were drawn with everything else:
// what is drawn after a fill lies over it, what is cleared or left on an
// earlier page is gone. On the 16 x 6 page host y 0 is page row 5.
TEST_F(Actions, FillsKeepTheirPlaceAmongTheOtherActions)
{
    small(0);
    const HT_DCI_Point left[] = {{0, 0, 0}, {6, 0, 0}, {0, 3, 0}, {6, 3, 0}};   // columns 0-5, rows 3-5
    const HT_DCI_Point right[] = {{3, 0, 0}, {6, 0, 0}, {3, 3, 0}, {6, 3, 0}};  // columns 3-5
    auto fill = [this](const HT_DCI_Point* strip, int index) {
        rendition.color_index = static_cast<std::uint8_t>(index);
        dev->polytriangle_action.function(dev, &rendition, 4, strip);
    };
    const HT_DCI_Point cell[] = {{2, 1, 0}, {3, 1, 0}, {2, 2, 0}, {3, 2, 0}};  // column 2, row 4
    fill(left, 4);
    fill(right, 5);
    dot(2, 1, 9);
    EXPECT_EQ(pixel(2, 4), 9u);
    EXPECT_EQ(pixel(1, 4), 4u);
    EXPECT_EQ(pixel(3, 4), 5u);
    EXPECT_EQ(count(4), 8);
    EXPECT_EQ(count(5), 9);
    fill(cell, 6);
    EXPECT_EQ(pixel(2, 4), 6u);
    EXPECT_EQ(count(9), 0);

    fill(left, 6);
    dev->clear_action.function(dev);
    EXPECT_EQ(count(0), 16 * 6);

    fill(left, 7);
    begin();  // the next picture, on a page of its own
    EXPECT_EQ(count(0), 16 * 6);
}

// More fills than the device holds at once: the first still lies under the
// ones after it, and the last one drawn on a pixel is what it shows.
TEST_F(Actions, FillsBeyondWhatIsHeldAreDrawnInOrder)
{
    small(1);
    const HT_DCI_Point under[] = {{0, 0, 0}, {8, 0, 0}, {0, 3, 0}, {8, 3, 0}};  // columns 0-7, rows 3-5
    const HT_DCI_Point over[] = {{4, 1, 0}, {8, 1, 0}, {4, 2, 0}, {8, 2, 0}};   // columns 4-7 of row 4
    rendition.color = host_rgb(10, 20, 30);
    dev->polytriangle_action.function(dev, &rendition, 4, under);
    const int fills = int(Held_Fills::max_fills) + 3;
    for (int k = 1; k <= fills; ++k) {
        rendition.color = host_rgb(k % 200, 1, 2);
        dev->polytriangle_action.function(dev, &rendition, 4, over);
    }
    // A 32-bit page pixel holds red, green and blue in memory order.
    const std::uint32_t first = 10 | 20 << 8 | 30 << 16, last = std::uint32_t(fills % 200) | 1 << 8 | 2 << 16;
    EXPECT_EQ(pixel(0, 4), first);
    EXPECT_EQ(pixel(3, 5), first);
    EXPECT_EQ(pixel(4, 4), last);
    EXPECT_EQ(pixel(7, 4), last);
    EXPECT_EQ(pixel(4, 3), first);
}

// Every other action draws over the fills held before it, at either
// resolution: on a page of 3 x 3 mm wholly filled in index 4 (or a true
// colour), each action draws at host (10, 10), page column 10, row
// m_rows - 10, which then shows what the action drew.
struct AfterFillCase {
    const char* name;
    int color_system;
    float dpi;
    void (*draw)(RASTER_Driver* d, HT_Rendition& rendition);
    std::uint32_t drawn;  // the page value at column 10, row m_rows - 10
};

class ActionsAfterAFill : public Actions, public ::testing::WithParamInterface<AfterFillCase> {};

TEST_P(ActionsAfterAFill, DrawOverIt)
{
    const AfterFillCase& c = GetParam();
    HostSetup s;
    s.color_system = c.color_system;
    s.units = 1;
    s.dpi_x = s.dpi_y = c.dpi;
    s.area[1] = s.area[3] = 3.0f;
    start(s);
    begin();
    ASSERT_EQ(dev->m_dpi, int(c.dpi));
    rendition.color_index = 4;
    rendition.color = host_rgb(40, 50, 60);
    const HT_DCI_Point whole[] = {{-5, -5, 0}, {200, -5, 0}, {-5, 200, 0}, {200, 200, 0}};
    dev->polytriangle_action.function(dev, &rendition, 4, whole);
    ASSERT_FALSE(dev->m_raster.m_held_fills.empty());
    rendition.color_index = 9;
    rendition.color = host_rgb(1, 2, 3);
    c.draw(dev, rendition);
    EXPECT_EQ(pixel(10, dev->m_rows - 10), c.drawn);
    EXPECT_EQ(pixel(30, 5), c.color_system == 0 ? 4u : page_bytes(40, 50, 60));
}

void dot_over(RASTER_Driver* d, HT_Rendition& rendition)
{
    const HT_DCI_Point p{10, 10, 0};
    d->dot_action.function(d->dot_action.owner, &rendition, &p, nullptr);
}

void span_over(RASTER_Driver* d, HT_Rendition& rendition)
{
    const HT_Span span{10, 9, 11};
    d->span_action.function(d->span_action.owner, &rendition, 1, &span, 0);
}

void index_row_over(RASTER_Driver* d, HT_Rendition& rendition)
{
    const unsigned char nine[] = {9};
    const HT_DCI_Point start{10, 10, 0};
    d->index8_image_action.function(d->index8_image_action.owner, &rendition, &start, &start, 1, nine);
}

void rgb_row_over(RASTER_Driver* d, HT_Rendition& rendition)
{
    const std::uint32_t pixel[] = {host_rgb(1, 2, 3)};
    const HT_DCI_Point start{10, 10, 0};
    d->rgb32_image_action.function(d->rgb32_image_action.owner, &rendition, &start, &start, 4,
                                   reinterpret_cast<const unsigned char*>(pixel));
}

// A polytriangle the host fills itself: clipped (to a region holding the
// probe) or in mode 64.
void host_filled_over(RASTER_Driver* d, HT_Rendition& rendition, bool clipped)
{
    HT_Contour_Set_Data clip;
    clip.add_contour({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}});
    rendition.clip_region = clipped ? &clip : nullptr;
    rendition.mode = clipped ? 0 : 64;
    const HT_DCI_Point strip[] = {{5, 5, 0}, {15, 5, 0}, {5, 15, 0}, {15, 15, 0}};
    d->polytriangle_action.function(d->polytriangle_action.owner, &rendition, 4, strip);
    rendition.clip_region = nullptr;
    rendition.mode = 0;
}

void clipped_strip_over(RASTER_Driver* d, HT_Rendition& rendition) { host_filled_over(d, rendition, true); }

void mode64_strip_over(RASTER_Driver* d, HT_Rendition& rendition) { host_filled_over(d, rendition, false); }

INSTANTIATE_TEST_SUITE_P(
    Actions, ActionsAfterAFill,
    ::testing::Values(AfterFillCase{"Dot", 0, 300, dot_over, 9}, AfterFillCase{"BigDot", 0, 600, dot_over, 9},
                      AfterFillCase{"RgbBigDot", 1, 600, dot_over, page_bytes(1, 2, 3)},
                      AfterFillCase{"Span", 0, 300, span_over, 9},
                      AfterFillCase{"BigSpan", 1, 600, span_over, page_bytes(1, 2, 3)},
                      AfterFillCase{"IndexRow", 0, 300, index_row_over, 9},
                      AfterFillCase{"RgbRow", 1, 600, rgb_row_over, page_bytes(1, 2, 3)},
                      AfterFillCase{"ClippedStrip", 0, 300, clipped_strip_over, 9},
                      AfterFillCase{"BigClippedStrip", 1, 600, clipped_strip_over, page_bytes(1, 2, 3)},
                      AfterFillCase{"Mode64Strip", 0, 300, mode64_strip_over, 9},
                      AfterFillCase{"BigMode64Strip", 1, 600, mode64_strip_over, page_bytes(1, 2, 3)}),
    [](const ::testing::TestParamInfo<AfterFillCase>& info) { return std::string(info.param.name); });

// A configuration established during a picture finds the held fills drawn
// in the geometry they were given in: on the page at once, none held.
TEST_F(Actions, EstablishingTheConfigurationDrawsTheHeldFills)
{
    small(0);
    rendition.color_index = 4;
    const HT_DCI_Point whole[] = {{-5, -5, 0}, {30, -5, 0}, {-5, 10, 0}, {30, 10, 0}};
    dev->polytriangle_action.function(dev, &rendition, 4, whole);
    ASSERT_FALSE(dev->m_raster.m_held_fills.empty());
    dev->establish_configuration();
    EXPECT_TRUE(dev->m_raster.m_held_fills.empty());
    EXPECT_EQ(dev->m_raster.m_context->get(0, 0), 4u);
    EXPECT_EQ(dev->m_raster.m_context->get(15, 5), 4u);
}

// Fills that cover a page many times over are drawn a 64-row strip at a
// time: on a page whose last row starts a strip of its own (m_rows 64 or
// 128: rows 0 to m_rows), that row is drawn like every other. 64 dots are
// 5.4187 mm at 300 dpi, 128 dots at 600 dpi.
struct LastStripCase {
    const char* name;
    float dpi;
    float mm;
    int rows;  // m_rows
};

class FillsOverThePage : public Actions, public ::testing::WithParamInterface<LastStripCase> {};

TEST_P(FillsOverThePage, ReachItsLastRow)
{
    HostSetup s;
    s.units = 1;
    s.dpi_x = s.dpi_y = GetParam().dpi;
    s.area[1] = 3.0f;
    s.area[3] = GetParam().mm;
    start(s);
    begin();
    ASSERT_EQ(dev->m_rows, GetParam().rows);
    const HT_DCI_Point whole[] = {{-10, -10, 0}, {200, -10, 0}, {-10, 400, 0}, {200, 400, 0}};
    for (int index : {4, 5, 6}) {
        rendition.color_index = static_cast<std::uint8_t>(index);
        dev->polytriangle_action.function(dev, &rendition, 4, whole);
    }
    EXPECT_EQ(count(6), (dev->m_window_width + 1) * (dev->m_rows + 1));
}

INSTANTIATE_TEST_SUITE_P(Pages, FillsOverThePage,
                         ::testing::Values(LastStripCase{"OneStrip", 300, 5.4187f, 64},
                                           LastStripCase{"TwoStrips", 300, 10.8373f, 128},
                                           LastStripCase{"TwoStripsAt600", 600, 5.4187f, 128}),
                         [](const ::testing::TestParamInfo<LastStripCase>& info) {
                             return std::string(info.param.name);
                         });

// The fills held stay within their bounds: once more fills, or more
// points, have come than are held at most, they are on the page already
// (read here without drawing anything) and none is held.
struct HeldBoundCase {
    const char* name;
    std::size_t fills;
    std::size_t points;  // of each fill
};

class HeldBounds : public Actions, public ::testing::WithParamInterface<HeldBoundCase> {};

TEST_P(HeldBounds, AreNeverPassed)
{
    small(1);
    // Columns 4 to 7 of page row 4, then the last point again and again.
    std::vector<HT_DCI_Point> strip = {{4, 1, 0}, {8, 1, 0}, {4, 2, 0}, {8, 2, 0}};
    strip.resize(GetParam().points, strip.back());
    std::uint32_t last = 0;
    for (std::size_t k = 1; k <= GetParam().fills; ++k) {
        rendition.color = host_rgb(int(k % 200), 1, 2);
        last = std::uint32_t(k % 200) | 1 << 8 | 2 << 16;
        dev->polytriangle_action.function(dev, &rendition, int(strip.size()), strip.data());
    }
    EXPECT_TRUE(dev->m_raster.m_held_fills.empty());
    EXPECT_EQ(dev->m_raster.m_context->get(4, 4), last);
    EXPECT_EQ(dev->m_raster.m_context->get(7, 4), last);
    EXPECT_EQ(dev->m_raster.m_context->get(3, 4), 0u);
}

INSTANTIATE_TEST_SUITE_P(Bounds, HeldBounds,
                         ::testing::Values(HeldBoundCase{"Fills", Held_Fills::max_fills + 1, 4},
                                           HeldBoundCase{"Points", 9, Held_Fills::max_points / 8}),
                         [](const ::testing::TestParamInfo<HeldBoundCase>& info) {
                             return std::string(info.param.name);
                         });

// The strip (0, 0), (6, 0), (0, 3), (6, 3) on a page of 21 x 21 dots (page
// row 21 is host y 0), drawn in index 4 from its first `points` points.
struct StripCase {
    const char* name;
    int points;
    bool clipped;  // to the host rectangle 0..2 by 0..10, filled by the host
    int painted;
    std::vector<Probe> probes;
};

class Strips : public Actions, public ::testing::WithParamInterface<StripCase> {};

TEST_P(Strips, FillTheirTriangles)
{
    const StripCase& c = GetParam();
    HostSetup s;
    s.area[1] = 20;
    s.area[3] = 20;  // m_rows 21
    start(s);
    begin();
    HT_Contour_Set_Data clip;
    clip.add_contour({{0, 0, 0}, {2, 0, 0}, {2, 10, 0}, {0, 10, 0}});
    rendition.clip_region = c.clipped ? &clip : nullptr;
    rendition.color_index = 4;
    const HT_DCI_Point strip[] = {{0, 0, 0}, {6, 0, 0}, {0, 3, 0}, {6, 3, 0}};
    dev->polytriangle_action.function(dev, &rendition, c.points, strip);
    EXPECT_EQ(count(4), c.painted);
    for (const Probe& p : c.probes)
        EXPECT_EQ(pixel(p.x, p.y), p.value) << "column " << p.x << ", row " << p.y;
}

INSTANTIATE_TEST_SUITE_P(
    Points, Strips,
    ::testing::Values(StripCase{"TwoPointsDrawNothing", 2, false, 0, {}},
                      StripCase{"FourPointsFillTwoTriangles", 4, false, 18, {{0, 21, 4}, {5, 19, 4}, {6, 21, 0}}},
                      // With a clip region the host's standard function fills, clipped.
                      StripCase{"ClippedGoesToTheHost", 4, true, 9, {}}),
    [](const ::testing::TestParamInfo<StripCase>& info) { return std::string(info.param.name); });

// 8-bit rows of three pixels (of four source bytes) onto page columns 1 to
// 3 of a row painted 200, with and without substitution.
struct IndexRowCase {
    const char* name;
    int change_color, draw_to_black, black_index;
    int compare[3], swap[3];
    unsigned char source[4];
    std::uint32_t written[3];
};

class IndexRows : public Actions, public ::testing::WithParamInterface<IndexRowCase> {};

TEST_P(IndexRows, WriteTheirIndexes)
{
    const IndexRowCase& c = GetParam();
    small(0);
    for (int x = 0; x < 16; ++x)
        paint(x, 1, 200);
    dev->m_change_color = c.change_color;
    dev->m_draw_to_black = c.draw_to_black;
    dev->m_black_index = c.black_index;
    for (int r = 0; r < 3; ++r) {
        dev->m_compare_index[r] = c.compare[r];
        dev->m_swap_index[r] = c.swap[r];
    }
    const HT_DCI_Point start{1, 4, 0}, end{3, 4, 0};
    dev->index8_image_action.function(dev, &rendition, &start, &end, 4, c.source);
    EXPECT_EQ(pixel(0, 1), 200u);
    EXPECT_EQ(pixel(1, 1), c.written[0]);
    EXPECT_EQ(pixel(2, 1), c.written[1]);
    EXPECT_EQ(pixel(3, 1), c.written[2]);
    EXPECT_EQ(pixel(4, 1), 200u);  // the fourth source byte lies past the x extent
}

INSTANTIATE_TEST_SUITE_P(
    Substitution, IndexRows,
    ::testing::Values(
        IndexRowCase{"Unchanged", 0, 0, 0, {7, -1, -1}, {12, 0, 0}, {7, 3, 7, 8}, {7, 3, 7}},
        IndexRowCase{"ComparedIndexIsSwapped", 1, 0, 0, {7, -1, -1}, {12, 0, 0}, {7, 3, 7, 8}, {12, 3, 12}},
        IndexRowCase{"FirstMatchingRowWins", 1, 0, 0, {3, 7, 3}, {20, 12, 30}, {7, 3, 7, 8}, {12, 20, 12}},
        // Zeros stay zero, every other index becomes the black one.
        IndexRowCase{"DrawToBlack", 1, 1, 3, {7, -1, -1}, {12, 0, 0}, {0, 5, 9, 8}, {0, 3, 3}}),
    [](const ::testing::TestParamInfo<IndexRowCase>& info) { return std::string(info.param.name); });

// The 8-bit row 1 2 3 4 5 6 7 8 from a start point; only what lies on the
// page is drawn.
struct ClippedRow {
    const char* name;
    HT_DCI_Point start, end;
    int painted;
    std::vector<Probe> probes;
};

class ClippedRows : public Actions, public ::testing::WithParamInterface<ClippedRow> {};

TEST_P(ClippedRows, StayOnThePage)
{
    const ClippedRow& c = GetParam();
    small(0);
    const unsigned char row[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    dev->index8_image_action.function(dev, &rendition, &c.start, &c.end, 8, row);
    EXPECT_EQ(count(0), 16 * 6 - c.painted);
    for (const Probe& p : c.probes)
        EXPECT_EQ(pixel(p.x, p.y), p.value) << "column " << p.x << ", row " << p.y;
}

INSTANTIATE_TEST_SUITE_P(Starts, ClippedRows,
                         ::testing::Values(
                             // From column 14 to 21 on the top row, and from page row 5 down past it.
                             ClippedRow{"PastTheRightAndBottom", {14, 0, 0}, {21, -3, 0}, 2, {{14, 5, 1}, {15, 5, 2}}},
                             // A start point outside the page draws nothing.
                             ClippedRow{"StartOutsideThePage", {16, 0, 0}, {16, 0, 0}, 0, {}}),
                         [](const ::testing::TestParamInfo<ClippedRow>& info) { return std::string(info.param.name); });

// The 1-bit row 11000101 00111010 10010110 00001111 (leftmost bit first)
// on the top row from a first column left of the page to the last column
// (the call's start point, which must lie on the page): page column c
// shows source bit c - first, whatever byte and bit the page's edge falls
// on.
struct ClippedBitonalRow {
    const char* name;
    int first;
    const char* top_row;  // page columns 0 to 15
};

class ClippedBitonalRows : public Actions, public ::testing::WithParamInterface<ClippedBitonalRow> {};

TEST_P(ClippedBitonalRows, KeepTheirBitsInPlace)
{
    const ClippedBitonalRow& c = GetParam();
    small(2);
    const unsigned char row[4] = {0xC5, 0x3A, 0x96, 0x0F};
    const HT_DCI_Point start{15, 5, 0}, end{c.first, 5, 0};
    const HT_Bitonal_Format format = dev->current_options().bitonal_format();
    dev->bitonal_image_action.function(dev->bitonal_image_action.owner, &rendition, &start, &end, 4, row, &format);
    std::string top;
    for (int x = 0; x < 16; ++x)
        top += pixel(x, 0) ? '1' : '0';
    EXPECT_EQ(top, c.top_row);
    EXPECT_EQ(count(1), int(std::count(top.begin(), top.end(), '1')));  // nothing below the top row
}

INSTANTIATE_TEST_SUITE_P(Starts, ClippedBitonalRows,
                         ::testing::Values(ClippedBitonalRow{"OneLeft", -1, "1000101001110101"},
                                           ClippedBitonalRow{"ThreeLeft", -3, "0010100111010100"},
                                           ClippedBitonalRow{"AWholeByteLeft", -8, "0011101010010110"},
                                           ClippedBitonalRow{"ThirteenLeft", -13, "0101001011000001"}),
                         [](const ::testing::TestParamInfo<ClippedBitonalRow>& info) {
                             return std::string(info.param.name);
                         });

// 32-bit rows of four source pixels: pixels per row come from the bytes per
// row, or from the x extent when that is 0. The first two land at (column,
// row) and the next column, the other two on the row below.
struct RgbRowCase {
    const char* name;
    int row_bytes;
    HT_DCI_Point start, end;
    int column, row;
};

class RgbRows : public Actions, public ::testing::WithParamInterface<RgbRowCase> {};

TEST_P(RgbRows, TakeTheirWidthFromTheRowBytes)
{
    const RgbRowCase& c = GetParam();
    small(1);
    const std::uint32_t src[] = {host_rgb(1, 1, 1), host_rgb(2, 2, 2), host_rgb(3, 3, 3), host_rgb(4, 4, 4)};
    dev->rgb32_image_action.function(dev, &rendition, &c.start, &c.end, c.row_bytes,
                                     reinterpret_cast<const unsigned char*>(src));
    EXPECT_EQ(pixel(c.column, c.row), page_bytes(1, 1, 1));
    EXPECT_EQ(pixel(c.column + 1, c.row), page_bytes(2, 2, 2));
    EXPECT_EQ(pixel(c.column + 2, c.row), 0u);
    EXPECT_EQ(pixel(c.column, c.row + 1), page_bytes(3, 3, 3));
    EXPECT_EQ(pixel(c.column + 1, c.row + 1), page_bytes(4, 4, 4));
}

INSTANTIATE_TEST_SUITE_P(RowBytes, RgbRows,
                         ::testing::Values(
                             // 10 bytes per row: 2 pixels a row, rows 8 bytes apart, past the one-column extent.
                             RgbRowCase{"TenBytesAreTwoPixels", 10, {0, 5, 0}, {0, 4, 0}, 0, 0},
                             // 0 bytes per row: the x extent, packed.
                             RgbRowCase{"ZeroBytesReadTheExtentPacked", 0, {2, 3, 0}, {3, 2, 0}, 2, 2}),
                         [](const ::testing::TestParamInfo<RgbRowCase>& info) { return std::string(info.param.name); });

// Substitution in the RGB system: stored 0 is "White", 0xFFFFFF "Black";
// the page holds pure black and white exchanged.
struct RgbSubstitution {
    const char* name;
    LONG compare, replacement;
    std::uint32_t drawn;    // host colour
    std::uint32_t on_page;  // page bytes
};

class RgbSubstitutions : public Actions, public ::testing::WithParamInterface<RgbSubstitution> {};

TEST_P(RgbSubstitutions, ReplaceTheDrawnColour)
{
    small(1, 0,
          {{L"RASTER_RGB_Compare1_IndexColor", GetParam().compare},
           {L"RASTER_RGB_Swap1_IndexColor", GetParam().replacement}},
          {{L"RASTER_ChangeColor", true}, {L"RASTER_ConvertColor1", true}});
    paint(0, 0, page_bytes(7, 7, 7, 7));
    paint(1, 0, page_bytes(7, 7, 7, 7));
    const std::uint32_t src[] = {GetParam().drawn, host_rgb(9, 9, 9)};
    const HT_DCI_Point start{0, 5, 0}, end{1, 5, 0};
    dev->rgb32_image_action.function(dev, &rendition, &start, &end, 8, reinterpret_cast<const unsigned char*>(src));
    EXPECT_EQ(pixel(0, 0), GetParam().on_page);
    EXPECT_EQ(pixel(1, 0), page_bytes(9, 9, 9));
}

INSTANTIATE_TEST_SUITE_P(
    WhiteAndBlack, RgbSubstitutions,
    ::testing::Values(
        // "White" replacement of red prints white: page form (0, 0, 0).
        RgbSubstitution{"RedToWhite", 0x0000FF, 0, host_rgb(255, 0, 0), page_bytes(0, 0, 0)},
        // "Black" replacement of red prints black: page form (255, 255, 255).
        RgbSubstitution{"RedToBlack", 0x0000FF, 0xFFFFFF, host_rgb(255, 0, 0), page_bytes(255, 255, 255)},
        // "White" compare selects white drawing content.
        RgbSubstitution{"WhiteToRed", 0, 0x0000FF, host_rgb(255, 255, 255), page_bytes(255, 0, 0)},
        // "Black" compare selects black drawing content.
        RgbSubstitution{"BlackToGreen", 0xFFFFFF, 0x00FF00, host_rgb(0, 0, 0), page_bytes(0, 255, 0)}),
    [](const ::testing::TestParamInfo<RgbSubstitution>& info) { return std::string(info.param.name); });

TEST_F(Actions, DrawToBlackBlackensEveryRgbPixel)
{
    small(1, 0, {}, {{L"RASTER_ChangeColor", true}, {L"RASTER_Draw2Black", true}});
    const std::uint32_t src[] = {host_rgb(10, 20, 30, 7), host_rgb(255, 255, 255)};
    const HT_DCI_Point start{0, 5, 0}, end{1, 5, 0};
    dev->rgb32_image_action.function(dev, &rendition, &start, &end, 8, reinterpret_cast<const unsigned char*>(src));
    EXPECT_EQ(pixel(0, 0), page_bytes(255, 255, 255, 7));
    EXPECT_EQ(pixel(1, 0), page_bytes(255, 255, 255, 0));
}

// The bits 1 0 1 onto page columns 1 to 3 of the top row, on a black
// background (the device's bitonal format 1), the rendition red. Columns 0
// to 4 before and after.
struct BitonalRowCase {
    const char* name;
    HT_Bitonal_Format format;
    std::uint32_t before[5];
    std::uint32_t after[5];
};

class BitonalRows : public Actions, public ::testing::WithParamInterface<BitonalRowCase> {};

TEST_P(BitonalRows, CopyBitsOrGoToTheHost)
{
    const BitonalRowCase& c = GetParam();
    small(2, 0);
    for (int x = 0; x < 5; ++x)
        paint(x, 0, c.before[x]);
    rendition.color = host_rgb(255, 0, 0);
    const unsigned char bits[] = {0xA0};  // 1 0 1
    const HT_DCI_Point start{1, 5, 0}, end{3, 5, 0};
    HT_Bitonal_Format format = c.format;
    dev->bitonal_image_action.function(dev, &rendition, &start, &end, 1, bits, &format);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(pixel(x, 0), c.after[x]) << "column " << x;
}

INSTANTIATE_TEST_SUITE_P(Formats, BitonalRows,
                         ::testing::Values(
                             // The device's format: the bits are copied as they are.
                             BitonalRowCase{"DevicesFormatIsCopied", 1, {1, 0, 1, 0, 1}, {1, 1, 0, 1, 1}},
                             // Another format: the host draws the clear bits in the rendition's
                             // colour (ink on black) and leaves the set ones.
                             BitonalRowCase{"OtherFormatGoesToTheHost", 3, {1, 0, 0, 0, 1}, {1, 0, 1, 0, 1}}),
                         [](const ::testing::TestParamInfo<BitonalRowCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(Actions, ClearEmptiesThePage)
{
    small(0);
    dot(1, 1, 5);
    dev->clear_action.function(dev);
    EXPECT_EQ(count(0), 16 * 6);
    EXPECT_EQ(dev->m_raster.m_image->allocatedBytes(), 0u);
}

TEST_F(Actions, CancelReleasesThePageAndLaterActionsDoNothing)
{
    small(1);
    dot(0, 0, 5);
    progress.set_cancel_at(progress.queries() + 1);
    dot(1, 1, 5);
    EXPECT_EQ(dev->m_raster.m_image, nullptr);
    // Clear does not ask for cancel.
    const long queries = progress.queries();
    dev->clear_action.function(dev);
    EXPECT_EQ(progress.queries(), queries);
    // A later row action still takes the output and asks once, then draws
    // nothing: the page stays released.
    *output_driver = nullptr;
    const std::uint32_t src[] = {1, 2};
    const HT_DCI_Point start{0, 5, 0}, end{1, 5, 0};
    dev->rgb32_image_action.function(dev, &rendition, &start, &end, 8, reinterpret_cast<const unsigned char*>(src));
    EXPECT_EQ(*output_driver, dev);
    EXPECT_EQ(progress.queries(), queries + 1);
    EXPECT_EQ(dev->m_raster.m_image, nullptr);
    EXPECT_EQ(dev->m_raster.m_context, nullptr);
}

// The actions that refuse a colour system other than 0, 1 and 2, each
// under its own name.
struct RefusingAction {
    const char* name;
    float dpi;
    bool clear;  // the clear action, else the dot action of the resolution
    const wchar_t* location;
};

class UnknownColourSystem : public Actions, public ::testing::WithParamInterface<RefusingAction> {};

TEST_P(UnknownColourSystem, IsRefused)
{
    const RefusingAction& c = GetParam();
    HostSetup s;
    s.units = 1;
    s.dpi_x = s.dpi_y = c.dpi;
    s.area[1] = s.area[3] = 4.234f;
    start(s);
    begin();
    dev->m_color_system = 5;
    try {
        if (c.clear)
            dev->clear_action.function(dev);
        else
            dot(1, 1, 1);
        FAIL() << "no error";
    } catch (const HT_Severe_Error& e) {
        EXPECT_EQ(e.message_id(), 102);
        EXPECT_EQ(e.location().str(), c.location);
        EXPECT_EQ(e.detail().str(), L"Invalid color system or palette depth");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Actions, UnknownColourSystem,
    ::testing::Values(RefusingAction{"Dot", 300, false, L"raster_plotter_draw_dci_dot"},
                      RefusingAction{"BigDot", 600, false, L"raster_plotter_draw_over400dpi_dci_dot"},
                      RefusingAction{"Clear", 300, true, L"raster_plotter_clear_drawing_buffer"}),
    [](const ::testing::TestParamInfo<RefusingAction>& info) { return std::string(info.param.name); });

}
