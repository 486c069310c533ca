// The cover of a strip against a plain array of flags: random runs on rows
// whose widths end inside, on and past 64-pixel words and 4,096-pixel
// groups of them; and a cover whose storage could not be had.
#include "held_fills.h"

#include "allocation_limit.h"

#include <gtest/gtest.h>

#include <new>
#include <random>
#include <utility>
#include <vector>

namespace {

using Runs = std::vector<std::pair<int, int>>;  // first column, count

// The runs of columns first to last not yet flagged, then flagged.
Runs plain_cover(std::vector<bool>& flags, int first, int last)
{
    Runs runs;
    for (int x = first; x <= last; ++x) {
        if (flags[std::size_t(x)])
            continue;
        if (!runs.empty() && runs.back().first + runs.back().second == x)
            ++runs.back().second;
        else
            runs.emplace_back(x, 1);
        flags[std::size_t(x)] = true;
    }
    return runs;
}

class StripCover : public ::testing::TestWithParam<int> {};

TEST_P(StripCover, HandsOutWhatIsNotCoveredYet)
{
    const int width = GetParam(), rows = 3;
    std::mt19937 random{unsigned(width)};
    Strip_Cover cover;
    // Twice: the second start must forget the first round.
    for (int round = 0; round < 2; ++round) {
        cover.start(rows, width);
        std::vector<std::vector<bool>> flags(rows, std::vector<bool>(std::size_t(width)));
        for (int step = 0; step < 400 && !cover.full(); ++step) {
            const int row = int(random() % rows);
            // Mostly short runs, some across the row, more of them later.
            const int length = random() % 4 == 0 ? int(random() % unsigned(width)) + 1 : int(random() % 70) + 1;
            const int first = int(random() % unsigned(width));
            const int last = std::min(width - 1, first + length - 1);
            Runs put;
            cover.cover(row, first, last, [&put](int column, int count) { put.emplace_back(column, count); });
            ASSERT_EQ(put, plain_cover(flags[std::size_t(row)], first, last))
                << "row " << row << " columns " << first << " to " << last;

            bool all = true;
            for (int r = 0; r < rows; ++r) {
                bool row_full = true;
                for (bool f : flags[std::size_t(r)])
                    row_full = row_full && f;
                EXPECT_EQ(cover.row_full(r), row_full) << "row " << r;
                all = all && row_full;
            }
            EXPECT_EQ(cover.full(), all);

            const int a = int(random() % unsigned(width)), b = int(random() % unsigned(width));
            const int r0 = int(random() % rows), r1 = r0 + int(random() % unsigned(rows - r0));
            bool covered = true;
            for (int r = r0; r <= r1; ++r)
                for (int x = std::min(a, b); x <= std::max(a, b); ++x)
                    covered = covered && flags[std::size_t(r)][std::size_t(x)];
            EXPECT_EQ(cover.covered(r0, r1, std::min(a, b), std::max(a, b)), covered)
                << "rows " << r0 << " to " << r1 << " columns " << std::min(a, b) << " to " << std::max(a, b);
        }
        // Whatever is left, row by row: then every row is full.
        for (int r = 0; r < rows; ++r) {
            Runs put;
            cover.cover(r, 0, width - 1, [&put](int column, int count) { put.emplace_back(column, count); });
            ASSERT_EQ(put, plain_cover(flags[std::size_t(r)], 0, width - 1));
        }
        EXPECT_TRUE(cover.full());
        EXPECT_TRUE(cover.covered(0, rows - 1, 0, width - 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, StripCover, ::testing::Values(1, 63, 64, 65, 200, 4096, 4097, 9000));

// A start without the memory for wider rows leaves the cover as it was;
// the next start of that width has its storage, and a row as wide is
// covered whole, without writing past it.
TEST(StripCoverStorage, StartWithoutMemoryIsLikeNoStart)
{
    Strip_Cover cover;
    cover.start(3, 64);
    {
        const auto limit = AllocationLimit::each(1024);
        EXPECT_THROW(cover.start(3, 9000), std::bad_alloc);
    }
    Runs put;
    cover.cover(1, 0, 63, [&put](int column, int count) { put.emplace_back(column, count); });
    EXPECT_EQ(put, (Runs{{0, 64}}));

    cover.start(3, 9000);
    put.clear();
    cover.cover(2, 0, 8999, [&put](int column, int count) { put.emplace_back(column, count); });
    EXPECT_EQ(put, (Runs{{0, 9000}}));
    EXPECT_TRUE(cover.row_full(2));
    EXPECT_FALSE(cover.full());
}

}  // namespace
