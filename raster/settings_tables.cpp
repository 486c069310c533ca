// Print-mode, gamma, colour-mode and paper-setting tables.
#include "settings_tables.h"

#include <iterator>

namespace {

// Row sets in the order colour, colour with cartridge option, monochrome,
// monochrome with cartridge option.
const PrintModeRow print_mode_table[] = {
    // media  7  colour  colour2  res x  res y  out x  out y  mode  switch  fixed
    {1, 7, 101, 101, 300, 300, 600, 600, 0, 2, 12},      // colour paper 1, 300 dpi
    {1, 7, 101, 101, 600, 600, 1200, 1200, 1, 2, 12},    // colour paper 1, other
    {332, 7, 101, 101, 300, 300, 600, 600, 0, 1, 14},    // colour paper 2, 300 dpi
    {332, 7, 101, 101, 600, 600, 1200, 1200, 1, 1, 14},  // colour paper 2, other
    {330, 7, 101, 101, 300, 300, 600, 1200, 0, 2, 12},   // colour paper 3, 300 dpi
    {330, 7, 101, 101, 600, 600, 1200, 1200, 1, 2, 12},  // colour paper 3, other
    {334, 7, 101, 101, 300, 300, 600, 600, 0, 1, 14},    // colour paper 4, 300 dpi
    {334, 7, 101, 101, 600, 600, 1200, 1200, 1, 1, 14},  // colour paper 4, other
    {318, 7, 101, 101, 300, 300, 1200, 600, 1, 2, 12},   // colour paper 5, 300 dpi
    {318, 7, 101, 101, 600, 600, 1200, 1200, 1, 2, 12},  // colour paper 5, other
    {306, 7, 101, 101, 300, 300, 1200, 1200, 1, 2, 12},  // colour paper 6, 300 dpi
    {306, 7, 101, 101, 600, 600, 1200, 1200, 3, 2, 12},  // colour paper 6, other
    {333, 7, 101, 101, 300, 300, 600, 1200, 0, 1, 14},   // colour paper 7, 300 dpi
    {333, 7, 101, 101, 600, 600, 1200, 1200, 1, 1, 14},  // colour paper 7, other
    {394, 7, 101, 101, 300, 300, 600, 1200, 0, 1, 14},   // colour paper 8, 300 dpi
    {394, 7, 101, 101, 600, 600, 1200, 1200, 1, 1, 14},  // colour paper 8, other
    {363, 7, 101, 101, 300, 300, 2400, 1200, 1, 2, 12},  // colour paper 9, 300 dpi
    {363, 7, 101, 101, 600, 600, 2400, 1200, 1, 2, 12},  // colour paper 9, other
    {364, 7, 101, 101, 300, 300, 2400, 1200, 1, 2, 12},  // colour paper 10, 300 dpi
    {364, 7, 101, 101, 600, 600, 2400, 1200, 1, 2, 12},  // colour paper 10, other
    {281, 7, 101, 101, 300, 300, 2400, 1200, 1, 2, 12},  // colour paper 11, 300 dpi
    {281, 7, 101, 101, 600, 600, 2400, 1200, 1, 2, 12},  // colour paper 11, other
    {275, 7, 101, 101, 300, 300, 2400, 1200, 1, 2, 12},  // colour paper 12, 300 dpi
    {275, 7, 101, 101, 600, 600, 2400, 1200, 1, 2, 12},  // colour paper 12, other
    {365, 7, 1, 1, 300, 300, 600, 1200, 1, 2, 12},       // colour cartridge paper 1, 300 dpi
    {365, 7, 1, 1, 600, 600, 1200, 1200, 1, 2, 12},      // colour cartridge paper 1, other
    {1, 7, 0, 0, 300, 300, 600, 600, 0, 2, 13},          // mono paper 1, 300 dpi
    {1, 7, 0, 0, 600, 600, 1200, 1200, 1, 2, 13},        // mono paper 1, other
    {332, 7, 0, 0, 300, 300, 600, 600, 0, 1, 14},        // mono paper 2, 300 dpi
    {332, 7, 0, 0, 600, 600, 1200, 1200, 1, 1, 14},      // mono paper 2, other
    {330, 7, 0, 0, 300, 300, 600, 1200, 0, 2, 13},       // mono paper 3, 300 dpi
    {330, 7, 0, 0, 600, 600, 1200, 1200, 1, 2, 13},      // mono paper 3, other
    {334, 7, 0, 0, 300, 300, 600, 600, 0, 1, 14},        // mono paper 4, 300 dpi
    {334, 7, 0, 0, 600, 600, 1200, 1200, 1, 1, 14},      // mono paper 4, other
    {318, 7, 0, 0, 300, 300, 1200, 600, 1, 1, 13},       // mono paper 5, 300 dpi
    {318, 7, 0, 0, 600, 600, 1200, 1200, 1, 1, 13},      // mono paper 5, other
    {306, 7, 0, 0, 300, 300, 1200, 1200, 1, 1, 13},      // mono paper 6, 300 dpi
    {306, 7, 0, 0, 600, 600, 1200, 1200, 3, 1, 13},      // mono paper 6, other
    {333, 7, 0, 0, 300, 300, 600, 1200, 0, 1, 14},       // mono paper 7, 300 dpi
    {333, 7, 0, 0, 600, 600, 1200, 1200, 1, 1, 14},      // mono paper 7, other
    {394, 7, 0, 0, 300, 300, 600, 1200, 0, 1, 14},       // mono paper 8, 300 dpi
    {394, 7, 0, 0, 600, 600, 1200, 1200, 1, 1, 14},      // mono paper 8, other
    {281, 7, 0, 0, 300, 300, 600, 1200, 1, 2, 13},       // mono cartridge paper 1, 300 dpi
    {281, 7, 0, 0, 600, 600, 600, 1200, 1, 2, 13},       // mono cartridge paper 1, other
};

// The paper-setting defaults: a half per device kind, in it a quarter per
// resolution.
constexpr int kPaperSettingRowsPerResolution = 20;
constexpr int kPaperSettingRowsPerDevice = 2 * kPaperSettingRowsPerResolution;
static_assert(kColorPapers + kCartridgePaperRows <= kPaperSettingRowsPerResolution &&
                  kMonoPapers + kCartridgePaperRows <= kPaperSettingRowsPerResolution,
              "every paper has its row");

struct SetRange {
    int first, rows;
};

// Two rows per paper; one paper in each cartridge set.
const SetRange print_mode_sets[] = {{0, 2 * kColorPapers},
                                    {2 * kColorPapers, 2},
                                    {2 * kColorPapers + 2, 2 * kMonoPapers},
                                    {2 * kColorPapers + 2 + 2 * kMonoPapers, 2}};
static_assert(std::size(print_mode_table) == 2 * kColorPapers + 2 + 2 * kMonoPapers + 2, "four row sets");

}

