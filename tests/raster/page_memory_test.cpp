// A page image the imaging library has no memory for: every drawing action,
// called through its installed action record as the host calls it, reports
// the host's allocation error under its own name, in words the user can act
// on, and the device keeps its page image and draws on afterwards (only a
// cancel releases it).
#include "device_fixture.h"

#include <atil_testing.h>
#include <ht_shared_image.h>

#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace {

class PageMemory : public DeviceFixture {
protected:
    void TearDown() override
    {
        Atil::testing::clear_faults();
        DeviceFixture::TearDown();
    }
    HT_Rendition rendition;
};

// Each row draws one pixel of value 1 at page column 2, row 1 (host point
// (2, m_rows - 1)), which needs the page's first strip.
struct FailureCase {
    const char* name;
    int color_system;
    float dpi;  // above 400 the 4 x 4 dot is installed
    const wchar_t* location;
    std::function<void(RASTER_Driver*, const HT_Rendition*)> draw;
};

void draw_dot(RASTER_Driver* d, const HT_Rendition* rendition)
{
    const HT_DCI_Point point{2, d->m_rows - 1, 0};
    const std::uint32_t color = 1;
    d->dot_action.function(d->dot_action.owner, rendition, &point, &color);
}

class PageMemoryActions : public PageMemory, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PageMemoryActions, StripFailureIsTheHostsAllocationErrorAtTheAction)
{
    const FailureCase& c = GetParam();
    HostSetup s;
    s.color_system = c.color_system;
    s.units = 1;  // millimetres: 2 mm at the resolution
    s.dpi_x = s.dpi_y = c.dpi;
    s.area[1] = s.area[3] = 2.0f;
    start(s);
    begin();
    ASSERT_EQ(dev->m_raster.m_image->allocatedBytes(), 0u);

    Atil::testing::fail_next_strip_allocation();
    try {
        c.draw(dev, &rendition);
        FAIL() << "no error";
    } catch (const HT_Error& e) {
        EXPECT_EQ(e.message_id(), 100);
        EXPECT_EQ(e.location().str(), c.location);
        EXPECT_EQ(e.detail().str().rfind(L"The page image of ", 0), 0u) << e.detail().str();
        EXPECT_EQ(e.message().str(), L"INTERNAL ERROR - Memory allocation");
    }
    // Nothing was drawn and the page image stays.
    ASSERT_NE(dev->m_raster.m_context, nullptr);
    EXPECT_EQ(dev->m_raster.m_image->allocatedBytes(), 0u);
    EXPECT_EQ(pixel(2, 1), 0u);

    // The same call draws once memory is there again.
    c.draw(dev, &rendition);
    EXPECT_NE(pixel(2, 1), 0u);
}

const unsigned char kOne8[] = {1};
const std::uint32_t kOne32[] = {1};
const unsigned char kOneBit[] = {0x80};

void draw_span(RASTER_Driver* d, const HT_Rendition* r)
{
    HT_Rendition ink = *r;
    ink.color = 0x00FF0000u;  // red: ink on the black background
    const HT_Span span{d->m_rows - 1, 2, 2};
    d->span_action.function(d->span_action.owner, &ink, 1, &span, 0);
}

void draw_index8_rows(RASTER_Driver* d, const HT_Rendition* r)
{
    const HT_DCI_Point start{2, d->m_rows - 1, 0};
    d->index8_image_action.function(d->index8_image_action.owner, r, &start, &start, 1, kOne8);
}

void draw_rgb32_rows(RASTER_Driver* d, const HT_Rendition* r)
{
    const HT_DCI_Point start{2, d->m_rows - 1, 0};
    d->rgb32_image_action.function(d->rgb32_image_action.owner, r, &start, &start, 4,
                                   reinterpret_cast<const unsigned char*>(kOne32));
}

