// The print-mode, gamma, colour-mode and paper-setting tables on their
// telling rows, and the rule that an index outside a table takes row 0.
#include "settings_tables.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

// The colour, non-cartridge set places paper 8 at 600 dpi on row 17, which is 2 × 8 + 1. The
// fields that row must carry follow.
TEST(PrintModeTable, ColourPaper9At600Dpi)
{
    PrintModeSet set = print_mode_set(true, false);
    int row = print_mode_row_index(set, 8, 600);
    EXPECT_EQ(row, 17);
    const PrintModeRow& r = print_mode_row(set, row);
    EXPECT_EQ(r.media_code, 363);
    EXPECT_EQ(r.constant, 7);
    EXPECT_EQ(r.color_code, 101);
    EXPECT_EQ(r.color_code2, 101);
    EXPECT_EQ(r.res_x, 600);
    EXPECT_EQ(r.res_y, 600);
    EXPECT_EQ(r.out_res_x, 2400);
    EXPECT_EQ(r.out_res_y, 1200);
    EXPECT_EQ(r.print_mode, 1);
}

// For paper 4 at 300 dpi, the monochrome and colour sets differ in color_mode_switch and
// fixed_color_value; the monochrome row also has color_code 0.
TEST(PrintModeTable, MonochromePaper5FixesItsColourValue)
{
    const PrintModeRow& mono = print_mode_row(PrintModeSet::mono, print_mode_row_index(PrintModeSet::mono, 4, 300));
    EXPECT_EQ(mono.media_code, 318);
    EXPECT_EQ(mono.color_code, 0);
    EXPECT_EQ(mono.color_mode_switch, 1);
    EXPECT_EQ(mono.fixed_color_value, 13);
    const PrintModeRow& colour = print_mode_row(PrintModeSet::color, print_mode_row_index(PrintModeSet::color, 4, 300));
    EXPECT_EQ(colour.color_mode_switch, 2);
    EXPECT_EQ(colour.fixed_color_value, 12);
}

// The cartridge sets are read by row number directly. Row 0 is the 300 dpi row and row 1 the
// other. The colour set has 24 rows and the monochrome set 16, two per paper.
TEST(PrintModeTable, CartridgeSets)
{
    const PrintModeRow& c300 = print_mode_row(PrintModeSet::color_cartridge, 0);
    EXPECT_EQ(c300.media_code, 365);
    EXPECT_EQ(c300.color_code, 1);
    EXPECT_EQ(c300.out_res_x, 600);
    EXPECT_EQ(c300.out_res_y, 1200);
    const PrintModeRow& m_other = print_mode_row(PrintModeSet::mono_cartridge, 1);
    EXPECT_EQ(m_other.media_code, 281);
    EXPECT_EQ(m_other.res_x, 600);
    EXPECT_EQ(m_other.out_res_x, 600);
    EXPECT_EQ(m_other.fixed_color_value, 13);
    EXPECT_EQ(print_mode_set_rows(PrintModeSet::color), 24);
    EXPECT_EQ(print_mode_set_rows(PrintModeSet::mono), 16);
}

struct RowIndexCase {
    const char* name;
    PrintModeSet set;
    int paper;
    float dpi;
    int row;
};

class PrintModeRowIndex : public ::testing::TestWithParam<RowIndexCase> {};

// From the cases: in the paper sets the row is 2 × paper, plus 1 unless dpi is exactly 300. A
// paper outside the set, negative or past its end, counts as paper 0. So paper 12 at 300 gives 0,
// and paper -1 at 600 gives 1. In the cartridge set, paper 1 at 600 gives row 1.
TEST_P(PrintModeRowIndex, ByResolutionAndOutOfRangePaper)
{
    const RowIndexCase& c = GetParam();
    EXPECT_EQ(print_mode_row_index(c.set, c.paper, c.dpi), c.row);
}

// Every character that is not a letter or digit becomes an underscore, so each case description
// turns into a test name. The cast to unsigned char keeps isalnum defined for bytes above 127.
std::string case_name(const char* name)
{
    std::string s;
    for (const char* p = name; *p; ++p)
        s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return s;
}

