// Row conversion against plain per-pixel loops: random page rows of every
// source pixel size, with and without grey, at widths that end mid-byte and
// mid-word, partly drawn so that untouched strips read as the fill value;
// colour system 1 through the loops for any processor and, where the
// processor has it, through those for AVX2. The colour rules the loops use
// without a division, against the plain rules for every colour.
#include <colour_rules.h>
#include <raster_output.h>

#include <atil.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <tuple>
#include <string>
#include <vector>

// The palette table the conversion of 8-bit rows reads (the device's own
// lives in the plug-in module).
int palette_output_table[256][3];

namespace {

// The output pixel of one source pixel, written the plain way.
void reference_pixel(int bits, bool grey, const std::uint8_t* row, int pixel, std::uint8_t* out)
{
    int red, green, blue;
    if (bits == 24) {
        red = row[4 * pixel];
        green = row[4 * pixel + 1];
        blue = row[4 * pixel + 2];
        if (red == 255 && green == 255 && blue == 255)
            red = green = blue = 0;
        else if (red == 0 && green == 0 && blue == 0)
            red = green = blue = 255;
        if (grey && !(red == green && green == blue))
            red = green = blue = (30 * red + 59 * green + 11 * blue) / 100;
    } else if (bits == 8) {
        red = palette_output_table[row[pixel]][0];
        green = palette_output_table[row[pixel]][1];
        blue = palette_output_table[row[pixel]][2];
    } else {
        const bool ink = (row[pixel / 8] >> (7 - pixel % 8)) & 1;
        red = green = blue = ink ? 0 : 255;
    }
    out[0] = static_cast<std::uint8_t>(red);
    out[1] = static_cast<std::uint8_t>(green);
    out[2] = static_cast<std::uint8_t>(blue);
    out[3] = 0;
}

struct ConversionCase {
    const char* name;
    int bits;  // raster_fetch_scanline's source size: 24, 8 or 1
    bool grey;
    int image_width;
    int width;  // what is asked for
};

void fill_palette_output_table()
{
    for (int index = 0; index < 256; ++index)
        for (int colour = 0; colour < 3; ++colour)
            palette_output_table[index][colour] = (index * (colour * 2 + 3) + colour * 41) & 0xFF;
}

// Which of the compiled loops convert colour system 1.
enum class Loops { AnyProcessor, Avx2 };

std::string loops_name(Loops loops) { return loops == Loops::Avx2 ? "Avx2" : "AnyProcessor"; }

// Points the conversion at the loops asked for; false when the processor
// lacks them.
bool choose_loops(Row_Conversion& conversion, Loops loops)
{
    if (loops == Loops::Avx2)
        return conversion.avx2;
    conversion.avx2 = false;
    return true;
}

class RowConversion : public ::testing::TestWithParam<std::tuple<ConversionCase, Loops>> {
protected:
    void SetUp() override { fill_palette_output_table(); }
};

TEST_P(RowConversion, MatchesThePlainLoop)
{
    const ConversionCase& kind = std::get<0>(GetParam());
    const int model_bits = kind.bits == 24 ? 32 : kind.bits;
    const int rows = 150;  // three strips, the last one partly used
    Atil::DataModel model(kind.bits == 24 ? 3 : kind.bits == 8 ? 1 : 0, model_bits, model_bits);
    Atil::ImagePixel fill(model_bits);
    fill.set(kind.bits == 24 ? 0x00C0FFEEu : kind.bits == 8 ? 0x5Au : 1u);
    Atil::Image image(Atil::Size(kind.image_width, rows), &model, fill, Atil::Image::tile_size_value);
    ASSERT_TRUE(image.isValid());

    // The first strip random bytes, its rows rich in pure black, pure white
    // and grey pixels; the second untouched; the third random again.
    std::mt19937 random(static_cast<unsigned>(kind.image_width * 131 + kind.bits * 7 + kind.grey));
    const std::uint8_t specials[] = {0, 0xFF, 0x80};
    for (int row_index = 0; row_index < rows; ++row_index) {
        if (row_index >= 64 && row_index < 128)
            continue;
        std::uint8_t* row = image.writableRow(row_index);
        ASSERT_NE(row, nullptr);
        for (std::size_t byte = 0; byte < image.rowBytes(); ++byte)
            row[byte] = static_cast<std::uint8_t>(random());
        if (kind.bits == 24)
            for (int pixel = 0; pixel < kind.image_width; ++pixel)
                if (random() % 3 == 0)
                    std::memset(row + 4 * pixel, specials[random() % 3], 3);
    }

    Atil::RowReader reader(image);
    Row_Conversion conversion(reader, kind.bits, kind.grey ? 1 : 0);
    if (!choose_loops(conversion, std::get<1>(GetParam())))
        GTEST_SKIP() << "the processor lacks AVX2";
    const std::size_t row_pixels = kind.bits == 1 ? image.rowBytes() * 8 : std::size_t(kind.image_width);
    const std::size_t converted = std::min<std::size_t>(std::size_t(kind.width), row_pixels);
    // Room for every pixel asked for and a guard beyond.
    const std::size_t room = std::size_t(kind.width) * 4 + 16;
    std::vector<std::uint8_t> reference_row(image.rowBytes());
    for (int row_index = 0; row_index < rows; ++row_index) {
        std::vector<std::uint8_t> out(room, 0xA5);
        ASSERT_TRUE(raster_fetch_scanline(conversion, out.data(), kind.width)) << "row " << row_index;

        const std::uint8_t* source = image.rowIfAllocated(row_index);
        if (!source) {
            image.fillRow(reference_row.data());
            source = reference_row.data();
        }
        std::vector<std::uint8_t> expected(room, 0xA5);
        for (std::size_t pixel = 0; pixel < converted; ++pixel)
            reference_pixel(kind.bits, kind.grey, source, static_cast<int>(pixel), &expected[4 * pixel]);
        ASSERT_EQ(out, expected) << "row " << row_index;
    }
    std::vector<std::uint8_t> out(room);
    EXPECT_FALSE(raster_fetch_scanline(conversion, out.data(), kind.width));
}

// Widths leave 1 to 7 pixels in a last byte and end inside a 32-bit word;
// the asked width is the whole row, less than it or more.
// clang-format off
const ConversionCase kPackedAndPaletteCases[] = {
    // name                               bits grey   image width, asked
    {"Bits1Width1",                       1,   false, 1,    1},
    {"Bits1Width9",                       1,   false, 9,    9},
    {"Bits1Width17Asked16",               1,   false, 17,   16},
    {"Bits1Width33Asked33",               1,   false, 33,   33},
    {"Bits1Width35Asked41",               1,   false, 35,   41},
    {"Bits1Width70Asked65",               1,   false, 70,   65},
    {"Bits1Width203Asked203",             1,   false, 203,  203},
    {"Bits1Width211Asked210",             1,   false, 211,  210},
    {"Bits1Width1001Asked1000",           1,   true,  1001, 1000},
    {"Bits8Width1",                       8,   false, 1,    1},
    {"Bits8Width13",                      8,   false, 13,   13},
    {"Bits8Width37Asked36",               8,   false, 37,   36},
    {"Bits8Width129Asked200",             8,   false, 129,  200},
    {"Bits8Width1003Asked1002",           8,   true,  1003, 1002},
};

const ConversionCase kRgbCases[] = {
    // name                               bits grey   image width, asked
    {"Bits24Width1",                      24,  false, 1,    1},
    {"Bits24Width1Grey",                  24,  true,  1,    1},
    {"Bits24Width7",                      24,  false, 7,    7},
    {"Bits24Width7Grey",                  24,  true,  7,    7},
    {"Bits24Width33Asked32",              24,  false, 33,   32},
    {"Bits24Width33Asked32Grey",          24,  true,  33,   32},
    {"Bits24Width21Asked30",              24,  false, 21,   30},
    {"Bits24Width21Asked30Grey",          24,  true,  21,   30},
    {"Bits24Width1001Asked1000",          24,  false, 1001, 1000},
    {"Bits24Width1001Asked1000Grey",      24,  true,  1001, 1000},
};
// clang-format on

std::string case_name(const ::testing::TestParamInfo<std::tuple<ConversionCase, Loops>>& info)
{
    return std::string(std::get<0>(info.param).name) + loops_name(std::get<1>(info.param));
}

// Only colour system 1 has loops of its own for AVX2.
INSTANTIATE_TEST_SUITE_P(Rows, RowConversion,
                         ::testing::Combine(::testing::ValuesIn(kPackedAndPaletteCases),
                                            ::testing::Values(Loops::AnyProcessor)),
                         case_name);
INSTANTIATE_TEST_SUITE_P(RgbRows, RowConversion,
                         ::testing::Combine(::testing::ValuesIn(kRgbCases),
                                            ::testing::Values(Loops::AnyProcessor, Loops::Avx2)),
                         case_name);

// One source kind of the width sweep.
struct SweepCase {
    const char* name;
    int bits;
    bool grey;
    Loops loops;
};

class RowConversionWidths : public ::testing::TestWithParam<SweepCase> {
protected:
    void SetUp() override { fill_palette_output_table(); }
};

// Every width from 1 to 72 (each count of pixels in a last byte at every
// byte of a word, and every count of pixels after the last whole vector)
// against the plain loop, the row a few pixels wider than asked and the
// band row followed by a guard.
TEST_P(RowConversionWidths, EveryWidthUpTo72)
{
    const SweepCase& kind = GetParam();
    const int model_bits = kind.bits == 24 ? 32 : kind.bits;
    const std::uint8_t specials[] = {0, 0xFF, 0x80};
    for (int width = 1; width <= 72; ++width) {
        Atil::DataModel model(kind.bits == 24 ? 3 : kind.bits == 8 ? 1 : 0, model_bits, model_bits);
        Atil::ImagePixel fill(model_bits);
        fill.setZero();
        Atil::Image image(Atil::Size(width + 3, 2), &model, fill, Atil::Image::tile_size_value);
        std::uint8_t* row = image.writableRow(0);
        for (std::size_t byte = 0; byte < image.rowBytes(); ++byte)
            row[byte] = static_cast<std::uint8_t>(0x5C ^ (byte * 29));
        if (kind.bits == 24)
            for (int pixel = 0; pixel < width + 3; pixel += 3)
                std::memset(row + 4 * pixel, specials[(pixel / 3) % 3], 3);
        Atil::RowReader reader(image);
        Row_Conversion conversion(reader, kind.bits, kind.grey ? 1 : 0);
        if (!choose_loops(conversion, kind.loops))
            GTEST_SKIP() << "the processor lacks AVX2";
        std::vector<std::uint8_t> out(std::size_t(width) * 4 + 8, 0xA5), expected(out.size(), 0xA5);
        ASSERT_TRUE(raster_fetch_scanline(conversion, out.data(), width));
        for (int pixel = 0; pixel < width; ++pixel)
            reference_pixel(kind.bits, kind.grey, row, pixel, &expected[std::size_t(4 * pixel)]);
        EXPECT_EQ(out, expected) << "width " << width;
    }
}

// clang-format off
const SweepCase kSweepCases[] = {
    // name                      bits grey   loops
    {"Bits1",                    1,   false, Loops::AnyProcessor},
    {"Bits1Grey",                1,   true,  Loops::AnyProcessor},
    {"Bits8",                    8,   false, Loops::AnyProcessor},
    {"Bits8Grey",                8,   true,  Loops::AnyProcessor},
    {"Bits24AnyProcessor",       24,  false, Loops::AnyProcessor},
    {"Bits24GreyAnyProcessor",   24,  true,  Loops::AnyProcessor},
    {"Bits24Avx2",               24,  false, Loops::Avx2},
    {"Bits24GreyAvx2",           24,  true,  Loops::Avx2},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(SourceKinds, RowConversionWidths, ::testing::ValuesIn(kSweepCases),
                         [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

// The grey rule as the loops apply it (the black and white exchange, then
// the level by a multiply and shifts) against black_white_exchanged and
// grey_level, for every colour.
TEST(GreyRule, ExchangedLevelWithoutDivisionForEveryColour)
{
    long mismatches = 0;
    std::uint32_t first = 0;
    for (std::uint32_t colour = 0; colour < 0x1000000u; ++colour) {
        const unsigned red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = colour >> 16;
        const std::uint32_t exchanged = black_white_exchanged(colour);
        const bool exact = grey_level_of_sum(grey_weighted_sum(red, green, blue)) == grey_level(red, green, blue) &&
                           exchanged_grey_level(red, green, blue) ==
                               grey_level(exchanged & 0xFF, (exchanged >> 8) & 0xFF, exchanged >> 16);
        if (!exact && mismatches++ == 0)
            first = colour;
    }
    EXPECT_EQ(mismatches, 0) << "first at red, green, blue " << (first & 0xFF) << ", " << ((first >> 8) & 0xFF) << ", "
                             << (first >> 16);
}

// Only pure white and pure black trade places.
TEST(GreyRule, SwapBlackWhiteExchangesOnlyPureBlackAndWhite)
{
    struct Case {
        std::uint8_t in[3], out[3];
    };
    // clang-format off
    const Case cases[] = {
        {{255, 255, 255}, {0, 0, 0}},
        {{0, 0, 0},       {255, 255, 255}},
        {{255, 255, 254}, {255, 255, 254}},
        {{0, 0, 1},       {0, 0, 1}},
        {{1, 0, 0},       {1, 0, 0}},
        {{18, 52, 86},    {18, 52, 86}},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::uint8_t red = c.in[0], green = c.in[1], blue = c.in[2];
        swap_black_white(red, green, blue);
        EXPECT_EQ(red, c.out[0]);
        EXPECT_EQ(green, c.out[1]);
        EXPECT_EQ(blue, c.out[2]);
    }
}

}  // namespace
