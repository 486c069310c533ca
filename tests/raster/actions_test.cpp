// The drawing actions on small pages, called through the action records
// as the host's renderer calls them. Expected pixels follow from the page
// conventions: host (x, y) is page column x, page row m_rows - y.
#include "device_fixture.h"

#include <cstring>
#include <random>
#include <string>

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
    HT_Rendition rendition;
};

TEST_F(Actions, DotLandsFlippedAndOutOfRangeDotsAreDropped)
{
    small(0);
    *output_driver = nullptr;
    dot(15, 5, 3);
    EXPECT_EQ(*output_driver, dev);
    EXPECT_EQ(pixel(15, 0), 3u);
    rendition.color_index = 9;
    dot(2, 1);
    EXPECT_EQ(pixel(2, 4), 9u);
    dot(16, 0, 4);
    dot(0, -1, 4);
    dot(0, 6, 4);
    dot(-1, 0, 4);
    EXPECT_EQ(count(4), 0);
    EXPECT_EQ(count(0), 16 * 6 - 2);
}

TEST_F(Actions, RgbDotsExchangePureBlackAndWhite)
{
    small(1);
    dot(0, 5, 0x00000000u);
    dot(1, 5, 0x00FFFFFFu);
    dot(2, 5, 0x800000FFu);  // bytes 255, 0, 0, 128: blue
    rendition.color = host_rgb(1, 2, 3);
    dot(3, 5);
    EXPECT_EQ(pixel(0, 0), page_bytes(255, 255, 255, 0));
    EXPECT_EQ(pixel(1, 0), page_bytes(0, 0, 0, 0));
    EXPECT_EQ(pixel(2, 0), page_bytes(0, 0, 255, 128));
    EXPECT_EQ(pixel(3, 0), page_bytes(1, 2, 3, 0));
}

TEST_F(Actions, BitonalDotsDependOnTheBackground)
{
    small(2, 0);
    dot(0, 5, host_rgb(0, 0, 0));
    dot(1, 5, host_rgb(255, 0, 0));
    EXPECT_EQ(pixel(0, 0), 0u);
    EXPECT_EQ(pixel(1, 0), 1u);

    small(2, 0xFFFFFF);
    dot(0, 5, host_rgb(0, 0, 0));
    dot(1, 5, host_rgb(255, 0, 0));
    EXPECT_EQ(pixel(0, 0), 1u);
    EXPECT_EQ(pixel(1, 0), 0u);
}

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

TEST_F(BigDot, BlockIsMovedInsideThePage)
{
    page_of(4.234f);
    ASSERT_EQ(dev->m_rows, 100);
    ASSERT_EQ(dev->m_window_width, 109);
    dot(5, 10, 1);
    EXPECT_EQ(painted(1), block(4, 88));
    dot(0, 0, 2);
    EXPECT_EQ(painted(2), block(0, 97));
    dot(109, 100, 3);
    EXPECT_EQ(painted(3), block(106, 0));
}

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

// Polygons filled through the span action leave the page the dot action
// leaves when the renderer has no span action.
TEST_F(BigDot, FilledPolygonsMatchTheirDots)
{
    page_of(4.234f);
    std::mt19937 random(5);
    std::vector<HT_DCI_Point> points;
    for (int k = 0; k < 30; ++k)
        points.push_back({int(random() % 130) - 10, int(random() % 120) - 10, 0});
    auto draw = [&] {
        for (int k = 0; k + 2 < int(points.size()); k += 3) {
            rendition.color_index = static_cast<std::uint8_t>(k + 1);
            dev->polytriangle_action.function(dev, &rendition, 3, &points[std::size_t(k)]);
        }
    };
    draw();
    const auto spans = page();
    dev->clear_action.function(dev);
    dev->span_action.reset();
    draw();
    EXPECT_EQ(spans, page());
}

TEST_F(Actions, PolytriangleStripFillsItsTriangles)
{
    HostSetup s;
    s.area[1] = 20;
    s.area[3] = 20;  // m_rows 21
    start(s);
    begin();
    rendition.color_index = 4;
    const HT_DCI_Point strip[] = {{0, 0, 0}, {6, 0, 0}, {0, 3, 0}, {6, 3, 0}};
    dev->polytriangle_action.function(dev, &rendition, 2, strip);
    EXPECT_EQ(count(4), 0);
    dev->polytriangle_action.function(dev, &rendition, 4, strip);
    EXPECT_EQ(count(4), 18);
    EXPECT_EQ(pixel(0, 21), 4u);
    EXPECT_EQ(pixel(5, 19), 4u);
    EXPECT_EQ(pixel(6, 21), 0u);

    // With a clip region the host's standard function fills, clipped.
    HT_Contour_Set_Data clip;
    clip.add_contour({{0, 0, 0}, {2, 0, 0}, {2, 10, 0}, {0, 10, 0}});
    rendition.clip_region = &clip;
    rendition.color_index = 5;
    dev->polytriangle_action.function(dev, &rendition, 4, strip);
    EXPECT_EQ(count(5), 9);
}