// The largest int paper must still give row 0, so the range check has to come before the paper is
// doubled.
const RowIndexCase kRowIndexCases[] = {
    {"paper 0 at 300 dpi", PrintModeSet::color, 0, 300, 0},
    {"paper 0 at 600 dpi", PrintModeSet::color, 0, 600, 1},
    {"720 dpi takes the other row", PrintModeSet::color, 0, 720, 1},
    {"301 dpi takes the other row", PrintModeSet::color, 0, 301, 1},
    {"last colour paper", PrintModeSet::color, 11, 300, 22},
    {"paper past the colour set", PrintModeSet::color, 12, 300, 0},
    {"negative paper", PrintModeSet::color, -1, 600, 1},
    {"paper past the monochrome set", PrintModeSet::mono, 8, 300, 0},
    {"cartridge paper 1 at 600 dpi", PrintModeSet::color_cartridge, 1, 600, 1},
    {"300 5 dpi takes the other row", PrintModeSet::color, 0, 300.5f, 1},
    {"largest paper", PrintModeSet::mono, 2147483647, 300, 0},
};

INSTANTIATE_TEST_SUITE_P(Rows, PrintModeRowIndex, ::testing::ValuesIn(kRowIndexCases),
                         [](const ::testing::TestParamInfo<RowIndexCase>& info) { return case_name(info.param.name); });

// Comparing addresses shows an out-of-range row returns row 0 itself, for indexes past the end and
// for negative ones alike.
TEST(PrintModeTable, RowsOutsideTheSetReadRowZero)
{
    EXPECT_EQ(&print_mode_row(PrintModeSet::mono, 16), &print_mode_row(PrintModeSet::mono, 0));
    EXPECT_EQ(&print_mode_row(PrintModeSet::mono, -3), &print_mode_row(PrintModeSet::mono, 0));
}

// gamma_value gives 180 for index 0, 220 for 1, and row 0's 180 for 2 and -1. A count limit of 3
// finds two names in each list. The monochrome correction value for index 7 falls back to index
// 0's 90.
TEST(NamedValueTables, GammaAndColourModes)
{
    EXPECT_EQ(gamma_value(0), 180);
    EXPECT_EQ(gamma_value(1), 220);
    EXPECT_EQ(gamma_value(2), 180);
    EXPECT_EQ(gamma_value(-1), 180);
    EXPECT_EQ(named_value_count(gamma_table, 3), 2);
    EXPECT_EQ(named_value_count(color_correct_list(true), 3), 2);
    EXPECT_EQ(named_value_count(color_correct_list(false), 3), 2);
    EXPECT_STREQ(color_correct_list(true)[0].name, L"VELKO Standard (sRGB)");
    EXPECT_EQ(color_correct_value(true, 1), 12);
    EXPECT_STREQ(color_correct_list(false)[0].name, L"GIS");
    EXPECT_EQ(color_correct_value(false, 0), 90);
    EXPECT_EQ(color_correct_value(false, 1), 13);
    EXPECT_EQ(color_correct_value(false, 7), 90);
}

// Arguments are colour, dpi, cartridge and paper. Colour paper 8 at 600 dpi gives row 28, which is
// 20 + 8.
TEST(PaperSettingDefaults, TellingRows)
{
    int row = paper_setting_row_index(true, 600, false, 8);
    EXPECT_EQ(row, 28);
    EXPECT_EQ(paper_setting_row(row).bothway, 0);
    EXPECT_EQ(paper_setting_row(row).single_density, 1);
    EXPECT_EQ(paper_setting_row(row).paperthick, 2);
    EXPECT_EQ(paper_setting_row(paper_setting_row_index(true, 300, false, 8)).bothway, 1);
    EXPECT_EQ(paper_setting_row(paper_setting_row_index(true, 300, false, 6)).pagedrying, 40);
    EXPECT_EQ(paper_setting_row(paper_setting_row_index(true, 300, false, 11)).paperthick, 3);
    EXPECT_EQ(paper_setting_row(paper_setting_row_index(true, 300, false, 0)).gamma, 1);
}

