// Shared images: the strip plan asked of a provider, where its rows land,
// the transparency rules, and the hand-over of other formats to the host.
#include "device_fixture.h"

#include <atil_testing.h>
#include <ht_shared_image.h>

#include <cstring>

namespace {

// A provider serving an image whose pixel (i, row) is value(i, row) in
// the requested format; it records every request.
struct TestProvider {
    struct Asked {
        int first_row, last_row, number, count, bits, kind;
    };

    TestProvider(int width, int height)
    {
        std::memset(&record, 0, sizeof record);
        record.x0 = 0;
        record.y0 = 0;
        record.x1 = width - 1;
        record.y1 = height - 1;
        record.strip = &TestProvider::serve;
        record.release = &TestProvider::give_back;
        record.user = this;
    }

    static ISM_Strip* serve(ISM_Request* r, void* user, std::int32_t*)
    {
        auto* self = static_cast<TestProvider*>(user);
        self->asked.push_back({r->first_row, r->last_row, r->strip_number, r->strip_count, r->bits_per_pixel, r->kind});
        self->last = *r;
        // The table is the device's only while the strip is asked for.
        if (r->color_table)
            self->table.assign(r->color_table, r->color_table + 256 * 3);
        else
            self->table.clear();
        if (self->fail_at == r->strip_number)
            self->strip.status[self->fail_word] = 1;
        const int width = self->record.x1 - self->record.x0 + 1;
        const int bytes = r->bits_per_pixel == 32 ? 4 : 1;
        // One bit a pixel, the leftmost in the top bit, rows in 32-bit words.
        const bool packed = r->bits_per_pixel == 1;
        self->strip.row_bytes = packed ? 4 * ((width + 31) / 32) : width * bytes;
        self->pixels.assign(std::size_t(self->strip.row_bytes) * std::size_t(r->last_row - r->first_row + 1), 0);
        // Strip row 0 is the top: the highest provider row.
        for (int j = 0; j <= r->last_row - r->first_row; ++j)
            for (int i = 0; i < width; ++i) {
                std::uint32_t v = self->value(i, r->last_row - j);
                std::uint8_t* row = &self->pixels[std::size_t(j) * std::size_t(self->strip.row_bytes)];
                if (!packed)
                    std::memcpy(row + std::size_t(i) * bytes, &v, bytes);
                else if (v)
                    row[i / 8] |= static_cast<std::uint8_t>(0x80u >> (i % 8));
            }
        self->strip.rows = self->pixels.data();
        return &self->strip;
    }
    static void give_back(ISM_Strip*, void* user, std::int32_t) { ++static_cast<TestProvider*>(user)->released; }

    std::uint32_t (*value)(int i, int row) = [](int i, int row) { return std::uint32_t(10 * row + i); };
    ISM_Provider record;
    ISM_Strip strip{};
    ISM_Request last{};
    std::vector<std::uint8_t> table;  // the colour table of the last request
    std::vector<std::uint8_t> pixels;
    std::vector<Asked> asked;
    int released = 0;
    int fail_at = 0;
    int fail_word = 0;  // the status word that fails strip fail_at
};

class SharedImage : public DeviceFixture {
protected:
    void small(int color_system, LONG back = 0)
    {
        HostSetup s;
        s.color_system = color_system;
        s.longs = {{L"RASTER_RGB_Back_Color", back}};
        start(s);
        begin();
    }
    void draw(TestProvider& p, int x, int top_y, int height)
    {
        HT_Shared_Image image;
        image.format = HT_Shared_Image::format_provider;
        image.height = height;
        image.provider = &p.record;
        const HT_DCI_Point corner{x, top_y, 0};
        dev->dci_image_action.function(dev, &rendition, &corner, &image);
    }
    void TearDown() override
    {
        Atil::testing::clear_faults();
        DeviceFixture::TearDown();
    }
    HT_Rendition rendition;
};

TEST_F(SharedImage, WideRgbImageComesInStripsFromTheTop)
{
    small(1);
    TestProvider p(2048, 300);
    draw(p, 0, 299, 300);
    ASSERT_EQ(p.asked.size(), 5u);
    const int first[] = {236, 172, 108, 44, 0};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(p.asked[std::size_t(k)].first_row, first[k]) << k;
        EXPECT_EQ(p.asked[std::size_t(k)].number, k + 1);
        EXPECT_EQ(p.asked[std::size_t(k)].count, 5);
        EXPECT_EQ(p.asked[std::size_t(k)].bits, 32);
        EXPECT_EQ(p.asked[std::size_t(k)].kind, 3);
    }
    EXPECT_EQ(p.asked[0].last_row, 299);
    EXPECT_EQ(p.asked[4].last_row, 43);
    EXPECT_EQ(p.released, 5);
    // Cleared before each returned strip is given back.
    EXPECT_EQ(p.record.busy, 0);
    EXPECT_EQ(p.last.scale, 1.0);
    EXPECT_EQ(p.last.transparent[0], 0x2A);
}