void draw_bitonal_rows(RASTER_Driver* d, const HT_Rendition* r)
{
    // The device's own format on a black background.
    const HT_Bitonal_Format format = 1;
    const HT_DCI_Point start{2, d->m_rows - 1, 0};
    d->bitonal_image_action.function(d->bitonal_image_action.owner, r, &start, &start, 1, kOneBit, &format);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, PageMemoryActions,
    ::testing::Values(
        FailureCase{"Dot", 0, 300, L"raster_plotter_draw_dci_dot", draw_dot},
        FailureCase{"BigDot", 1, 600, L"raster_plotter_draw_over400dpi_dci_dot", draw_dot},
        FailureCase{"Span", 2, 300, L"raster_plotter_draw_dci_span", draw_span},
        FailureCase{"BigSpans", 1, 600, L"raster_plotter_draw_dci_span",
                    [](RASTER_Driver* d, const HT_Rendition* r) {
                        const HT_Span spans[] = {{d->m_rows - 3, 2, 4}, {d->m_rows - 2, 3, 5}};
                        d->span_action.function(d->span_action.owner, r, 2, spans, 0);
                    }},
        FailureCase{
            "Strip", 0, 600, L"raster_plotter_draw_dci_polytriangle",
            [](RASTER_Driver* d, const HT_Rendition* r) {
                HT_Rendition index = *r;
                index.color_index = 1;
                const HT_DCI_Point strip[] = {{0, d->m_rows - 3, 0}, {6, d->m_rows - 3, 0}, {2, d->m_rows + 1, 0}};
                d->polytriangle_action.function(d->polytriangle_action.owner, &index, 3, strip);
            }},
        FailureCase{"Index8Rows", 0, 300, L"raster_plotter_draw_index8_image", draw_index8_rows},
        FailureCase{"Rgb32Rows", 1, 300, L"raster_plotter_draw_rgb32_image", draw_rgb32_rows},
        FailureCase{"BitonalRows", 2, 300, L"raster_plotter_draw_dci_bitonal_image", draw_bitonal_rows}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// The error's detail says, for the user, how large the page image is, the
// memory it needs and what can be chosen instead: the colour systems of
// fewer bits a pixel than the one in use.
struct WordsCase {
    const char* name;
    int color_system;
    int units;  // 1: millimetres, else dots
    float dpi;
    float width, height;  // the printable area from 0
    const wchar_t* detail;
};

class PageMemoryWords : public PageMemory, public ::testing::WithParamInterface<WordsCase> {};

TEST_P(PageMemoryWords, NameTheSizeTheMemoryAndTheChoices)
{
    const WordsCase& c = GetParam();
    HostSetup s;
    s.color_system = c.color_system;
    s.units = c.units;
    s.dpi_x = s.dpi_y = c.dpi;
    s.area[0] = s.area[2] = 0;
    s.area[1] = c.width;
    s.area[3] = c.height;
    start(s);
    begin();
    Atil::testing::fail_next_strip_allocation();
    try {
        draw_dot(dev, &rendition);
        FAIL() << "no error";
    } catch (const HT_Error& e) {
        EXPECT_EQ(e.message_id(), 100);
        EXPECT_EQ(e.detail().str(), c.detail);
    }
}

// An area of 0 to 99 by 0 to 49 dots gives a page image of 100 + 10 by
// 50 + 1 pixels: 4 bytes a pixel are 22440 bytes, 1 byte 5610, and 1 bit
// 14 bytes a row, 714 bytes. A0 (841 x 1189 mm) at 600 dpi is 19866 x
// 28087 dots, less the last: a page image of 19876 x 28088 pixels,
// 2 233 108 352 bytes in 32-bit colour.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageMemoryWords,
    ::testing::Values(WordsCase{"Rgb32", 1, 2, 300, 99, 49,
                                L"The page image of 110 x 51 pixels needs 22.4 kB of memory and did not fit. Choose a "
                                L"lower resolution, the palette or 1-bit colour system, or a smaller paper."},
                      WordsCase{"Palette", 0, 2, 300, 99, 49,
                                L"The page image of 110 x 51 pixels needs 5.6 kB of memory and did not fit. Choose a "
                                L"lower resolution, the 1-bit colour system, or a smaller paper."},
                      WordsCase{"Bitonal", 2, 2, 300, 99, 49,
                                L"The page image of 110 x 51 pixels needs 714 bytes of memory and did not fit. Choose "
                                L"a lower resolution or a smaller paper."},
                      WordsCase{"A0At600DpiInRgb32", 1, 1, 600, 841, 1189,
                                L"The page image of 19876 x 28088 pixels needs 2.23 GB of memory and did not fit. "
                                L"Choose a lower resolution, the palette or 1-bit colour system, or a smaller paper."}),
    [](const ::testing::TestParamInfo<WordsCase>& info) { return std::string(info.param.name); });

// After the error the picture goes on: the next picture starts and ends as
// usual with what was drawn.
TEST_F(PageMemory, DeviceFinishesThePictureAfterTheError)
{
    HostSetup s;
    start(s);
    begin();
    Atil::testing::fail_next_strip_allocation();
    EXPECT_THROW(draw_dot(dev, &rendition), HT_Error);
    draw_dot(dev, &rendition);
    EXPECT_EQ(pixel(2, 1), 1u);
    dev->end_picture();
    begin();
    EXPECT_EQ(pixel(2, 1), 0u);
}

// The held fills are drawn when another action, establish_configuration or
// end_picture needs the page. Their strips were taken when they were held;
// a strip that has gone since (dropped here behind the device's back) and
// cannot be had again is the allocation error of what set off the drawing,
// in the same words as any other.
struct HeldFailureCase {
    const char* name;
    int color_system;
    float dpi;
    const wchar_t* location;
    std::function<void(RASTER_Driver*, const HT_Rendition*)> draw;
};

class HeldFillsFailing : public PageMemory, public ::testing::WithParamInterface<HeldFailureCase> {};

TEST_P(HeldFillsFailing, AreTheAllocationErrorOfWhatDrawsThem)
{
    const HeldFailureCase& c = GetParam();
    HostSetup s;
    s.color_system = c.color_system;
    s.units = 1;
    s.dpi_x = s.dpi_y = c.dpi;
    s.area[1] = s.area[3] = 2.0f;
    start(s);
    begin();
    HT_Rendition index = rendition;
    index.color_index = 3;
    const HT_DCI_Point strip[] = {{0, 0, 0}, {20, 0, 0}, {0, dev->m_rows, 0}, {20, dev->m_rows, 0}};
    dev->polytriangle_action.function(dev->polytriangle_action.owner, &index, 4, strip);
    ASSERT_FALSE(dev->m_raster.m_held_fills.empty());
    dev->m_raster.m_image->clear();

    Atil::testing::fail_next_strip_allocation();
    try {
        c.draw(dev, &rendition);
        FAIL() << "no error";
    } catch (const HT_Error& e) {
        EXPECT_EQ(e.message_id(), 100);
        EXPECT_EQ(e.location().str(), c.location);
        EXPECT_EQ(e.detail().str().rfind(L"The page image of ", 0), 0u) << e.detail().str();
        EXPECT_EQ(e.message().str(), L"INTERNAL ERROR - Memory allocation");
    }
    EXPECT_TRUE(dev->m_raster.m_held_fills.empty());
}

void draw_shared_image(RASTER_Driver* d, const HT_Rendition* r)
{
    ISM_Provider provider;
    std::memset(&provider, 0, sizeof provider);
    provider.strip = [](ISM_Request*, void*, std::int32_t*) -> ISM_Strip* { return nullptr; };
    HT_Shared_Image image;
    image.format = HT_Shared_Image::format_provider;
    image.height = 1;
    image.provider = &provider;
    const HT_DCI_Point corner{2, d->m_rows - 1, 0};
    d->dci_image_action.function(d->dci_image_action.owner, r, &corner, &image);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, HeldFillsFailing,
    ::testing::Values(HeldFailureCase{"Dot", 0, 300, L"raster_plotter_draw_dci_dot", draw_dot},
                      HeldFailureCase{"BigDot", 1, 600, L"raster_plotter_draw_over400dpi_dci_dot", draw_dot},
                      HeldFailureCase{"Span", 2, 300, L"raster_plotter_draw_dci_span", draw_span},
                      HeldFailureCase{"Index8Rows", 0, 300, L"raster_plotter_draw_index8_image", draw_index8_rows},
                      HeldFailureCase{"Rgb32Rows", 1, 600, L"raster_plotter_draw_rgb32_image", draw_rgb32_rows},
                      HeldFailureCase{"BitonalRows", 2, 300, L"raster_plotter_draw_dci_bitonal_image",
                                      draw_bitonal_rows},
                      HeldFailureCase{"SharedImage", 1, 300, L"raster_plotter_draw_dci_image", draw_shared_image},
                      HeldFailureCase{"EstablishConfiguration", 0, 600, L"RASTER_Driver::establish_configuration",
                                      [](RASTER_Driver* d, const HT_Rendition*) { d->establish_configuration(); }},
                      HeldFailureCase{"EndPicture", 1, 300, L"RASTER_Driver::end_picture",
                                      [](RASTER_Driver* d, const HT_Rendition*) { d->end_picture(); }}),
    [](const ::testing::TestParamInfo<HeldFailureCase>& info) { return std::string(info.param.name); });

// A fill that paints nothing (wholly off the page, or without area) takes
// no page memory: with none to give it fails nothing, as drawing it at
// once would draw nothing and fail nothing.
struct NothingCase {
    const char* name;
    float dpi;
    std::vector<HT_DCI_Point> points;
};

class FillsPaintingNothing : public PageMemory, public ::testing::WithParamInterface<NothingCase> {};

TEST_P(FillsPaintingNothing, TakeNoPageMemory)
{
    const NothingCase& c = GetParam();
    HostSetup s;
    s.units = 1;
    s.dpi_x = s.dpi_y = c.dpi;
    s.area[1] = s.area[3] = 20.0f;
    start(s);
    begin();
    HT_Rendition index = rendition;
    index.color_index = 3;
    Atil::testing::fail_next_strip_allocation();
    EXPECT_NO_THROW(dev->polytriangle_action.function(dev->polytriangle_action.owner, &index, int(c.points.size()),
                                                      c.points.data()));
    EXPECT_EQ(dev->m_raster.m_image->allocatedBytes(), 0u);
    Atil::testing::clear_faults();
    for (const auto& row : page())
        for (std::uint32_t value : row)
            ASSERT_EQ(value, 0u);
}

// 20 mm at 300 dpi are 236 dots, at 600 dpi 472.
INSTANTIATE_TEST_SUITE_P(
    Fills, FillsPaintingNothing,
    ::testing::Values(
        NothingCase{"BelowThePage", 600, {{100, -5000, 0}, {200, -5000, 0}, {150, -4000, 0}}},
        NothingCase{"BelowThePageAt300", 300, {{100, -5000, 0}, {200, -5000, 0}, {150, -4000, 0}}},
        NothingCase{"AboveThePage", 600, {{100, 5000, 0}, {200, 5000, 0}, {150, 6000, 0}}},
        NothingCase{"LeftOfThePage", 600, {{-500, 10, 0}, {-400, 10, 0}, {-450, 200, 0}}},
        NothingCase{"RightOfThePage", 600, {{900, 10, 0}, {1000, 10, 0}, {950, 200, 0}}},
        NothingCase{"Line", 300, {{0, 0, 0}, {10, 10, 0}, {20, 20, 0}, {30, 30, 0}}},
        NothingCase{"Upright", 600, {{5, 50, 0}, {5, 10, 0}, {5, 90, 0}}},
        NothingCase{"LongLineAcross", 600, {{-1000000000, -999999999, 0}, {0, 1, 0}, {1000000000, 1000000001, 0}}}),
    [](const ::testing::TestParamInfo<NothingCase>& info) { return std::string(info.param.name); });

// The drawing's scratch memory: a fill's spans whose row runs cannot be
// had are the allocation error of the action, never a bare std::bad_alloc;
// held fills took theirs when they were held, so drawing them later needs
// none.
class Scratch : public PageMemory {
protected:
    // A palette page of 60 mm, 709 rows at 300 dpi.
    void tall()
    {
        HostSetup s;
        s.units = 1;
        s.area[1] = 20.0f;
        s.area[3] = 60.0f;
        start(s);
        begin();
    }
    // The error raised by `draw`, which must be the allocation error.
    void expect_allocation_error(const std::function<void()>& draw, const wchar_t* location)
    {
        try {
            draw();
            ADD_FAILURE() << "no error";
        } catch (const HT_Error& e) {
            EXPECT_EQ(e.message_id(), 100);
            EXPECT_EQ(e.location().str(), location);
            EXPECT_EQ(e.detail().str().rfind(L"The page image of ", 0), 0u) << e.detail().str();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "raised " << e.what();
        }
    }
};

TEST_F(Scratch, SpansWithoutRowRunsAreTheAllocationError)
{
    tall();
    // 200 spans over 400 rows: row runs for them take 3200 bytes.
    std::vector<HT_Span> spans;
    for (int k = 0; k < 200; ++k)
        spans.push_back(HT_Span{10 + 2 * k, 2, 30});
    HT_Rendition index = rendition;
    index.color_index = 3;
    fail_next_allocation_from(2048);
    expect_allocation_error([&] { dev->span_action.function(dev, &index, int(spans.size()), spans.data(), 0); },
                            L"raster_plotter_draw_dci_span");
}

TEST_F(Scratch, FillDrawnAtOnceWithoutRowRunsIsTheAllocationError)
{
    tall();
    // Without the span action the device draws its fills at once.
    dev->span_action.reset();
    HT_Rendition index = rendition;
    index.color_index = 3;
    const HT_DCI_Point strip[] = {{0, 0, 0}, {20, 0, 0}, {0, 500, 0}};
    fail_next_allocation_from(2048);
    expect_allocation_error([&] { dev->polytriangle_action.function(dev, &index, 3, strip); },
                            L"raster_plotter_draw_dci_polytriangle");
}

TEST_F(Scratch, HeldFillsAreDrawnWithoutMoreMemory)
{
    tall();
    // A thin fill over 500 rows, held and drawn in order; then a dot.
    HT_Rendition index = rendition;
    index.color_index = 3;
    const HT_DCI_Point strip[] = {{0, 0, 0}, {20, 0, 0}, {0, 500, 0}};
    dev->polytriangle_action.function(dev, &index, 3, strip);
    ASSERT_FALSE(dev->m_raster.m_held_fills.empty());
    fail_next_allocation_from(2048);
    const HT_DCI_Point point{2, 2, 0};
    const std::uint32_t nine = 9;
    EXPECT_NO_THROW(dev->dot_action.function(dev, &rendition, &point, &nine));
    // Host row 2 is page row m_rows - 2; the fill's lowest rows are 0 to
    // 19 wide.
    const int row = dev->m_rows - 2;
    EXPECT_EQ(dev->m_raster.m_context->get(2, row), 9u);
    EXPECT_EQ(dev->m_raster.m_context->get(1, row), 3u);
    EXPECT_EQ(dev->m_raster.m_context->get(18, row), 3u);
}

}
