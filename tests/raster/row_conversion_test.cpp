// Row conversion against plain per-pixel loops: random page rows of every
// source pixel size, with and without grey, at widths that end mid-byte and
// mid-word, partly drawn so that untouched strips read as the fill value.
#include <raster_output.h>

#include <atil.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

// The palette table the conversion of 8-bit rows reads (the device's own
// lives in the plug-in module).
int palette_output_table[256][3];

namespace {

// The output pixel of one source pixel, written the plain way.
void reference_pixel(int bits, bool grey, const std::uint8_t* row, int x, std::uint8_t* out)
{
    int r, g, b;
    if (bits == 24) {
        r = row[4 * x];
        g = row[4 * x + 1];
        b = row[4 * x + 2];
        if (r == 255 && g == 255 && b == 255)
            r = g = b = 0;
        else if (r == 0 && g == 0 && b == 0)
            r = g = b = 255;
        if (grey && !(r == g && g == b))
            r = g = b = (30 * r + 59 * g + 11 * b) / 100;
    } else if (bits == 8) {
        r = palette_output_table[row[x]][0];
        g = palette_output_table[row[x]][1];
        b = palette_output_table[row[x]][2];
    } else {
        const bool ink = (row[x / 8] >> (7 - x % 8)) & 1;
        r = g = b = ink ? 0 : 255;
    }
    out[0] = static_cast<std::uint8_t>(r);
    out[1] = static_cast<std::uint8_t>(g);
    out[2] = static_cast<std::uint8_t>(b);
    out[3] = 0;
}

struct ConversionCase {
    const char* name;
    int bits;  // raster_fetch_scanline's source size: 24, 8 or 1
    bool grey;
    int image_width;
    int width;  // what is asked for
};

class RowConversion : public ::testing::TestWithParam<ConversionCase> {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c)
                palette_output_table[i][c] = (i * (c * 2 + 3) + c * 41) & 0xFF;
    }
};

TEST_P(RowConversion, MatchesThePlainLoop)
{
    const ConversionCase& c = GetParam();
    const int model_bits = c.bits == 24 ? 32 : c.bits;
    const int rows = 150;  // three strips, the last one partly used
    Atil::DataModel model(c.bits == 24 ? 3 : c.bits == 8 ? 1 : 0, model_bits, model_bits);
    Atil::ImagePixel fill(model_bits);
    fill.set(c.bits == 24 ? 0x00C0FFEEu : c.bits == 8 ? 0x5Au : 1u);
    Atil::Image image(Atil::Size(c.image_width, rows), &model, fill, Atil::Image::tile_size_value);
    ASSERT_TRUE(image.isValid());

    // The first strip random bytes, its rows rich in pure black, pure white
    // and grey pixels; the second untouched; the third random again.
    std::mt19937 random(static_cast<unsigned>(c.image_width * 131 + c.bits * 7 + c.grey));
    const std::uint8_t specials[] = {0, 0xFF, 0x80};
    for (int y = 0; y < rows; ++y) {
        if (y >= 64 && y < 128)
            continue;
        std::uint8_t* row = image.writableRow(y);
        ASSERT_NE(row, nullptr);
        for (std::size_t i = 0; i < image.rowBytes(); ++i)
            row[i] = static_cast<std::uint8_t>(random());
        if (c.bits == 24)
            for (int x = 0; x < c.image_width; ++x)
                if (random() % 3 == 0)
                    std::memset(row + 4 * x, specials[random() % 3], 3);
    }

    Atil::RowReader reader(image);
    Row_Conversion conversion(reader, c.bits, c.grey ? 1 : 0);
    const std::size_t row_pixels = c.bits == 1 ? image.rowBytes() * 8 : std::size_t(c.image_width);
    const std::size_t converted = std::min<std::size_t>(std::size_t(c.width), row_pixels);
    // Room for every pixel asked for and a guard beyond.
    const std::size_t room = std::size_t(c.width) * 4 + 16;
    std::vector<std::uint8_t> reference_row(image.rowBytes());
    for (int y = 0; y < rows; ++y) {
        std::vector<std::uint8_t> out(room, 0xA5);
        ASSERT_TRUE(raster_fetch_scanline(conversion, out.data(), c.width)) << "row " << y;

        const std::uint8_t* source = image.rowIfAllocated(y);
        if (!source) {
            image.fillRow(reference_row.data());
            source = reference_row.data();
        }
        std::vector<std::uint8_t> expected(room, 0xA5);
        for (std::size_t x = 0; x < converted; ++x)
            reference_pixel(c.bits, c.grey, source, static_cast<int>(x), &expected[4 * x]);
        ASSERT_EQ(out, expected) << "row " << y;
    }
    std::vector<std::uint8_t> out(room);
    EXPECT_FALSE(raster_fetch_scanline(conversion, out.data(), c.width));
}