TEST_F(Actions, IndexRowsWithAndWithoutSubstitution)
{
    small(0);
    const unsigned char row[] = {7, 3, 7, 0};
    const HT_DCI_Point start{1, 4, 0}, end{3, 4, 0};
    dev->index8_image_action.function(dev, &rendition, &start, &end, 4, row);
    EXPECT_EQ(pixel(1, 1), 7u);
    EXPECT_EQ(pixel(2, 1), 3u);
    EXPECT_EQ(pixel(4, 1), 0u);

    dev->m_change_color = 1;
    dev->m_compare_index[0] = 7;
    dev->m_swap_index[0] = 12;
    const HT_DCI_Point row2{1, 3, 0}, row2_end{3, 3, 0};
    dev->index8_image_action.function(dev, &rendition, &row2, &row2_end, 4, row);
    EXPECT_EQ(pixel(1, 2), 12u);
    EXPECT_EQ(pixel(2, 2), 3u);
    EXPECT_EQ(pixel(3, 2), 12u);

    dev->m_draw_to_black = 1;
    dev->m_black_index = 3;
    const unsigned char mixed[] = {0, 5, 9};
    const HT_DCI_Point row3{1, 2, 0}, row3_end{3, 2, 0};
    dev->index8_image_action.function(dev, &rendition, &row3, &row3_end, 3, mixed);
    EXPECT_EQ(pixel(1, 3), 0u);
    EXPECT_EQ(pixel(2, 3), 3u);
    EXPECT_EQ(pixel(3, 3), 3u);
}

