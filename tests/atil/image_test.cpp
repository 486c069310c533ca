// Images in lazily allocated strips: what reads back, what memory is
// taken, and that no write lands outside the image or in another pixel size.
#include <atil.h>
#include <atil_testing.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Holds an image and the context made from it. Members are destroyed in reverse order, so the
// context goes before the image it was made from.
struct Made {
    std::unique_ptr<Atil::Image> image;
    std::unique_ptr<Atil::ImageContext> context;
};

// Builds an image whose untouched pixels read as fill, with tile size 5 and context arguments 1
// and 4, the only values the parameterised tests below find valid. The second DataModel argument
// follows bits: 0 for 1-bit, 1 for 8-bit and 3 otherwise. When the image is invalid, as with a
// zero width, context comes back null.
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
    // A fresh image reports no allocated bytes, yet every pixel reads the fill; fullBytes is the
    // size if every strip were taken, 100 * 4 * 200 = 80000.
    Made m = make(100, 200, 32, 0x11223344u);
    ASSERT_TRUE(m.image->isValid());
    EXPECT_EQ(m.image->allocatedBytes(), 0u);
    EXPECT_EQ(m.context->get(99, 199), 0x11223344u);
    EXPECT_EQ(m.image->fullBytes(), 100u * 4 * 200);

    ASSERT_TRUE(m.context->put32(5, 130, 7));
    // Row 130 lies in the third strip (rows 128 to 191): one strip of 64 rows.
    EXPECT_EQ(m.image->allocatedBytes(), 100u * 4 * 64);
    // Only the written pixel changes: its neighbour in the same row and row 127, the last row of
    // the strip before, still read the fill.
    EXPECT_EQ(m.context->get(5, 130), 7u);
    EXPECT_EQ(m.context->get(6, 130), 0x11223344u);
    EXPECT_EQ(m.context->get(5, 127), 0x11223344u);

    // clear gives every strip back, so the count drops to zero and the written pixel reads the
    // fill again.
    m.image->clear();
    EXPECT_EQ(m.image->allocatedBytes(), 0u);
    EXPECT_EQ(m.context->get(5, 130), 0x11223344u);
}

TEST(AtilImage, PutsOutsideTheImageOrInAnotherSizeWriteNothing)
{
    // Valid columns are 0 to 9 and rows 0 to 3. Coordinates equal to the width or height, negative
    // ones and puts of another pixel size all return false.
    Made m = make(10, 4, 8);
    EXPECT_FALSE(m.context->put8(10, 0, 1));
    EXPECT_FALSE(m.context->put8(0, 4, 1));
    EXPECT_FALSE(m.context->put8(-1, 0, 1));
    EXPECT_FALSE(m.context->put32(0, 0, 1));
    EXPECT_FALSE(m.context->put1(0, 0, 1));
    // None of the refused puts took a strip.
    EXPECT_EQ(m.image->allocatedBytes(), 0u);
    // The bottom-right corner is the last pixel a put can reach.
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
    // Column 3 of row 1 lies left of the written span and keeps fill 0.
    EXPECT_EQ(m.context->get(3, 1), 0u);
    EXPECT_EQ(m.context->get(4, 1), 1u);
    EXPECT_EQ(m.context->get(5, 1), 2u);
    // A row past the two-row image, or a start column past the last column, puts no pixel inside,
    // and putRow returns false.
    EXPECT_FALSE(m.context->putRow(2, 0, 8, row));
    EXPECT_FALSE(m.context->putRow(0, 6, 1, row));
}