// Widths leave 1 to 7 pixels in a last byte and end inside a 32-bit word;
// the asked width is the whole row, less than it or more.
INSTANTIATE_TEST_SUITE_P(
    Rows, RowConversion,
    ::testing::Values(
        ConversionCase{"Bits1Width1", 1, false, 1, 1}, ConversionCase{"Bits1Width9", 1, false, 9, 9},
        ConversionCase{"Bits1Width17Asked16", 1, false, 17, 16},
        ConversionCase{"Bits1Width33Asked33", 1, false, 33, 33},
        ConversionCase{"Bits1Width35Asked41", 1, false, 35, 41},
        ConversionCase{"Bits1Width70Asked65", 1, false, 70, 65},
        ConversionCase{"Bits1Width203Asked203", 1, false, 203, 203},
        ConversionCase{"Bits1Width211Asked210", 1, false, 211, 210},
        ConversionCase{"Bits1Width1001Asked1000", 1, true, 1001, 1000}, ConversionCase{"Bits8Width1", 8, false, 1, 1},
        ConversionCase{"Bits8Width13", 8, false, 13, 13}, ConversionCase{"Bits8Width37Asked36", 8, false, 37, 36},
        ConversionCase{"Bits8Width129Asked200", 8, false, 129, 200},
        ConversionCase{"Bits8Width1003Asked1002", 8, true, 1003, 1002}, ConversionCase{"Bits24Width1", 24, false, 1, 1},
        ConversionCase{"Bits24Width1Grey", 24, true, 1, 1}, ConversionCase{"Bits24Width7", 24, false, 7, 7},
        ConversionCase{"Bits24Width7Grey", 24, true, 7, 7}, ConversionCase{"Bits24Width33Asked32", 24, false, 33, 32},
        ConversionCase{"Bits24Width33Asked32Grey", 24, true, 33, 32},
        ConversionCase{"Bits24Width21Asked30", 24, false, 21, 30},
        ConversionCase{"Bits24Width21Asked30Grey", 24, true, 21, 30},
        ConversionCase{"Bits24Width1001Asked1000", 24, false, 1001, 1000},
        ConversionCase{"Bits24Width1001Asked1000Grey", 24, true, 1001, 1000}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

// Every 1-bit width from 1 to 72 (each count of pixels in a last byte at
// every byte of a word) against the plain loop.
TEST(RowConversionWidths, EveryBitCountOfTheLastByte)
{
    for (int width = 1; width <= 72; ++width) {
        Atil::DataModel model(0, 0, 1);
        Atil::ImagePixel fill(1);
        fill.setZero();
        Atil::Image image(Atil::Size(width + 3, 2), &model, fill, Atil::Image::tile_size_value);
        std::uint8_t* row = image.writableRow(0);
        for (std::size_t i = 0; i < image.rowBytes(); ++i)
            row[i] = static_cast<std::uint8_t>(0x5C ^ (i * 29));
        Atil::RowReader reader(image);
        Row_Conversion conversion(reader, 1, 0);
        std::vector<std::uint8_t> out(std::size_t(width) * 4 + 8, 0xA5), expected(out.size(), 0xA5);
        ASSERT_TRUE(raster_fetch_scanline(conversion, out.data(), width));
        for (int x = 0; x < width; ++x)
            reference_pixel(1, false, row, x, &expected[std::size_t(4 * x)]);
        EXPECT_EQ(out, expected) << "width " << width;
    }
}

}  // namespace