struct PaperRowIndexCase {
    const char* name;
    bool color;
    float dpi;
    bool cartridge;
    int paper;
    int row;
};

class PaperSettingRowIndex : public ::testing::TestWithParam<PaperRowIndexCase> {};

TEST_P(PaperSettingRowIndex, Rule)
{
    const PaperRowIndexCase& c = GetParam();
    EXPECT_EQ(paper_setting_row_index(c.color, c.dpi, c.cartridge, c.paper), c.row);
}

// Rule traced from the cases: colour papers take row paper, plus 20 at exactly 600 dpi. Colour
// cartridge takes 12 + paper, then 32 at 600. Monochrome takes 40 + paper, then 60 at 600, and
// monochrome cartridge at 600 gives 68. A paper outside its group counts as 0, so monochrome paper
// 8 gives 40. 600.5 and 720 dpi get no + 20.
const PaperRowIndexCase kPaperRowIndexCases[] = {
    {"only exactly 600 dpi adds 20", true, 720, false, 0, 0},
    {"colour cartridge", true, 300, true, 0, 12},
    {"colour cartridge at 600 dpi", true, 600, true, 0, 32},
    {"monochrome paper 7", false, 300, false, 7, 47},
    {"monochrome cartridge at 600 dpi", false, 600, true, 0, 68},
    {"outside the eight monochrome papers", false, 300, false, 8, 40},
    {"outside the colour papers", true, 300, false, 12, 0},
    {"600 5 dpi is the lower half", true, 600.5f, false, 3, 3},
    {"outside the eight colour cartridge papers", true, 300, true, 16, 12},
    {"negative cartridge paper", true, 300, true, -4, 12},
};

INSTANTIATE_TEST_SUITE_P(Rows, PaperSettingRowIndex, ::testing::ValuesIn(kPaperRowIndexCases),
                         [](const ::testing::TestParamInfo<PaperRowIndexCase>& info) {
                             return case_name(info.param.name);
                         });

// Two rows match when all five setting fields are equal.
bool same_settings(const PaperSettingRow& a, const PaperSettingRow& b)
{
    return a.gamma == b.gamma && a.bothway == b.bothway && a.paperthick == b.paperthick &&
           a.pagedrying == b.pagedrying && a.single_density == b.single_density;
}

// The monochrome rows at 300 dpi (40 + paper) and 600 dpi (60 + paper).
class MonochromePaper : public ::testing::TestWithParam<int> {};

// For papers 0 to 7, the monochrome rows at 40 + p and 60 + p hold the same five settings as
// colour row p.
TEST_P(MonochromePaper, TakesTheColour300DpiValues)
{
    const int p = GetParam();
    EXPECT_TRUE(same_settings(paper_setting_row(40 + p), paper_setting_row(p)));
    EXPECT_TRUE(same_settings(paper_setting_row(60 + p), paper_setting_row(p)));
}

INSTANTIATE_TEST_SUITE_P(Papers, MonochromePaper, ::testing::Range(0, 8),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "paper_" + std::to_string(info.param);
                         });

// Rows that hold no settings.
class EmptyPaperSettingRow : public ::testing::TestWithParam<int> {};

// The check is that the five fields add up to zero.
TEST_P(EmptyPaperSettingRow, HoldsZeros)
{
    const PaperSettingRow& r = paper_setting_row(GetParam());
    EXPECT_EQ(r.gamma + r.bothway + r.paperthick + r.pagedrying + r.single_density, 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, EmptyPaperSettingRow, ::testing::Values(12, 19, 32, 48, 56, 59, 68, 76, 79),
                         [](const ::testing::TestParamInfo<int>& info) { return "row_" + std::to_string(info.param); });

// Row 80 lies past the table and returns a reference to row 0 itself.
TEST(PaperSettingDefaults, RowPastTheTableReadsRowZero) { EXPECT_EQ(&paper_setting_row(80), &paper_setting_row(0)); }

}
