// A page image the imaging library has no memory for: every drawing action,
// called through its installed action record as the host calls it, reports
// the host's allocation error under its own name, in words the user can act
// on, and the device keeps its page image and draws on afterwards (only a
// cancel releases it).
#include "device_fixture.h"

#include <atil_testing.h>

#include <functional>
#include <string>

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

INSTANTIATE_TEST_SUITE_P(
    Actions, PageMemoryActions,
    ::testing::Values(
        FailureCase{"Dot", 0, 300, L"raster_plotter_draw_dci_dot", draw_dot},
        FailureCase{"BigDot", 1, 600, L"raster_plotter_draw_over400dpi_dci_dot", draw_dot},
        FailureCase{"Span", 2, 300, L"raster_plotter_draw_dci_span",
                    [](RASTER_Driver* d, const HT_Rendition* r) {
                        HT_Rendition ink = *r;
                        ink.color = 0x00FF0000u;  // red: ink on the black background
                        const HT_Span span{d->m_rows - 1, 2, 2};
                        d->span_action.function(d->span_action.owner, &ink, 1, &span, 0);
                    }},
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
        FailureCase{"Index8Rows", 0, 300, L"raster_plotter_draw_index8_image",
                    [](RASTER_Driver* d, const HT_Rendition* r) {
                        const HT_DCI_Point start{2, d->m_rows - 1, 0};
                        d->index8_image_action.function(d->index8_image_action.owner, r, &start, &start, 1, kOne8);
                    }},
        FailureCase{"Rgb32Rows", 1, 300, L"raster_plotter_draw_rgb32_image",
                    [](RASTER_Driver* d, const HT_Rendition* r) {
                        const HT_DCI_Point start{2, d->m_rows - 1, 0};
                        d->rgb32_image_action.function(d->rgb32_image_action.owner, r, &start, &start, 4,
                                                       reinterpret_cast<const unsigned char*>(kOne32));
                    }},
        FailureCase{"BitonalRows", 2, 300, L"raster_plotter_draw_dci_bitonal_image",
                    [](RASTER_Driver* d, const HT_Rendition* r) {
                        // The device's own format on a black background.
                        const HT_Bitonal_Format format = 1;
                        const HT_DCI_Point start{2, d->m_rows - 1, 0};
                        d->bitonal_image_action.function(d->bitonal_image_action.owner, r, &start, &start, 1, kOneBit,
                                                         &format);
                    }}),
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

}
