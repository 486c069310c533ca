// Whole numbers from outside: decimal unless a hex prefix is allowed and
// given, the whole text or nothing, and a range.
#include <safeio.h>

#include <gtest/gtest.h>

#include <climits>

namespace {

// A case's value is checked only when result is ok; min and max are inclusive, as the Bounds case
// (-10 within -10 to 10) shows.
struct NumberCase {
    const char* name;
    const char* text;
    long long min, max;
    bool hex;
    safeio::Number result;
    long long value;
};

// With the full long long range as bounds, only overflow of the type itself can put a number out
// of range.
constexpr long long kMin = LLONG_MIN;
constexpr long long kMax = LLONG_MAX;

// "010" gives 10, so a leading zero is not octal. "-9223372036854775809" is one below LLONG_MIN
// and is out of range. "99999999999999999999x" is not_a_number, not out_of_range: text after the
// digits decides before the size does. "0x100000000" is 2^32, one past 0xFFFFFFFF.
const NumberCase kNumbers[] = {
    {"Decimal", "42", 0, 100, false, safeio::Number::ok, 42},
    {"LeadingZeroIsDecimal", "010", 0, 100, false, safeio::Number::ok, 10},
    {"Negative", "-7", -10, 10, false, safeio::Number::ok, -7},
    {"Plus", "+7", -10, 10, false, safeio::Number::ok, 7},
    {"Bounds", "-10", -10, 10, false, safeio::Number::ok, -10},
    {"Below", "-11", -10, 10, false, safeio::Number::out_of_range, 0},
    {"Above", "11", -10, 10, false, safeio::Number::out_of_range, 0},
    {"NegativeWhereNoneAllowed", "-1", 0, 10, false, safeio::Number::out_of_range, 0},
    {"Largest", "9223372036854775807", kMin, kMax, false, safeio::Number::ok, kMax},
    {"Smallest", "-9223372036854775808", kMin, kMax, false, safeio::Number::ok, kMin},
    {"PastLongLong", "99999999999999999999", kMin, kMax, false, safeio::Number::out_of_range, 0},
    {"PastLongLongBelow", "-9223372036854775809", kMin, kMax, false, safeio::Number::out_of_range, 0},
    {"ManyDigitsSmallRange", "77777777777777777777777", 0, 5, false, safeio::Number::out_of_range, 0},
    {"Hex", "0x00FFFFFF", 0, 0xFFFFFF, true, safeio::Number::ok, 0xFFFFFF},
    {"HexCapital", "0X1f", 0, 100, true, safeio::Number::ok, 31},
    {"HexNotAllowed", "0x10", 0, 100, false, safeio::Number::not_a_number, 0},
    {"HexWithoutPrefix", "1f", 0, 100, true, safeio::Number::not_a_number, 0},
    {"HexPrefixAlone", "0x", 0, 100, true, safeio::Number::not_a_number, 0},
    {"HexOutOfRange", "0x100000000", 0, 0xFFFFFFFF, true, safeio::Number::out_of_range, 0},
    {"Empty", "", 0, 100, false, safeio::Number::not_a_number, 0},
    {"SignAlone", "-", 0, 100, false, safeio::Number::not_a_number, 0},
    {"LeadingSpace", " 5", 0, 100, false, safeio::Number::not_a_number, 0},
    {"TrailingSpace", "5 ", 0, 100, false, safeio::Number::not_a_number, 0},
    {"TrailingWord", "5kg", 0, 100, false, safeio::Number::not_a_number, 0},
    {"Fraction", "2.5", 0, 100, false, safeio::Number::not_a_number, 0},
    {"TooLongAndNotANumber", "99999999999999999999x", kMin, kMax, false, safeio::Number::not_a_number, 0},
};

class Numbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(Numbers, Parse)
{
    const NumberCase& c = GetParam();
    // Seeded with 12345 so that the next check shows parse_integer leaves value alone on every
    // result but ok.
    long long value = 12345;
    EXPECT_EQ(safeio::parse_integer(c.text, c.min, c.max, value, c.hex), c.result);
    EXPECT_EQ(value, c.result == safeio::Number::ok ? c.value : 12345);
}

INSTANTIATE_TEST_SUITE_P(Cases, Numbers, ::testing::ValuesIn(kNumbers),
                         [](const ::testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

TEST(NumberProblem, SaysWhatIsWrong)
{
    // The range in the message comes from the min and max passed in, and for ok the text is empty.
    EXPECT_EQ(safeio::number_problem(safeio::Number::not_a_number, 0, 9), "is not a whole number");
    EXPECT_EQ(safeio::number_problem(safeio::Number::out_of_range, -1, 255), "is outside -1 to 255");
    EXPECT_EQ(safeio::number_problem(safeio::Number::ok, 0, 9), "");
}

}  // namespace
