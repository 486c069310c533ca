// Images in lazily allocated strips: what reads back, what memory is
// taken, and that no write lands outside the image or in another pixel size.
#include <atil.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Made {
    std::unique_ptr<Atil::Image> image;
    std::unique_ptr<Atil::ImageContext> context;
};

Made make(int width, int height, int bits, std::uint32_t fill = 0)
{
    Atil::DataModel model(3, bits == 1 ? 0 : bits == 8 ? 1 : 3, bits);
    Atil::ImagePixel pixel(bits);
    pixel.set(fill);
    Made m;
    m.image.reset(new Atil::Image(Atil::Size(width, height), &model, pixel, 5));
    m.context.reset(m.image->createContext(1, 4));
    return m;
}

TEST(AtilImage, UntouchedStripsReadAsTheFillValueAndTakeNoMemory)
{
    Made m = make(100, 200, 32, 0x11223344u);
    ASSERT_TRUE(m.image->isValid());
    EXPECT_EQ(m.image->allocatedBytes(), 0u);
    EXPECT_EQ(m.context->get(99, 199), 0x11223344u);
    EXPECT_EQ(m.image->fullBytes(), 100u * 4 * 200);

    ASSERT_TRUE(m.context->put32(5, 130, 7));
    // Row 130 lies in the third strip (rows 128 to 191): one strip of 64 rows.
    EXPECT_EQ(m.image->allocatedBytes(), 100u * 4 * 64);
    EXPECT_EQ(m.context->get(5, 130), 7u);
    EXPECT_EQ(m.context->get(6, 130), 0x11223344u);
    EXPECT_EQ(m.context->get(5, 127), 0x11223344u);

    m.image->clear();
    EXPECT_EQ(m.image->allocatedBytes(), 0u);
    EXPECT_EQ(m.context->get(5, 130), 0x11223344u);
}

TEST(AtilImage, PutsOutsideTheImageOrInAnotherSizeWriteNothing)
{
    Made m = make(10, 4, 8);
    EXPECT_FALSE(m.context->put8(10, 0, 1));
    EXPECT_FALSE(m.context->put8(0, 4, 1));
    EXPECT_FALSE(m.context->put8(-1, 0, 1));
    EXPECT_FALSE(m.context->put32(0, 0, 1));
    EXPECT_FALSE(m.context->put1(0, 0, 1));
    EXPECT_EQ(m.image->allocatedBytes(), 0u);
    EXPECT_TRUE(m.context->put8(9, 3, 200));
    EXPECT_EQ(m.context->get(9, 3), 200u);
}

