// The run-length code of band rows against a plain encoder that appends
// byte by byte: rows of runs and literals of every length around the
// limits of 128 and 129, rows of one and two pixels and of widths around
// 64-pixel words, and rows appended to a stream that already holds bytes.
#include <stream_writer.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

bool same(const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

void plain_encode(const uint8_t* pixels, uint32_t width, std::vector<uint8_t>& out)
{
    uint32_t x = 0;
    while (x < width) {
        uint32_t run = 1;
        while (x + run < width && run < 129 && same(pixels + 4 * x, pixels + 4 * (x + run)))
            ++run;
        if (run >= 2) {
            out.push_back(static_cast<uint8_t>(126 + run));
            out.insert(out.end(), pixels + 4 * x, pixels + 4 * x + 3);
            x += run;
            continue;
        }
        uint32_t count = 1;
        while (x + count < width && count < 128 &&
               !(x + count + 1 < width && same(pixels + 4 * (x + count), pixels + 4 * (x + count + 1))))
            ++count;
        out.push_back(static_cast<uint8_t>(count - 1));
        for (uint32_t i = 0; i < count; ++i)
            out.insert(out.end(), pixels + 4 * (x + i), pixels + 4 * (x + i) + 3);
        x += count;
    }
}

TEST(RowCode, MatchesThePlainEncoder)
{
    std::mt19937 random(4242);
    // One encoder for every row as well, as a band's rows share one.
    xrmod::Row_Encoder reused;
    // Widths around whole 64-pixel words of the change marks.
    const uint32_t edges[] = {63, 64, 65, 127, 128, 129, 192};
    for (int round = 0; round < 400; ++round) {
        // Pieces of equal pixels (runs) and of differing ones (literals);
        // the fourth byte differs even inside runs.
        std::vector<uint8_t> row;
        const uint32_t width = round < 4 ? uint32_t(round + 1) : round < 11 ? edges[round - 4] : 1 + random() % 700;
        while (row.size() < size_t(width) * 4) {
            const uint32_t length = 1 + (random() % 4 == 0 ? random() % 300 : random() % 6);
            const bool run = random() % 2;
            const uint8_t base = static_cast<uint8_t>(random() % 3);
            for (uint32_t i = 0; i < length && row.size() < size_t(width) * 4; ++i) {
                const uint8_t v = static_cast<uint8_t>(run ? base : base + i % 2 + random() % 2);
                row.insert(row.end(), {v, uint8_t(v * 3), uint8_t(v ^ 5), uint8_t(random())});
            }
        }
        std::vector<uint8_t> fast = {1, 2, 3}, plain = {1, 2, 3}, again = {1, 2, 3};
        xrmod::encode_row(row.data(), width, fast);
        reused.encode(row.data(), width, again);
        plain_encode(row.data(), width, plain);
        ASSERT_EQ(fast, plain) << "round " << round << ", width " << width;
        ASSERT_EQ(again, plain) << "round " << round << ", width " << width;
    }
}

}  // namespace
