// The media size tables against the fifteen sheets and the row rules.
#include "media_size_table.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

// Reference dimensions for one sheet stem. code is the expected paper_code of its portrait rows,
// w300/h300 are used for source kinds 0, 1 and 3, and w360/h360 only for kind 2.
struct Sheet {
    const wchar_t* stem;
    int code;
    int w300, h300;
    int w360, h360;  // 0: no borderless rows
};

static const Sheet kSheets[] = {
    {L"A4", 9, 2480, 3508, 0, 0},
    {L"A3", 8, 3508, 4961, 0, 0},
    {L"A2", 257, 4961, 7016, 5953, 8419},
    {L"A1", 606, 7016, 9933, 8419, 11920},
    {L"A0", 605, 9933, 14043, 11920, 16852},
    {L"ANSI_B", 262, 3300, 5100, 3960, 6120},
    {L"ANSI_C", 261, 5100, 6600, 6120, 7920},
    {L"ANSI_D", 611, 6600, 10200, 0, 0},
    {L"ANSI_E", 610, 10200, 13200, 0, 0},
    {L"ARCH_A", 624, 2700, 3600, 0, 0},
    {L"ARCH_B", 625, 3600, 5400, 0, 0},
    {L"ARCH_C", 626, 5400, 7200, 6480, 8640},
    {L"ARCH_D", 627, 7200, 10800, 8640, 12960},
    {L"ARCH_E1", 660, 9000, 12600, 0, 0},
    {L"ARCH_E", 628, 10800, 14400, 12960, 17280},
};

// Indexed by source kind k (0 to 3): every non-final row name in table k must begin with a sheet
// stem followed by kKindSuffix[k].
static const wchar_t* const kKindSuffix[] = {L"_Roll_Paper_", L"_Save_Roll_Paper", L"_Roll_Borderless_",
                                             L"_Manual_Feed"};

// Returns the first sheet whose stem plus kind suffix is a prefix of name, or nullptr if none is.
// For example, "ANSI_B_Roll_Paper_Portrait" with kind 0 matches the prefix "ANSI_B_Roll_Paper_".
const Sheet* sheet_of(const std::wstring& name, int kind)
{
    for (const Sheet& s : kSheets) {
        std::wstring prefix = std::wstring(s.stem) + kKindSuffix[kind];
        if (name.compare(0, prefix.size(), prefix) == 0)
            return &s;
    }
    return nullptr;
}

TEST(MediaSizeTable, RowCountsPerGroupAndSource)
{
    // Group 0 sums to 51 rows and group 1 to 70, giving the 121 checked below; each count includes
    // the trailing UserDefined row.
    const int counts[2][4] = {{20, 12, 7, 12}, {27, 16, 11, 16}};
    int total = 0;
    for (int g = 0; g < 2; ++g)
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(media_size_table(g, k).count, counts[g][k]) << g << " " << k;
            total += media_size_table(g, k).count;
        }
    EXPECT_EQ(total, 121);
    // A group or kind out of range yields a table with null rows.
    EXPECT_EQ(media_size_table(2, 0).rows, nullptr);
    EXPECT_EQ(media_size_table(0, 4).rows, nullptr);
    EXPECT_EQ(media_table_group(0), 0);
    EXPECT_EQ(media_table_group(2), 1);
    EXPECT_EQ(media_table_group(3), -1);
}

TEST(MediaSizeTable, EveryRowFollowsFromItsSheetAndKind)
{
    for (int g = 0; g < 2; ++g)
        for (int k = 0; k < 4; ++k) {
            const Media_Size_Table t = media_size_table(g, k);
            // The last row is a UserDefined entry with code 256 and all sizes zero, so the per-row
            // checks below stop one short of it.
            const Media_Size_Row& last = t.rows[t.count - 1];
            EXPECT_STREQ(last.name, L"UserDefined");
            EXPECT_EQ(last.paper_code, 256);
            EXPECT_EQ(last.paper_width + last.paper_height + last.printable_width + last.printable_height, 0);
            for (int i = 0; i + 1 < t.count; ++i) {
                const Media_Size_Row& r = t.rows[i];
                const std::wstring name = r.name;
                SCOPED_TRACE(std::string(name.begin(), name.end()));
                const Sheet* s = sheet_of(name, k);
                ASSERT_NE(s, nullptr);
                const bool landscape = name.size() > 9 && name.compare(name.size() - 9, 9, L"Landscape") == 0;
                // Kind 2 reads the 360 sizes. The assertion fails if a borderless row names a
                // sheet whose 360 sizes are 0.
                int w = k == 2 ? s->w360 : s->w300, h = k == 2 ? s->h360 : s->h300;
                ASSERT_GT(w, 0);
                if (landscape)
                    std::swap(w, h);
                // Landscape rows carry code 256 instead of the sheet's code.
                EXPECT_EQ(r.paper_code, landscape ? 256 : s->code);
                EXPECT_EQ(r.paper_width, w);
                EXPECT_EQ(r.paper_height, h);
                // Kind 2 grows each axis by 84, the other kinds shrink it by 70, and kind 1 keeps
                // the height. For example, A1 kind 0 portrait gives 7016-70=6946 by 9933-70=9863.
                const int dw = k == 2 ? 84 : -70;
                const int dh = k == 2 ? 84 : k == 1 ? 0 : -70;
                EXPECT_EQ(r.printable_width, w + dw);
                EXPECT_EQ(r.printable_height, h + dh);
                // Group 0 holds the sheets at most 24 inches wide as the row lies.
                const double inches = (k == 2 ? w / 360.0 : w / 300.0);
                if (g == 0) {
                    EXPECT_LE(inches, 24.0 + 1e-6);
                }
                // No other row name in the table may start with this one, so names are distinct
                // and prefix lookups are unambiguous.
                for (int j = 0; j < t.count; ++j) {
                    if (j != i) {
                        EXPECT_NE(std::wstring(t.rows[j].name).compare(0, name.size(), name), 0);
                    }
                }
            }
        }
}

TEST(MediaSizeTable, KnownPositions)
{
    // Gives the row position of an exact name match, or -1 if the name is absent.
    auto index_of = [](int g, int k, const wchar_t* name) {
        const Media_Size_Table t = media_size_table(g, k);
        for (int i = 0; i < t.count; ++i)
            if (std::wcscmp(t.rows[i].name, name) == 0)
                return i;
        return -1;
    };
    // A1 keeps index 6 in both groups, while ANSI_B moves from 7 to 9. UserDefined sits at count-1
    // (19 and 26), and A0 appears in group 1 only.
    EXPECT_EQ(index_of(0, 0, L"A1_Roll_Paper_Portrait"), 6);
    EXPECT_EQ(index_of(1, 0, L"A1_Roll_Paper_Portrait"), 6);
    EXPECT_EQ(index_of(1, 0, L"ANSI_B_Roll_Paper_Portrait"), 9);
    EXPECT_EQ(index_of(0, 0, L"ANSI_B_Roll_Paper_Portrait"), 7);
    EXPECT_EQ(index_of(1, 0, L"UserDefined"), 26);
    EXPECT_EQ(index_of(0, 0, L"UserDefined"), 19);
    EXPECT_EQ(index_of(0, 0, L"A0_Roll_Paper_Portrait"), -1);
    EXPECT_EQ(index_of(1, 2, L"A0_Roll_Borderless_Portrait"), 3);
}

}