// A page image that has no memory for the rows stops the drawing with the
// host's allocation error; the strip in hand still goes back.
TEST_F(SharedImage, StripIsGivenBackWhenThePageHasNoMemory)
{
    small(1);
    TestProvider p(40, 30);
    Atil::testing::fail_next_strip_allocation();
    EXPECT_THROW(draw(p, 0, 29, 30), HT_Error);
    EXPECT_EQ(p.asked.size(), 1u);
    EXPECT_EQ(p.released, 1);
    EXPECT_EQ(p.record.busy, 0);
}

TEST_F(SharedImage, IndexImageStripsHoldWholeRowsOfPaddedBytes)
{
    small(0);
    TestProvider p(1001, 1000);
    rendition.color_index = 77;
    const int serial = dev->m_image_serial;
    draw(p, 0, 5, 1000);
    ASSERT_EQ(p.asked.size(), 2u);
    EXPECT_EQ(p.asked[0].first_row, 1000 - 522);
    EXPECT_EQ(p.asked[1].last_row, 1000 - 522 - 1);
    EXPECT_EQ(p.asked[0].bits, 8);
    EXPECT_EQ(p.last.foreground[0], 77);
    EXPECT_EQ(p.last.transparent[0], 254);
    EXPECT_EQ(p.last.background[0], 0);
    EXPECT_EQ(p.last.serial, serial + 2);
    ASSERT_NE(p.last.color_table, nullptr);
}

// What the request tells the provider about the format it wants, per colour
// system: the index formats put a 16-bit index into the first two bytes of
// each colour field and keep the third byte of its 32-bit form.
struct FormatCase {
    const char* name;
    int color_system;
    LONG back;  // red in the low byte
    bool clipped;
    std::uint8_t transparency;  // the provider's flag
    int bits, kind;
    std::uint8_t background[4], transparent[4], foreground[4];
    int serial_steps;
    int entries[4][4];  // table entries: index, red, green, blue, up to kEnd; kEnd first: no table
};

// Ends a list of colour table entries.
constexpr int kEnd = -1;

std::vector<int> bytes_of(const std::uint8_t (&field)[4]) { return {field[0], field[1], field[2], field[3]}; }

class SharedImageFormat : public SharedImage, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(SharedImageFormat, RequestDescribesTheWantedPixels)
{
    const FormatCase& c = GetParam();
    small(c.color_system, c.back);
    TestProvider p(2, 1);
    p.record.transparent = c.transparency;
    p.record.foreground[0] = 0x111;
    p.record.foreground[1] = 0x122;
    p.record.foreground[2] = 0x133;
    p.record.passed_value = 0x12345678;
    p.record.passed_word = 0x7ABCDEF0;
    for (int k = 0; k < 72; ++k)
        p.record.passed_block[k] = static_cast<std::uint8_t>(k + 1);
    rendition.color_index = 77;
    HT_Contour_Set_Data clip;
    clip.add_contour({{0, 0, 0}, {15, 0, 0}, {15, 5, 0}, {0, 5, 0}});
    if (c.clipped)
        rendition.clip_region = &clip;
    const int serial = dev->m_image_serial;
    draw(p, 0, 0, 1);