TEST_F(Actions, RowsAreClippedToThePage)
{
    small(0);
    const unsigned char row[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // From column 14 to 21 on the top row, and from page row 5 down past it.
    const HT_DCI_Point start{14, 0, 0}, end{21, -3, 0};
    dev->index8_image_action.function(dev, &rendition, &start, &end, 8, row);
    EXPECT_EQ(pixel(14, 5), 1u);
    EXPECT_EQ(pixel(15, 5), 2u);
    EXPECT_EQ(count(0), 16 * 6 - 2);
    // A start point outside the page draws nothing.
    const HT_DCI_Point outside{16, 0, 0};
    dev->index8_image_action.function(dev, &rendition, &outside, &outside, 8, row);
    EXPECT_EQ(count(0), 16 * 6 - 2);
}

TEST_F(Actions, RgbRowsTakeTheirWidthFromTheRowBytes)
{
    small(1);
    const std::uint32_t src[] = {host_rgb(1, 1, 1), host_rgb(2, 2, 2), host_rgb(3, 3, 3), host_rgb(4, 4, 4)};
    const HT_DCI_Point start{0, 5, 0}, end{0, 4, 0};
    // 10 bytes per row: 2 pixels a row, rows 8 bytes apart.
    dev->rgb32_image_action.function(dev, &rendition, &start, &end, 10, reinterpret_cast<const unsigned char*>(src));
    EXPECT_EQ(pixel(0, 0), page_bytes(1, 1, 1));
    EXPECT_EQ(pixel(1, 0), page_bytes(2, 2, 2));
    EXPECT_EQ(pixel(0, 1), page_bytes(3, 3, 3));
    EXPECT_EQ(pixel(1, 1), page_bytes(4, 4, 4));
    // 0 bytes per row: the x extent, packed.
    const HT_DCI_Point s2{2, 3, 0}, e2{3, 2, 0};
    dev->rgb32_image_action.function(dev, &rendition, &s2, &e2, 0, reinterpret_cast<const unsigned char*>(src));
    EXPECT_EQ(pixel(2, 2), page_bytes(1, 1, 1));
    EXPECT_EQ(pixel(3, 2), page_bytes(2, 2, 2));
    EXPECT_EQ(pixel(2, 3), page_bytes(3, 3, 3));
    EXPECT_EQ(pixel(3, 3), page_bytes(4, 4, 4));
}

// Substitution in the RGB system: stored 0 is "White", 0xFFFFFF "Black";
// the page holds pure black and white exchanged.
struct RgbSubstitution {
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
    const std::uint32_t src[] = {GetParam().drawn, host_rgb(9, 9, 9)};
    const HT_DCI_Point start{0, 5, 0}, end{1, 5, 0};
    dev->rgb32_image_action.function(dev, &rendition, &start, &end, 8, reinterpret_cast<const unsigned char*>(src));
    EXPECT_EQ(pixel(0, 0), GetParam().on_page);
    EXPECT_EQ(pixel(1, 0), page_bytes(9, 9, 9));
}

INSTANTIATE_TEST_SUITE_P(WhiteAndBlack, RgbSubstitutions,
                         ::testing::Values(
                             // "White" replacement of red prints white: page form (0, 0, 0).
                             RgbSubstitution{0x0000FF, 0, host_rgb(255, 0, 0), page_bytes(0, 0, 0)},
                             // "Black" replacement of red prints black: page form (255, 255, 255).
                             RgbSubstitution{0x0000FF, 0xFFFFFF, host_rgb(255, 0, 0), page_bytes(255, 255, 255)},
                             // "White" compare selects white drawing content.
                             RgbSubstitution{0, 0x0000FF, host_rgb(255, 255, 255), page_bytes(255, 0, 0)},
                             // "Black" compare selects black drawing content.
                             RgbSubstitution{0xFFFFFF, 0x00FF00, host_rgb(0, 0, 0), page_bytes(0, 255, 0)}));

TEST_F(Actions, DrawToBlackBlackensEveryRgbPixel)
{
    small(1, 0, {}, {{L"RASTER_ChangeColor", true}, {L"RASTER_Draw2Black", true}});
    const std::uint32_t src[] = {host_rgb(10, 20, 30, 7), host_rgb(255, 255, 255)};
    const HT_DCI_Point start{0, 5, 0}, end{1, 5, 0};
    dev->rgb32_image_action.function(dev, &rendition, &start, &end, 8, reinterpret_cast<const unsigned char*>(src));
    EXPECT_EQ(pixel(0, 0), page_bytes(255, 255, 255, 7));
    EXPECT_EQ(pixel(1, 0), page_bytes(255, 255, 255, 0));
}

TEST_F(Actions, BitonalRowsCopyBitsOrGoToTheHost)
{
    small(2, 0);                          // black background: bitonal format 1
    const unsigned char bits[] = {0xA0};  // 1 0 1
    const HT_DCI_Point start{1, 5, 0}, end{3, 5, 0};
    HT_Bitonal_Format one = 1, three = 3;
    dev->bitonal_image_action.function(dev, &rendition, &start, &end, 1, bits, &one);
    EXPECT_EQ(pixel(1, 0), 1u);
    EXPECT_EQ(pixel(2, 0), 0u);
    EXPECT_EQ(pixel(3, 0), 1u);
    // Another format: the host draws clear bits in the rendition's colour.
    rendition.color = host_rgb(255, 0, 0);
    const HT_DCI_Point s2{1, 4, 0}, e2{3, 4, 0};
    dev->bitonal_image_action.function(dev, &rendition, &s2, &e2, 1, bits, &three);
    EXPECT_EQ(pixel(1, 1), 0u);
    EXPECT_EQ(pixel(2, 1), 1u);
    EXPECT_EQ(pixel(3, 1), 0u);
}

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
    const long queries = progress.queries();
    dev->clear_action.function(dev);
    EXPECT_EQ(progress.queries(), queries);
    const std::uint32_t src[] = {1, 2};
    const HT_DCI_Point start{0, 5, 0}, end{1, 5, 0};
    dev->rgb32_image_action.function(dev, &rendition, &start, &end, 8, reinterpret_cast<const unsigned char*>(src));
    EXPECT_EQ(dev->m_raster.m_image, nullptr);
}

TEST_F(Actions, UnknownColourSystemIsRefusedByDotAndClear)
{
    small(0);
    dev->m_color_system = 5;
    try {
        dot(1, 1, 1);
        FAIL() << "no error";
    } catch (const HT_Severe_Error& e) {
        EXPECT_EQ(e.message_id(), 102);
        EXPECT_EQ(e.location().str(), L"raster_plotter_draw_dci_dot");
        EXPECT_EQ(e.detail().str(), L"Invalid color system or palette depth");
    }
    EXPECT_THROW(dev->clear_action.function(dev), HT_Severe_Error);
}

}
