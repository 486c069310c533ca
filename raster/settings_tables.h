// Constant tables that turn the user's paper, resolution, gamma and colour
// mode choices into printer-command values and dialog defaults. Accessors
// treat an index outside a table as 0, the first row, and never read
// outside a table.
#pragma once

#include <cstddef>
#include <cstdint>

// Papers of the colour and the monochrome paper lists. The lists of the
// cartridge option have one paper in the print-mode table and eight rows in
// the paper-setting defaults.
constexpr int kColorPapers = 12;
constexpr int kMonoPapers = 8;
constexpr int kCartridgePaperRows = 8;
constexpr int paper_count(bool color_device) { return color_device ? kColorPapers : kMonoPapers; }

// The ink densities a user sets, in percent; the description file's
// InkDensity and InkDensity2 capabilities state the same range.
constexpr int kInkDensityMin = -50;
constexpr int kInkDensityMax = 50;

struct PrintModeRow {
    std::int32_t media_code;
    std::int32_t constant;    // 7 in every row
    std::int32_t color_code;  // 101 colour, 0 monochrome, 1 colour with cartridge option
    std::int32_t color_code2;
    std::int32_t res_x, res_y;
    std::int32_t out_res_x, out_res_y;
    std::int32_t print_mode;
    std::int32_t color_mode_switch;  // 1: the row fixes the colour value, 2: the user's mode applies
    std::int32_t fixed_color_value;
};

enum class PrintModeSet { color, color_cartridge, mono, mono_cartridge };

PrintModeSet print_mode_set(bool color_device, bool cartridge);
// Rows of a set: two per paper (300 dpi first).
int print_mode_set_rows(PrintModeSet set);
// 2 x paper + (0 at exactly 300 dpi, else 1); a paper outside the set is 0.
// The device and the dialogs both take a paper's row from here.
int print_mode_row_index(PrintModeSet set, int paper, float dpi);
const PrintModeRow& print_mode_row(PrintModeSet set, int row);

struct NamedValue {
    wchar_t name[60];
    std::int32_t value;
};

// Lists end at their first row with an empty name.
extern const NamedValue gamma_table[3];
extern const NamedValue color_correct_table[2][3];

// Rows before the end row.
int named_value_count(const NamedValue* list, std::size_t rows);
// The value of a row; an index outside the named rows takes row 0.
std::int32_t gamma_value(int index);
std::int32_t color_correct_value(bool color_device, int index);
const NamedValue* color_correct_list(bool color_device);

// The ten per-paper values, in the order of the advanced-definitions file
// and of the settings key pairs.
struct PaperValues {
    std::int32_t gamma;
    std::int32_t bothway;
    std::int32_t inkdensity;
    std::int32_t inkdensity2;
    std::int32_t feedoffset;
    std::int32_t vacuum;
    std::int32_t rolltension;
    std::int32_t paperthick;
    std::int32_t gap;
    std::int32_t pagedrying;
};

// Readers that list the values one by one (the file's elements, the
// dialog's keys) check their count against this.
constexpr std::size_t kPaperValueCount = 10;
static_assert(sizeof(PaperValues) == kPaperValueCount * sizeof(std::int32_t), "a per-paper value without its readers");

// A paper's default values are its PaperValues: none can be lost between them.
struct PaperSettingRow : PaperValues {
    std::int32_t single_density;  // 1: one ink density for all inks
};

extern const PaperSettingRow paper_setting_defaults[80];

// (colour ? 0 : 40) + (exactly 600 dpi ? 20 : 0) + (cartridge ? (colour ? 12 : 8) : 0)
// + paper; a paper outside its block is 0. The device and the dialogs both
// take a paper's row from here.
int paper_setting_row_index(bool color_device, float dpi, bool cartridge, int paper);
const PaperSettingRow& paper_setting_row(int row);