    ASSERT_EQ(p.asked.size(), 1u);
    const ISM_Request& r = p.last;
    EXPECT_EQ(r.bits_per_pixel, c.bits);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(bytes_of(r.background), std::vector<int>(c.background, c.background + 4));
    EXPECT_EQ(bytes_of(r.transparent), std::vector<int>(c.transparent, c.transparent + 4));
    EXPECT_EQ(bytes_of(r.foreground), std::vector<int>(c.foreground, c.foreground + 4));
    EXPECT_EQ(r.serial, serial + c.serial_steps);
    EXPECT_EQ(dev->m_image_serial, serial + c.serial_steps);
    if (c.entries[0][0] == kEnd) {
        EXPECT_TRUE(p.table.empty());
    } else {
        ASSERT_EQ(p.table.size(), 256u * 3);
        for (const int(&e)[4] : c.entries) {
            if (e[0] == kEnd)
                break;
            const std::size_t at = std::size_t(e[0]) * 3;
            EXPECT_EQ(std::vector<int>(p.table.begin() + long(at), p.table.begin() + long(at) + 3),
                      (std::vector<int>{e[1], e[2], e[3]}))
                << "entry " << e[0];
        }
    }
    // Handed on from the provider; the rest is 0.
    EXPECT_EQ(r.passed_value, 0x12345678);
    EXPECT_EQ(r.passed_word, 0xDEF0);
    EXPECT_EQ(std::memcmp(r.passed_block, p.record.passed_block, 72), 0);
    EXPECT_EQ(r.zero_dword, 0);
    EXPECT_EQ(r.zero_word, 0);
    EXPECT_EQ(r.cleared_per_strip[0] | r.cleared_per_strip[1] | r.cleared_per_strip[2], 0);
    EXPECT_EQ(r.scale, 1.0);
    EXPECT_EQ(r.clip_contours, c.clipped ? 1 : 0);
}

constexpr LONG kBack = 0xCCBBAA;  // red 0xAA, green 0xBB, blue 0xCC