const NamedValue gamma_table[3] = {
    {L"1.8", 180},
    {L"2.2", 220},
    {L"", 0},
};

const NamedValue color_correct_table[2][3] = {
    {{L"VELKO Standard (sRGB)", 0}, {L"Charts and Graphs", 12}, {L"", 0}},
    {{L"GIS", 90}, {L"Standard", 13}, {L"", 0}},
};

const PaperSettingRow paper_setting_defaults[80] = {
    // {gamma bothway ink ink2 feed vacuum roll thick gap drying} single
    {{1, 1, 0, 0, 0, 0, 0, 1, 0, 0}, 0},   //  0: colour paper 1, 300 dpi
    {{1, 1, 0, 0, 0, 0, 0, 1, 0, 0}, 0},   //  1: colour paper 2, 300 dpi
    {{1, 1, 0, 0, 0, 0, 0, 1, 0, 0}, 0},   //  2: colour paper 3, 300 dpi
    {{1, 1, 0, 0, 0, 0, 0, 1, 0, 0}, 0},   //  3: colour paper 4, 300 dpi
    {{1, 1, 0, 0, 0, 0, 0, 1, 0, 0}, 0},   //  4: colour paper 5, 300 dpi
    {{1, 1, 0, 0, 0, 0, 0, 2, 0, 0}, 0},   //  5: colour paper 6, 300 dpi
    {{1, 1, 0, 0, 0, 0, 0, 1, 0, 40}, 0},  //  6: colour paper 7, 300 dpi
    {{1, 1, 0, 0, 0, 0, 0, 1, 0, 40}, 0},  //  7: colour paper 8, 300 dpi
    {{1, 1, 0, 0, 0, 0, 0, 2, 0, 0}, 1},   //  8: colour paper 9, 300 dpi
    {{1, 1, 0, 0, 0, 0, 0, 2, 0, 0}, 1},   //  9: colour paper 10, 300 dpi
    {{1, 1, 0, 0, 0, 0, 0, 3, 0, 0}, 1},   // 10: colour paper 11, 300 dpi
    {{1, 1, 0, 0, 0, 0, 0, 3, 0, 0}, 1},   // 11: colour paper 12, 300 dpi
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 12: colour cartridge paper 0, 300 dpi
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 13: colour cartridge paper 1, 300 dpi
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 14: colour cartridge paper 2, 300 dpi
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 15: colour cartridge paper 3, 300 dpi
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 16: colour cartridge paper 4, 300 dpi
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 17: colour cartridge paper 5, 300 dpi
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 18: colour cartridge paper 6, 300 dpi
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 19: colour cartridge paper 7, 300 dpi
    {{1, 1, 0, 0, 0, 0, 0, 1, 0, 0}, 0},   // 20: colour paper 1, 600 dpi
    {{1, 1, 0, 0, 0, 0, 0, 1, 0, 0}, 0},   // 21: colour paper 2, 600 dpi
    {{1, 1, 0, 0, 0, 0, 0, 1, 0, 0}, 0},   // 22: colour paper 3, 600 dpi
    {{1, 1, 0, 0, 0, 0, 0, 1, 0, 0}, 0},   // 23: colour paper 4, 600 dpi
    {{1, 1, 0, 0, 0, 0, 0, 1, 0, 0}, 0},   // 24: colour paper 5, 600 dpi
    {{1, 1, 0, 0, 0, 0, 0, 2, 0, 0}, 0},   // 25: colour paper 6, 600 dpi
    {{1, 1, 0, 0, 0, 0, 0, 1, 0, 40}, 0},  // 26: colour paper 7, 600 dpi
    {{1, 1, 0, 0, 0, 0, 0, 1, 0, 40}, 0},  // 27: colour paper 8, 600 dpi
    {{1, 0, 0, 0, 0, 0, 0, 2, 0, 0}, 1},   // 28: colour paper 9, 600 dpi
    {{1, 0, 0, 0, 0, 0, 0, 2, 0, 0}, 1},   // 29: colour paper 10, 600 dpi
    {{1, 0, 0, 0, 0, 0, 0, 3, 0, 0}, 1},   // 30: colour paper 11, 600 dpi
    {{1, 0, 0, 0, 0, 0, 0, 3, 0, 0}, 1},   // 31: colour paper 12, 600 dpi
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 32: colour cartridge paper 0, 600 dpi
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 33: colour cartridge paper 1, 600 dpi
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 34: colour cartridge paper 2, 600 dpi
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 35: colour cartridge paper 3, 600 dpi
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 36: colour cartridge paper 4, 600 dpi
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 37: colour cartridge paper 5, 600 dpi
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 38: colour cartridge paper 6, 600 dpi
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 39: colour cartridge paper 7, 600 dpi
    {{1, 1, 0, 0, 0, 0, 0, 1, 0, 0}, 0},   // 40: mono paper 1, 300 dpi
    {{1, 1, 0, 0, 0, 0, 0, 1, 0, 0}, 0},   // 41: mono paper 2, 300 dpi
    {{1, 1, 0, 0, 0, 0, 0, 1, 0, 0}, 0},   // 42: mono paper 3, 300 dpi
    {{1, 1, 0, 0, 0, 0, 0, 1, 0, 0}, 0},   // 43: mono paper 4, 300 dpi
    {{1, 1, 0, 0, 0, 0, 0, 1, 0, 0}, 0},   // 44: mono paper 5, 300 dpi
    {{1, 1, 0, 0, 0, 0, 0, 2, 0, 0}, 0},   // 45: mono paper 6, 300 dpi
    {{1, 1, 0, 0, 0, 0, 0, 1, 0, 40}, 0},  // 46: mono paper 7, 300 dpi
    {{1, 1, 0, 0, 0, 0, 0, 1, 0, 40}, 0},  // 47: mono paper 8, 300 dpi
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 48: mono cartridge paper 0, 300 dpi
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 49: mono cartridge paper 1, 300 dpi
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 50: mono cartridge paper 2, 300 dpi
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 51: mono cartridge paper 3, 300 dpi
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 52: mono cartridge paper 4, 300 dpi
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 53: mono cartridge paper 5, 300 dpi
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 54: mono cartridge paper 6, 300 dpi
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 55: mono cartridge paper 7, 300 dpi
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 56: no paper
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 57: no paper
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 58: no paper
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 59: no paper
    {{1, 1, 0, 0, 0, 0, 0, 1, 0, 0}, 0},   // 60: mono paper 1, 600 dpi
    {{1, 1, 0, 0, 0, 0, 0, 1, 0, 0}, 0},   // 61: mono paper 2, 600 dpi
    {{1, 1, 0, 0, 0, 0, 0, 1, 0, 0}, 0},   // 62: mono paper 3, 600 dpi
    {{1, 1, 0, 0, 0, 0, 0, 1, 0, 0}, 0},   // 63: mono paper 4, 600 dpi
    {{1, 1, 0, 0, 0, 0, 0, 1, 0, 0}, 0},   // 64: mono paper 5, 600 dpi
    {{1, 1, 0, 0, 0, 0, 0, 2, 0, 0}, 0},   // 65: mono paper 6, 600 dpi
    {{1, 1, 0, 0, 0, 0, 0, 1, 0, 40}, 0},  // 66: mono paper 7, 600 dpi
    {{1, 1, 0, 0, 0, 0, 0, 1, 0, 40}, 0},  // 67: mono paper 8, 600 dpi
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 68: mono cartridge paper 0, 600 dpi
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 69: mono cartridge paper 1, 600 dpi
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 70: mono cartridge paper 2, 600 dpi
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 71: mono cartridge paper 3, 600 dpi
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 72: mono cartridge paper 4, 600 dpi
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 73: mono cartridge paper 5, 600 dpi
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 74: mono cartridge paper 6, 600 dpi
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 75: mono cartridge paper 7, 600 dpi
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 76: no paper
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 77: no paper
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 78: no paper
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},   // 79: no paper
};

