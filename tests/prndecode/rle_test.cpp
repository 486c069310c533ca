// The run-length code of band rows: the module's coder against codes
// worked out by hand, and coder and decoder in a round trip over row widths
// that end inside a run and at the limits of runs and literals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prndecode.h"
#include "stream_writer.h"

namespace {

// Pixels named by letters: 'A' is (65, 65, 65) with the unused fourth byte 0.
std::vector<uint8_t> row_of(const std::string& letters)
{
    // Each letter becomes four bytes, with the fourth always 0; the expected codes below carry
    // only three bytes per pixel, so the coder must drop the fourth.
    std::vector<uint8_t> pixels;
    for (char c : letters)
        pixels.insert(pixels.end(), {uint8_t(c), uint8_t(c), uint8_t(c), 0});
    return pixels;
}

struct CodeCase {
    const char* name;
    std::string row;
    std::vector<uint8_t> code;
};

// Googletest calls this to print a parameter, so a failing case shows its name and not the raw
// bytes of the row and code.
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

constexpr uint8_t A = 'A', B = 'B', C = 'C';

// Even positions get capitals and odd ones lower case, so neighbours never match; for example
// "AaBbCc...". The 128 pixels then form exactly one literal, and no pair inside it can start a
// run.
const std::string k128 = [] {
    std::string s;
    for (int i = 0; i < 128; ++i)
        s += static_cast<char>(i % 2 ? 'a' + i / 2 % 26 : 'A' + i / 2 % 26);
    return s;
}();

// The control byte is the count less one, so letters must hold 1 to 128 characters; an empty
// string would wrap the byte to 0xFF.
std::vector<uint8_t> literal_of(const std::string& letters)
{
    std::vector<uint8_t> code = {static_cast<uint8_t>(letters.size() - 1)};
    for (char c : letters)
        code.insert(code.end(), {uint8_t(c), uint8_t(c), uint8_t(c)});
    return code;
}

std::vector<uint8_t> join(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// From these cases, a control byte below 0x80 starts a literal of byte + 1 pixels, and one from
// 0x80 up starts a run of byte - 0x7E pixels. RunOf130 is 129 (0xFF) plus a literal of one,
// RunOf131 is 129 plus a run of two (0x80), and LiteralOf129 is 128 (0x7F) plus a literal of one.
const CodeCase kCodes[] = {
    {"OnePixel", "A", {0x00, A, A, A}},
    {"TwoDifferent", "AB", {0x01, A, A, A, B, B, B}},
    {"RunOfTwo", "AA", {0x80, A, A, A}},
    {"RunThenLiteral", "AAABC", {0x81, A, A, A, 0x01, B, B, B, C, C, C}},
    {"LiteralStopsBeforeARun", "ABB", {0x00, A, A, A, 0x80, B, B, B}},
    {"LongestRun", std::string(129, 'A'), {0xFF, A, A, A}},
    {"RunOf130", std::string(130, 'A'), {0xFF, A, A, A, 0x00, A, A, A}},
    {"RunOf131", std::string(131, 'A'), {0xFF, A, A, A, 0x80, A, A, A}},
    {"LongestLiteral", k128, literal_of(k128)},
    {"LiteralOf129", k128 + "z", join(literal_of(k128), {0x00, 'z', 'z', 'z'})},
};

class CodeTest : public ::testing::TestWithParam<CodeCase> {};

TEST_P(CodeTest, CoderWritesTheHandWorkedCode)
{
    const std::vector<uint8_t> pixels = row_of(GetParam().row);
    std::vector<uint8_t> code;
    // The coder appends to code, which is why the round trip below can pass one vector for every
    // row.
    xrmod::encode_row(pixels.data(), static_cast<uint32_t>(GetParam().row.size()), code);
    EXPECT_EQ(code, GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Rows, CodeTest, ::testing::ValuesIn(kCodes),
                         [](const ::testing::TestParamInfo<CodeCase>& info) { return std::string(info.param.name); });

// Rows cut from one long sequence whose runs of 7 and 200 pixels and
// stretches of distinct pixels pay no heed to the row ends.
class RoundTripTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(RoundTripTest, RowsDecodeToWhatWasCoded)
{
    const uint32_t width = GetParam();
    const uint32_t rows = 5;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> expected;
    for (uint32_t i = 0; i < width * rows; ++i) {
        const uint32_t phase = i % 600;
        // Phases 0 to 299 repeat each red value for 7 pixels, and blue steps at phase 200, which
        // splits one run into 4 + 3. Phases 300 to 399 vary red and green with i, so neighbours
        // differ. Phases 400 to 599 hold one colour for 200 pixels, more than one 129-pixel run
        // can cover.
        const uint8_t r = static_cast<uint8_t>(phase < 300 ? phase / 7 : phase < 400 ? i * 13 : 250);
        const uint8_t g = static_cast<uint8_t>(phase < 300 ? 3 : phase < 400 ? i : 9);
        const uint8_t b = static_cast<uint8_t>(phase / 200);
        pixels.insert(pixels.end(), {r, g, b, 0});
        expected.insert(expected.end(), {r, g, b});
    }
    std::vector<uint8_t> code;
    for (uint32_t y = 0; y < rows; ++y)
        xrmod::encode_row(pixels.data() + 4 * width * y, width, code);

    const std::vector<uint8_t> exact(code);  // no slack after the last byte
    std::vector<uint8_t> decoded;
    size_t offset = 0;
    for (uint32_t y = 0; y < rows; ++y)
        ASSERT_TRUE(prndecode::decode_row(exact.data(), exact.size(), offset, width, decoded)) << "row " << y;
    // Landing exactly on the end shows that no row read too few or too many bytes.
    EXPECT_EQ(offset, exact.size());
    EXPECT_EQ(decoded, expected);
}

// The widths fall on and around the 128-pixel literal and 129-pixel run limits and across the
// 600-pixel pattern.
INSTANTIATE_TEST_SUITE_P(Widths, RoundTripTest,
                         ::testing::Values(1u, 2u, 3u, 6u, 127u, 128u, 129u, 130u, 131u, 257u, 601u, 1000u));

TEST(DecodeRow, RefusedRowAppendsNothingAndKeepsTheOffset)
{
    const std::vector<uint8_t> code = {0x00, 1, 2, 3, 0x81, 4, 5, 6};  // 1 + 3 pixels
    std::vector<uint8_t> rgb = {9};
    size_t offset = 0;
    // With width 3, the 3-pixel run would end after the row's fourth pixel, so the row is refused.
    // The 9 already in rgb and the offset must stay untouched.
    EXPECT_FALSE(prndecode::decode_row(code.data(), code.size(), offset, 3, rgb));
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(rgb, std::vector<uint8_t>{9});
    EXPECT_TRUE(prndecode::decode_row(code.data(), code.size(), offset, 4, rgb));
    EXPECT_EQ(offset, code.size());
    // A good row is appended after what rgb already held.
    EXPECT_EQ(rgb, (std::vector<uint8_t>{9, 1, 2, 3, 4, 5, 6, 4, 5, 6, 4, 5, 6}));
}

}  // namespace