INSTANTIATE_TEST_SUITE_P(ColourSystems, SharedImageFormat,
                         ::testing::Values(
                             // Palette entry 0 is the background, 217 the first grey of the ramp
                             // (black) and 255 its last (white).
                             FormatCase{"Palette",
                                        0,
                                        kBack,
                                        false,
                                        0,
                                        8,
                                        1,
                                        {0, 0, 0xCC, 0},
                                        {254, 0, 0x57, 0},
                                        {77, 0, 0x33, 0},
                                        2,
                                        {{0, 0xAA, 0xBB, 0xCC}, {217, 0, 0, 0}, {255, 255, 255, 255}, {kEnd}}},
                             FormatCase{"Rgb",
                                        1,
                                        kBack,
                                        true,
                                        1,
                                        32,
                                        3,
                                        {0xAA, 0xBB, 0xCC, 0},
                                        {0x2A, 0x4E, 0x57, 0},
                                        {0x11, 0x22, 0x33, 0},
                                        1,
                                        {{kEnd}}},
                             FormatCase{"BitonalPackedBits",
                                        2,
                                        kBack,
                                        true,
                                        0,
                                        1,
                                        0,
                                        {0, 0, 0xCC, 0},
                                        {0, 0, 0x57, 0},
                                        {1, 0, 0x33, 0},
                                        1,
                                        {{0, 255, 255, 255}, {1, 0, 0, 0}, {kEnd}}},
                             FormatCase{"BitonalValuesUnclipped",
                                        2,
                                        kBack,
                                        false,
                                        0,
                                        2,
                                        1,
                                        {2, 0, 0xCC, 0},
                                        {0, 0, 0x57, 0},
                                        {1, 0, 0x33, 0},
                                        2,
                                        {{0, 255, 255, 255}, {1, 0, 0, 0}, {2, 255, 255, 255}, {3, 255, 255, 255}}},
                             FormatCase{"BitonalValuesOfATransparentImage",
                                        2,
                                        kBack,
                                        true,
                                        1,
                                        2,
                                        1,
                                        {2, 0, 0xCC, 0},
                                        {0, 0, 0x57, 0},
                                        {1, 0, 0x33, 0},
                                        2,
                                        {{0, 255, 255, 255}, {1, 0, 0, 0}, {2, 255, 255, 255}, {3, 255, 255, 255}}},
                             FormatCase{"BitonalValuesOnBlack",
                                        2,
                                        0,
                                        true,
                                        0,
                                        2,
                                        1,
                                        {1, 0, 0, 0},
                                        {0, 0, 0x57, 0},
                                        {2, 0, 0x33, 0},
                                        2,
                                        {{0, 255, 255, 255}, {1, 0, 0, 0}, {2, 255, 255, 255}, {3, 255, 255, 255}}}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST_F(SharedImage, CornerIsTheTopLeftPixel)
{
    small(0);  // page 16 x 6, m_rows 5
    TestProvider p(3, 2);
    draw(p, 1, 4, 2);
    // Provider row 1 is the top: values 10, 11, 12 on page row 5 - 4 = 1.
    EXPECT_EQ(pixel(1, 1), 10u);
    EXPECT_EQ(pixel(3, 1), 12u);
    EXPECT_EQ(pixel(1, 2), 0u);  // provider row 0, value 0
    EXPECT_EQ(pixel(2, 2), 1u);
    EXPECT_EQ(pixel(0, 1), 0u);
}

// An image drawn after a fill lies over it: the fill held back is drawn
// first.
TEST_F(SharedImage, ImageLiesOverTheFillBeforeIt)
{
    small(0);
    rendition.color_index = 4;
    const HT_DCI_Point whole[] = {{-5, -5, 0}, {30, -5, 0}, {-5, 10, 0}, {30, 10, 0}};
    dev->polytriangle_action.function(dev, &rendition, 4, whole);
    TestProvider p(3, 2);
    draw(p, 1, 4, 2);
    EXPECT_EQ(pixel(1, 1), 10u);
    EXPECT_EQ(pixel(3, 1), 12u);
    EXPECT_EQ(pixel(1, 2), 0u);
    EXPECT_EQ(pixel(0, 1), 4u);
    EXPECT_EQ(pixel(4, 2), 4u);
}

TEST_F(SharedImage, IndexTransparencyKeepsThePageUnderIndex254)
{
    small(0);
    TestProvider p(2, 1);
    p.value = [](int i, int) { return i == 0 ? 254u : 9u; };
    dev->m_raster.m_context->put8(0, 5, 3);
    draw(p, 0, 0, 1);  // opaque: 254 is written
    EXPECT_EQ(pixel(0, 5), 254u);
    dev->m_raster.m_context->put8(0, 5, 3);
    p.record.transparent = 1;
    draw(p, 0, 0, 1);
    EXPECT_EQ(pixel(0, 5), 3u);
    EXPECT_EQ(pixel(1, 5), 9u);
}

TEST_F(SharedImage, RgbTransparencyUnderAClipRegion)
{
    small(1);
    TestProvider p(4, 1);
    p.value = [](int i, int) {
        const std::uint32_t v[] = {page_bytes(0x2A, 0x4E, 0x57, 255), page_bytes(1, 2, 3, 0), page_bytes(1, 2, 3, 255),
                                   page_bytes(0, 0, 0, 255)};
        return v[i];
    };
    draw(p, 0, 0, 1);  // opaque: all four written, black exchanged
    EXPECT_EQ(pixel(0, 5), page_bytes(0x2A, 0x4E, 0x57, 255));
    EXPECT_EQ(pixel(1, 5), page_bytes(1, 2, 3, 0));
    EXPECT_EQ(pixel(3, 5), page_bytes(255, 255, 255, 255));

    dev->clear_action.function(dev);
    HT_Contour_Set_Data clip;
    clip.add_contour({{0, 0, 0}, {15, 0, 0}, {15, 5, 0}, {0, 5, 0}});
    rendition.clip_region = &clip;
    draw(p, 0, 0, 1);
    EXPECT_EQ(pixel(0, 5), 0u);
    EXPECT_EQ(pixel(1, 5), 0u);
    EXPECT_EQ(pixel(2, 5), page_bytes(1, 2, 3, 255));
    EXPECT_EQ(p.last.clip_contours, 1);
    ASSERT_NE(p.last.clip_points, nullptr);
}

TEST_F(SharedImage, TwoBitValuesOnTheBitonalPage)
{
    small(2);  // black background: never the packed case
    TestProvider p(5, 1);
    p.value = [](int i, int) { return std::uint32_t(i); };  // 0, 1, 2, 3, 4
    dev->m_raster.m_context->put1(2, 5, 1);
    dev->m_raster.m_context->put1(4, 5, 1);
    draw(p, 0, 0, 1);
    EXPECT_EQ(p.asked[0].bits, 2);
    EXPECT_EQ(pixel(0, 5), 0u);
    EXPECT_EQ(pixel(1, 5), 1u);
    EXPECT_EQ(pixel(2, 5), 0u);
    EXPECT_EQ(pixel(4, 5), 1u);  // value 4 is skipped
}

TEST_F(SharedImage, PackedBitsAreWrittenAsWholeRows)
{
    small(2, 0xFFFFFF);  // white background, clipped, no transparency: packed bits
    HT_Contour_Set_Data clip;
    clip.add_contour({{0, 0, 0}, {15, 0, 0}, {15, 5, 0}, {0, 5, 0}});
    rendition.clip_region = &clip;
    TestProvider p(10, 2);
    p.value = [](int i, int row) {
        const char* bits[] = {"1001001001", "0010010010"};  // provider rows 0 and 1
        return std::uint32_t(bits[row][i] == '1');
    };
    dev->m_raster.m_context->put1(4, 5, 1);  // under a clear bit of the image
    draw(p, 3, 1, 2);
    ASSERT_EQ(p.asked.size(), 1u);
    EXPECT_EQ(p.asked[0].bits, 1);
    // Provider row 1 is the top, on page row 5 - 1 = 4; columns from 3.
    const char* expected[] = {"0000010010010000", "0001001001001000"};
    for (int y = 4; y <= 5; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(pixel(x, y), std::uint32_t(expected[y - 4][x] == '1')) << "column " << x << ", row " << y;
}

TEST_F(SharedImage, DrawingStopsOnAFailedStripOrACancel)
{
    small(0);
    TestProvider p(1, 600000);  // one-byte rows padded to 4: 131072 rows a strip
    p.fail_at = 2;
    draw(p, 0, 5, 600000);
    EXPECT_EQ(p.asked.size(), 2u);
    EXPECT_EQ(p.released, 2);

    TestProvider q(1, 600000);
    progress.set_cancel_at(progress.queries() + 2);
    draw(q, 0, 5, 600000);
    EXPECT_EQ(q.asked.size(), 1u);
    EXPECT_NE(dev->m_raster.m_image, nullptr);  // what was drawn stays
}

// A strip is drawn only when both of its status words are 0.
struct StatusCase {
    const char* name;
    int word;
};

class SharedImageStatus : public SharedImage, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(SharedImageStatus, ANonzeroStatusWordStopsTheDrawing)
{
    small(1);
    // 2048 pixels of 4 bytes: 64 rows a strip, three strips for 130 rows.
    TestProvider p(2048, 130);
    p.fail_at = 2;
    p.fail_word = GetParam().word;
    // The top row (provider row 129) on page row 5 - 66 = -61: the first
    // strip ends on page row 2, the second would begin on page row 3.
    draw(p, 0, 66, 130);
    ASSERT_EQ(p.asked.size(), 2u);
    EXPECT_EQ(p.asked[1].count, 3);
    EXPECT_EQ(p.released, 2);  // the failed strip is given back too
    EXPECT_EQ(p.record.busy, 0);
    EXPECT_EQ(pixel(0, 2), 660u);  // provider row 66
    EXPECT_EQ(pixel(1, 2), 661u);
    EXPECT_EQ(pixel(0, 3), 0u);
    EXPECT_EQ(pixel(1, 5), 0u);
}

INSTANTIATE_TEST_SUITE_P(Words, SharedImageStatus, ::testing::Values(StatusCase{"First", 0}, StatusCase{"Second", 1}),
                         [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

TEST_F(SharedImage, ProviderWithoutStripsDrawsNothing)
{
    small(0);
    TestProvider p(2, 2);
    p.record.strip = nullptr;
    draw(p, 0, 1, 2);
    // Set before a strip is asked for, even of a provider without a strip
    // callback; only a strip that came back clears it.
    EXPECT_EQ(p.record.busy, 1);
    EXPECT_EQ(p.released, 0);
}

TEST_F(SharedImage, OtherFormatsGoToTheHost)
{
    small(1);
    HT_Shared_Image image;
    image.format = HT_Shared_Image::format_rgb32;
    image.width = 2;
    image.height = 1;
    image.pixels = {host_rgb(1, 2, 3), host_rgb(0, 0, 0)};
    const HT_DCI_Point corner{3, 2, 0};
    dev->dci_image_action.function(dev, &rendition, &corner, &image);
    EXPECT_EQ(pixel(3, 3), page_bytes(1, 2, 3));
    EXPECT_EQ(pixel(4, 3), page_bytes(255, 255, 255));

    // The 3D form truncates its corner.
    const float corner3[] = {5.9f, 2.2f, 0.0f};
    image.pixels = {host_rgb(7, 7, 7), host_rgb(8, 8, 8)};
    dev->image_3d_action.function(dev, &rendition, corner3, &image);
    EXPECT_EQ(pixel(5, 3), page_bytes(7, 7, 7));
}

}