static_assert(std::size(paper_setting_defaults) == 2 * kPaperSettingRowsPerDevice, "two device kinds");

PrintModeSet print_mode_set(bool color_device, bool cartridge)
{
    if (color_device)
        return cartridge ? PrintModeSet::color_cartridge : PrintModeSet::color;
    return cartridge ? PrintModeSet::mono_cartridge : PrintModeSet::mono;
}

int print_mode_set_rows(PrintModeSet set) { return print_mode_sets[static_cast<int>(set)].rows; }

int print_mode_row_index(PrintModeSet set, int paper, float dpi)
{
    if (paper < 0 || paper >= print_mode_set_rows(set) / 2)
        paper = 0;
    return 2 * paper + (dpi == 300.0f ? 0 : 1);
}

const PrintModeRow& print_mode_row(PrintModeSet set, int row)
{
    const SetRange& range = print_mode_sets[static_cast<int>(set)];
    if (row < 0 || row >= range.rows)
        row = 0;
    return print_mode_table[range.first + row];
}

int named_value_count(const NamedValue* list, std::size_t rows)
{
    int n = 0;
    while (static_cast<std::size_t>(n) < rows && list[n].name[0] != L'\0')
        ++n;
    return n;
}

std::int32_t gamma_value(int index)
{
    if (index < 0 || index >= named_value_count(gamma_table, std::size(gamma_table)))
        index = 0;
    return gamma_table[index].value;
}

const NamedValue* color_correct_list(bool color_device) { return color_correct_table[color_device ? 0 : 1]; }

std::int32_t color_correct_value(bool color_device, int index)
{
    const NamedValue* list = color_correct_list(color_device);
    if (index < 0 || index >= named_value_count(list, std::size(color_correct_table[0])))
        index = 0;
    return list[index].value;
}

int paper_setting_row_index(bool color_device, float dpi, bool cartridge, int paper)
{
    // Each device kind's half holds the 300 dpi rows, then the 600 dpi ones;
    // each of those its list's papers, then the cartridge papers.
    const int block = cartridge ? kCartridgePaperRows : paper_count(color_device);
    if (paper < 0 || paper >= block)
        paper = 0;
    return (color_device ? 0 : kPaperSettingRowsPerDevice) + (dpi == 600.0f ? kPaperSettingRowsPerResolution : 0) +
           (cartridge ? paper_count(color_device) : 0) + paper;
}

const PaperSettingRow& paper_setting_row(int row)
{
    if (row < 0 || row >= static_cast<int>(std::size(paper_setting_defaults)))
        row = 0;
    return paper_setting_defaults[row];
}