TEST(AtilImage, PackedBitRowsKeepTheirBitOrderAtAnyColumn)
{
    Made m = make(20, 1, 1);
    // 1011 0001 1 : nine pixels written from column 3.
    const std::uint8_t bits[] = {0xB1, 0x80};
    ASSERT_TRUE(m.context->putRow(0, 3, 9, bits));
    // Source bits are read from the most significant end: 0xB1 gives 1, 0, 1, 1, 0, 0, 0, 1 and
    // 0x80 gives the ninth bit, 1. They land on columns 3 to 11, across the byte boundary at
    // column 8; columns 0 to 2 and 12 onwards keep fill 0.
    const int expected[20] = {0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(m.context->get(x, 0), std::uint32_t(expected[x])) << x;
    // From column -1 the first source bit falls off.
    ASSERT_TRUE(m.context->putRow(0, -1, 2, bits));
    // Source bit 0, a 1, would fall on column -1 and is dropped. Bit 1, a 0, lands on column 0. A
    // 1 here would show that the row was shifted instead of clipped.
    EXPECT_EQ(m.context->get(0, 0), 0u);
}

TEST(AtilImage, RowReaderStartsAtTheTopLeft)
{
    // Seventy rows fill one 64-row strip and part of a second, so the reader has to cross a strip
    // boundary; the fill is 9.
    Made m = make(3, 70, 8, 9);
    m.context->put8(0, 0, 1);
    m.context->put8(2, 69, 2);
    std::unique_ptr<Atil::RowReader> reader(m.image->createRowReader());
    // Three 8-bit pixels make 3 bytes a row.
    ASSERT_EQ(reader->rowBytes(), 3u);
    std::vector<std::uint8_t> row(3);
    int rows = 0;
    std::vector<std::uint8_t> first, last;
    // next copies one row per call into the buffer and returns false after the last. Row 0 ends in
    // first and row 69 in last.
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
    // A zero width, a negative height, a width one past max_dimension and the pixel size 24 are
    // each refused.
    EXPECT_FALSE(Atil::Image::canHold(0, 10, 8));
    EXPECT_FALSE(Atil::Image::canHold(10, -1, 8));
    EXPECT_FALSE(Atil::Image::canHold(std::int64_t(Atil::Image::max_dimension) + 1, 10, 8));
    EXPECT_FALSE(Atil::Image::canHold(10, 10, 24));
    // make gives an invalid image here, and createContext on it gives null.
    Made m = make(0, 10, 8);
    EXPECT_FALSE(m.image->isValid());
    EXPECT_EQ(m.context, nullptr);
}

// How an image is made: only the tile size value 5 gives a valid image.
struct TileSizeCase {
    const char* name;
    int tile_size;
    bool valid;
};

class AtilTileSize : public ::testing::TestWithParam<TileSizeCase> {};

// For each of the three pixel sizes, both the image's validity and whether a context is made
// follow c.valid.
TEST_P(AtilTileSize, OnlyTheValueTheLibraryTakesMakesAValidImage)
{
    const TileSizeCase& c = GetParam();
    for (int bits : {1, 8, 32}) {
        Atil::DataModel model(3, bits == 1 ? 0 : bits == 8 ? 1 : 3, bits);
        Atil::ImagePixel zero(bits);
        zero.setZero();
        Atil::Image image(Atil::Size(10, 4), &model, zero, c.tile_size);
        EXPECT_EQ(image.isValid(), c.valid) << bits << " bits";
        std::unique_ptr<Atil::ImageContext> context(image.createContext(1, 4));
        EXPECT_EQ(context != nullptr, c.valid) << bits << " bits";
    }
}

// Values next to 5, zero, a large one and a negative one. The name field becomes each test's name
// suffix.
INSTANTIATE_TEST_SUITE_P(Values, AtilTileSize,
                         ::testing::Values(TileSizeCase{"Five", 5, true}, TileSizeCase{"Zero", 0, false},
                                           TileSizeCase{"Four", 4, false}, TileSizeCase{"Six", 6, false},
                                           TileSizeCase{"SixtyFour", 64, false}, TileSizeCase{"MinusFive", -5, false}),
                         [](const ::testing::TestParamInfo<TileSizeCase>& info) {
                             return std::string(info.param.name);
                         });

// How a context is asked for: only the access value 1 with the value 4.
struct ContextCase {
    const char* name;
    int access;
    int mode;
    bool made;
};

class AtilContext : public ::testing::TestWithParam<ContextCase> {};

TEST_P(AtilContext, OnlyTheAccessAndModeTheLibraryTakesGiveAContext)
{
    const ContextCase& c = GetParam();
    Made m = make(10, 4, 8);
    ASSERT_TRUE(m.image->isValid());
    // Only access 1 with mode 4 gives a context. Either value wrong alone, or the two swapped,
    // gives null.
    std::unique_ptr<Atil::ImageContext> context(m.image->createContext(c.access, c.mode));
    EXPECT_EQ(context != nullptr, c.made);
}

INSTANTIATE_TEST_SUITE_P(
    Values, AtilContext,
    ::testing::Values(ContextCase{"AccessOneModeFour", 1, 4, true}, ContextCase{"AccessZero", 0, 4, false},
                      ContextCase{"AccessTwo", 2, 4, false}, ContextCase{"AccessMinusOne", -1, 4, false},
                      ContextCase{"ModeZero", 1, 0, false}, ContextCase{"ModeThree", 1, 3, false},
                      ContextCase{"ModeFive", 1, 5, false}, ContextCase{"Swapped", 4, 1, false}),
    [](const ::testing::TestParamInfo<ContextCase>& info) { return std::string(info.param.name); });

// A strip the system cannot give: the write raises the library's exception,
// writes nothing, and the image takes later writes. Small images keep strips
// of their own, large ones a reserved region; both fail alike.
struct StripFailureCase {
    const char* name;
    int width;
    int height;
    int bits;
};

class AtilStripFailure : public ::testing::TestWithParam<StripFailureCase> {
protected:
    // Clears any injected fault that a failing test left armed, so it cannot reach the next test.
    void TearDown() override { Atil::testing::clear_faults(); }
};

TEST_P(AtilStripFailure, RaisesMemoryExceptionAndLeavesTheImageUsable)
{
    const StripFailureCase& c = GetParam();
    Made m = make(c.width, c.height, c.bits);
    ASSERT_TRUE(m.image->isValid());
    // Picks the put that matches the image's pixel size, since the others return false without
    // writing.
    auto put = [&](int x, int y) {
        return c.bits == 1   ? m.context->put1(x, y, 1)
               : c.bits == 8 ? m.context->put8(x, y, 1)
                             : m.context->put32(x, y, 1);
    };
    // The first strip holds a pixel already; the next strip is the one that fails.
    ASSERT_TRUE(put(0, 0));
    // Only the strip holding row 0 is allocated, so before is one strip's bytes.
    const std::uint64_t before = m.image->allocatedBytes();

    Atil::testing::fail_next_strip_allocation();
    // Row 64 is the first row of the second strip, so this put needs a new strip and meets the
    // injected failure.
    EXPECT_THROW(put(1, 64), Atil::MemoryException);
    EXPECT_EQ(m.image->allocatedBytes(), before);
    // The failed pixel still reads the fill, 0, and the first strip keeps its pixel.
    EXPECT_EQ(m.context->get(1, 64), 0u);
    EXPECT_EQ(m.context->get(0, 0), 1u);

    // The switch fails one allocation only.
    EXPECT_TRUE(put(1, 64));
    EXPECT_EQ(m.context->get(1, 64), 1u);
    // The second strip is the size of the first, so the total doubles.
    EXPECT_EQ(m.image->allocatedBytes(), 2 * before);
}

TEST_P(AtilStripFailure, RowsAndRunsRaiseItToo)
{
    const StripFailureCase& c = GetParam();
    Made m = make(c.width, c.height, c.bits);
    // Four bytes per pixel is enough source for a full row at any of the tested pixel sizes.
    const std::vector<std::uint8_t> row(std::size_t(c.width) * 4, 0xFF);
    // Each fault is armed again before each call, because one arm fails one allocation only.
    Atil::testing::fail_next_strip_allocation();
    EXPECT_THROW(m.context->putRow(3, 0, c.width, row.data()), Atil::MemoryException);
    Atil::testing::fail_next_strip_allocation();
    EXPECT_THROW(m.context->putRun(3, 0, c.width, 1), Atil::MemoryException);
    Atil::testing::fail_next_strip_allocation();
    EXPECT_THROW(m.context->putRun(3, 2, 3, 1), Atil::MemoryException);
    // All three writes into row 3 failed, so no strip is held and column 2 still reads 0.
    EXPECT_EQ(m.image->allocatedBytes(), 0u);
    EXPECT_EQ(m.context->get(2, 3), 0u);
}

// Images 130 rows high take three 64-row strips; the 1024 x 1024 case fails in the same way.
INSTANTIATE_TEST_SUITE_P(Images, AtilStripFailure,
                         ::testing::Values(StripFailureCase{"SmallBits1", 20, 130, 1},
                                           StripFailureCase{"SmallBits8", 20, 130, 8},
                                           StripFailureCase{"SmallBits32", 20, 130, 32},
                                           // 4 MB of 32-bit pixels: a reserved region.
                                           StripFailureCase{"LargeBits32", 1024, 1024, 32}),
                         [](const ::testing::TestParamInfo<StripFailureCase>& info) {
                             return std::string(info.param.name);
                         });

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
    // The bits a pixel keeps: all 32, the low 8, or just the low bit.
    const std::uint32_t mask = c.bits == 32 ? 0xFFFFFFFFu : c.bits == 8 ? 0xFFu : 1u;
    // The plain model holds one masked value per pixel, every one starting at the fill.
    std::vector<std::uint32_t> model(std::size_t(c.width) * height, c.fill & mask);
    // Coordinates outside the image are skipped here, as the library clips them.
    auto plain = [&](int x, int y, std::uint32_t v) {
        if (x >= 0 && y >= 0 && x < c.width && y < height)
            model[std::size_t(y) * c.width + x] = v & mask;
    };
    // Seeding from width and bits gives each case its own sequence that repeats from run to run.
    std::mt19937 random(static_cast<unsigned>(c.width * 3 + c.bits));
    for (int op = 0; op < 400; ++op) {
        // Rows run from -1 to height and columns from -10 to width + 9, with lengths up to width +
        // 20, so writes reach past every edge.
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
        // The result is not checked, because a row entirely outside the image returns false.
        m.context->putRow(y, x, count, source.data());
        for (int i = 0; i < count; ++i) {
            std::uint32_t v;
            // Source is decoded as the image reads it: 1-bit pixels from the most significant bit,
            // 8-bit ones as one byte each, 32-bit ones as four bytes in memory order.
            if (c.bits == 1)
                v = (source[std::size_t(i) / 8] >> (7 - i % 8)) & 1;
            else if (c.bits == 8)
                v = source[std::size_t(i)];
            else
                std::memcpy(&v, &source[std::size_t(i) * 4], 4);
            plain(x + i, y, v);
        }
    }
    // ASSERT stops at the first pixel that differs and reports its coordinates.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < c.width; ++x)
            ASSERT_EQ(m.context->get(x, y), model[std::size_t(y) * c.width + x]) << x << ", " << y;
}

// The 1-bit widths are not multiples of 8, so rows end partway through a byte. The fills test that
// pixels nobody writes keep their value.
INSTANTIATE_TEST_SUITE_P(
    Widths, AtilRowWrites,
    ::testing::Values(RowWriteCase{"Bits1Width1", 1, 1, 0}, RowWriteCase{"Bits1Width9", 1, 9, 1},
                      RowWriteCase{"Bits1Width37", 1, 37, 0}, RowWriteCase{"Bits1Width61", 1, 61, 1},
                      RowWriteCase{"Bits8Width13", 8, 13, 0x5A}, RowWriteCase{"Bits8Width61", 8, 61, 0},
                      RowWriteCase{"Bits32Width7", 32, 7, 0x11223344u}, RowWriteCase{"Bits32Width33", 32, 33, 0}),
    [](const ::testing::TestParamInfo<RowWriteCase>& info) { return std::string(info.param.name); });

}
