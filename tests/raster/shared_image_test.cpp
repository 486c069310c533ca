// Shared images: the strip plan asked of a provider, where its rows land,
// the transparency rules, and the hand-over of other formats to the host.
#include "device_fixture.h"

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
        if (self->fail_at == r->strip_number)
            self->strip.status[0] = 1;
        const int width = self->record.x1 - self->record.x0 + 1;
        const int bytes = r->bits_per_pixel == 32 ? 4 : 1;
        self->strip.row_bytes = width * bytes;
        self->pixels.assign(std::size_t(width) * bytes * std::size_t(r->last_row - r->first_row + 1), 0);
        // Strip row 0 is the top: the highest provider row.
        for (int j = 0; j <= r->last_row - r->first_row; ++j)
            for (int i = 0; i < width; ++i) {
                std::uint32_t v = self->value(i, r->last_row - j);
                std::memcpy(&self->pixels[(std::size_t(j) * width + i) * bytes], &v, bytes);
            }
        self->strip.rows = self->pixels.data();
        return &self->strip;
    }
    static void give_back(ISM_Strip*, void* user, std::int32_t) { ++static_cast<TestProvider*>(user)->released; }

    std::uint32_t (*value)(int i, int row) = [](int i, int row) { return std::uint32_t(10 * row + i); };
    ISM_Provider record;
    ISM_Strip strip{};
    ISM_Request last{};
    std::vector<std::uint8_t> pixels;
    std::vector<Asked> asked;
    int released = 0;
    int fail_at = 0;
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
    EXPECT_EQ(p.record.busy, 0);
    EXPECT_EQ(p.last.scale, 1.0);
    EXPECT_EQ(p.last.transparent[0], 0x2A);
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

TEST_F(SharedImage, ProviderWithoutStripsDrawsNothing)
{
    small(0);
    TestProvider p(2, 2);
    p.record.strip = nullptr;
    draw(p, 0, 1, 2);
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