TEST(AtilImage, RowsAreClippedToTheImage)
{
    Made m = make(6, 2, 8);
    const std::uint8_t row[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Columns -2 to 5: source bytes 3 to 8 land on columns 0 to 5.
    ASSERT_TRUE(m.context->putRow(0, -2, 8, row));
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(m.context->get(x, 0), std::uint32_t(x + 3)) << x;
    // Columns 4 to 11: only 4 and 5 are written.
    ASSERT_TRUE(m.context->putRow(1, 4, 8, row));
    EXPECT_EQ(m.context->get(3, 1), 0u);
    EXPECT_EQ(m.context->get(4, 1), 1u);
    EXPECT_EQ(m.context->get(5, 1), 2u);
    EXPECT_FALSE(m.context->putRow(2, 0, 8, row));
    EXPECT_FALSE(m.context->putRow(0, 6, 1, row));
}

TEST(AtilImage, PackedBitRowsKeepTheirBitOrderAtAnyColumn)
{
    Made m = make(20, 1, 1);
    // 1011 0001 1 : nine pixels written from column 3.
    const std::uint8_t bits[] = {0xB1, 0x80};
    ASSERT_TRUE(m.context->putRow(0, 3, 9, bits));
    const int expected[20] = {0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(m.context->get(x, 0), std::uint32_t(expected[x])) << x;
    // From column -1 the first source bit falls off.
    ASSERT_TRUE(m.context->putRow(0, -1, 2, bits));
    EXPECT_EQ(m.context->get(0, 0), 0u);
}

TEST(AtilImage, RowReaderStartsAtTheTopLeft)
{
    Made m = make(3, 70, 8, 9);
    m.context->put8(0, 0, 1);
    m.context->put8(2, 69, 2);
    std::unique_ptr<Atil::RowReader> reader(m.image->createRowReader());
    ASSERT_EQ(reader->rowBytes(), 3u);
    std::vector<std::uint8_t> row(3);
    int rows = 0;
    std::vector<std::uint8_t> first, last;
    while (reader->next(row.data())) {
        if (rows == 0)
            first = row;
        last = row;
        ++rows;
    }
    EXPECT_EQ(rows, 70);
    EXPECT_EQ(first, (std::vector<std::uint8_t>{1, 9, 9}));
    EXPECT_EQ(last, (std::vector<std::uint8_t>{9, 9, 2}));
}

TEST(AtilImage, SizesBeyondTheLimitAreRefused)
{
    EXPECT_TRUE(Atil::Image::canHold(19866 + 11, 28086 + 2, 32));
    EXPECT_FALSE(Atil::Image::canHold(0, 10, 8));
    EXPECT_FALSE(Atil::Image::canHold(10, -1, 8));
    EXPECT_FALSE(Atil::Image::canHold(std::int64_t(Atil::Image::max_dimension) + 1, 10, 8));
    EXPECT_FALSE(Atil::Image::canHold(10, 10, 24));
    Made m = make(0, 10, 8);
    EXPECT_FALSE(m.image->isValid());
    EXPECT_EQ(m.context, nullptr);
}

// Row and run writes against a plain per-pixel model of the image: random rows,
// columns and lengths reaching past both edges, on widths that end mid-byte
// and mid-word, with a fill value that untouched pixels keep.
struct RowWriteCase {
    const char* name;
    int bits;
    int width;
    std::uint32_t fill;
};

class AtilRowWrites : public ::testing::TestWithParam<RowWriteCase> {};

TEST_P(AtilRowWrites, MatchPlainPixelLoops)
{
    const RowWriteCase& c = GetParam();
    const int height = 140;
    Made m = make(c.width, height, c.bits, c.fill);
    ASSERT_TRUE(m.image->isValid());
    const std::uint32_t mask = c.bits == 32 ? 0xFFFFFFFFu : c.bits == 8 ? 0xFFu : 1u;
    std::vector<std::uint32_t> model(std::size_t(c.width) * height, c.fill & mask);
    auto plain = [&](int x, int y, std::uint32_t v) {
        if (x >= 0 && y >= 0 && x < c.width && y < height)
            model[std::size_t(y) * c.width + x] = v & mask;
    };
    std::mt19937 random(static_cast<unsigned>(c.width * 3 + c.bits));
    for (int op = 0; op < 400; ++op) {
        const int y = int(random() % (height + 2)) - 1;
        const int x = int(random() % (c.width + 20)) - 10;
        const int count = 1 + int(random() % (c.width + 20));
        std::vector<std::uint8_t> source(std::size_t(count) * 4);
        for (auto& b : source)
            b = static_cast<std::uint8_t>(random());
        if (op % 2) {
            // A run of one value.
            std::uint32_t value;
            std::memcpy(&value, source.data(), 4);
            if (op % 4 == 1)
                value = 0;  // clears bits too
            m.context->putRun(y, x, count, value);
            for (int i = 0; i < count; ++i)
                plain(x + i, y, c.bits == 1 ? value != 0 : value);
            continue;
        }
        m.context->putRow(y, x, count, source.data());
        for (int i = 0; i < count; ++i) {
            std::uint32_t v;
            if (c.bits == 1)
                v = (source[std::size_t(i) / 8] >> (7 - i % 8)) & 1;
            else if (c.bits == 8)
                v = source[std::size_t(i)];
            else
                std::memcpy(&v, &source[std::size_t(i) * 4], 4);
            plain(x + i, y, v);
        }
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < c.width; ++x)
            ASSERT_EQ(m.context->get(x, y), model[std::size_t(y) * c.width + x]) << x << ", " << y;
}

INSTANTIATE_TEST_SUITE_P(
    Widths, AtilRowWrites,
    ::testing::Values(RowWriteCase{"Bits1Width1", 1, 1, 0}, RowWriteCase{"Bits1Width9", 1, 9, 1},
                      RowWriteCase{"Bits1Width37", 1, 37, 0}, RowWriteCase{"Bits1Width61", 1, 61, 1},
                      RowWriteCase{"Bits8Width13", 8, 13, 0x5A}, RowWriteCase{"Bits8Width61", 8, 61, 0},
                      RowWriteCase{"Bits32Width7", 32, 7, 0x11223344u}, RowWriteCase{"Bits32Width33", 32, 33, 0}),
    [](const ::testing::TestParamInfo<RowWriteCase>& info) { return std::string(info.param.name); });

}
