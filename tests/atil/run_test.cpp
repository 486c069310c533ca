// Runs of one value against a plain pixel-by-pixel loop: every pixel size,
// every length from 1 to 72 and a few long ones, from every start within a
// 32-byte vector of memory, and runs cut by either edge of the image. The
// row around each run holds other pixels, which must stay as they were.
#include <atil.h>
#include <atil_testing.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 4500;
constexpr int kRow = 3;
constexpr int kVectorBytes = 32;

std::vector<int> run_lengths()
{
    std::vector<int> lengths;
    for (int length = 1; length <= 72; ++length)
        lengths.push_back(length);
    for (int length : {100, 257, 1001, 4099})
        lengths.push_back(length);
    return lengths;
}

struct RunCase {
    const char* name;
    int bits;
    std::uint32_t value;  // of the runs; 1-bit runs alternate it with 0
    bool plain_loops;     // the loops for any processor, even where it has wider ones
};

class AtilRuns : public ::testing::TestWithParam<RunCase> {
protected:
    void SetUp() override
    {
        const RunCase& c = GetParam();
        Atil::testing::use_plain_run_loops(c.plain_loops);
        Atil::DataModel model(3, c.bits == 1 ? 0 : c.bits == 8 ? 1 : 3, c.bits);
        Atil::ImagePixel fill(c.bits);
        fill.setZero();
        image.reset(new Atil::Image(Atil::Size(kWidth, kRow + 2), &model, fill, Atil::Image::tile_size_value));
        context.reset(image->createContext(Atil::Image::context_access, Atil::Image::context_mode));
        ASSERT_NE(context, nullptr);
        background.resize(image->rowBytes());
        std::mt19937 random(static_cast<unsigned>(c.bits));
        for (auto& byte : background)
            byte = static_cast<std::uint8_t>(random());
        if (c.bits == 1 && kWidth % 8)
            background.back() &= static_cast<std::uint8_t>(0xFF << (8 - kWidth % 8));  // no pixels there
    }
    void TearDown() override { Atil::testing::use_plain_run_loops(false); }

    // Writes the run over the background row and compares the row with the
    // background changed by a plain loop; reports the first pixel that differs.
    void check(int x, int count, std::uint32_t value)
    {
        const int bits = GetParam().bits;
        std::memcpy(image->writableRow(kRow), background.data(), background.size());
        context->putRun(kRow, x, count, value);

        std::vector<std::uint8_t> expected = background;
        for (std::int64_t column = x; column < std::int64_t(x) + count; ++column) {
            if (column < 0 || column >= kWidth)
                continue;
            if (bits == 1) {
                const auto mask = static_cast<std::uint8_t>(0x80u >> (column % 8));
                expected[column / 8] =
                    static_cast<std::uint8_t>(value ? expected[column / 8] | mask : expected[column / 8] & ~mask);
            } else if (bits == 8) {
                expected[column] = static_cast<std::uint8_t>(value);
            } else {
                std::memcpy(&expected[column * 4], &value, 4);
            }
        }
        const std::uint8_t* row = image->rowIfAllocated(kRow);
        ASSERT_NE(row, nullptr);
        if (std::memcmp(row, expected.data(), expected.size()) == 0)
            return;
        for (int column = 0; column < kWidth; ++column) {
            const std::uint32_t got = context->get(column, kRow);
            std::uint32_t want;
            if (bits == 1)
                want = (expected[column / 8] >> (7 - column % 8)) & 1;
            else if (bits == 8)
                want = expected[column];
            else
                std::memcpy(&want, &expected[std::size_t(column) * 4], 4);
            ASSERT_EQ(got, want) << "run of " << count << " from column " << x << ", value " << value
                                 << ": first bad column " << column;
        }
        FAIL() << "run of " << count << " from column " << x << ": the bits after the last pixel changed";
    }

    // Pixels of a vector, and the first column at or after `from` whose
    // pixel lies `offset` pixels into a vector of memory.
    int vector_pixels() const { return kVectorBytes * 8 / GetParam().bits; }
    int column_at_offset(int from, int offset) const
    {
        const int bits = GetParam().bits;
        const auto address = reinterpret_cast<std::uintptr_t>(image->rowIfAllocated(kRow));
        const int phase = static_cast<int>(address % kVectorBytes * 8 / std::uintptr_t(bits));
        const int pixels = vector_pixels();
        return from + ((offset - phase - from) % pixels + 2 * pixels) % pixels;
    }
    std::uint32_t value_of(int index) const
    {
        const RunCase& c = GetParam();
        return c.bits == 1 && index % 2 ? 0 : c.value;
    }

    std::unique_ptr<Atil::Image> image;
    std::unique_ptr<Atil::ImageContext> context;
    std::vector<std::uint8_t> background;
};

TEST_P(AtilRuns, InsideTheImageMatchAPlainLoopFromEveryStartInAVector)
{
    ASSERT_NE(image->writableRow(kRow), nullptr);
    int index = 0;
    for (int length : run_lengths())
        for (int offset = 0; offset < vector_pixels(); ++offset, ++index) {
            const int x = column_at_offset(8, offset);
            ASSERT_LE(x + length, kWidth);
            check(x, length, value_of(index));
            if (HasFatalFailure())
                return;
        }
}

TEST_P(AtilRuns, CutByEitherEdgeMatchAPlainLoop)
{
    int index = 0;
    for (int length : run_lengths())
        for (int outside = 1; outside <= vector_pixels(); ++outside, ++index) {
            // Starting left of the image, and ending right of it.
            if (outside < length) {
                check(-outside, length, value_of(index));
                check(kWidth - length + outside, length, value_of(index));
            }
            // Just outside: nothing changes.
            if (outside == 1) {
                check(-length, length, value_of(index));
                check(kWidth, length, value_of(index));
            }
            if (HasFatalFailure())
                return;
        }
    // Over the whole row and past both edges.
    check(-5, kWidth + 10, value_of(0));
}

INSTANTIATE_TEST_SUITE_P(Sizes, AtilRuns,
                         ::testing::Values(RunCase{"Bits1", 1, 0x100u, false}, RunCase{"Bits8", 8, 0x1234A5u, false},
                                           RunCase{"Bits32", 32, 0x8899AABBu, false},
                                           RunCase{"Bits32PlainLoops", 32, 0x8899AABBu, true}),
                         [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

}
