// The media size tables. Roll paper and manual feed: the sheet at 300 dpi,
// printable 70 dots less each way; save roll paper: no margin along the
// feed; borderless: the sheet at 360 dpi, printable 84 dots more. Landscape
// rows have paper code 256.
#include "media_size_table.h"

#include <cwchar>

namespace {

// Each row gives a name and a paper code, then four sizes in dots: e.g. A4 portrait is a 2480 x
// 3508 sheet with 2410 x 3438 printable, 70 less each way. Every table in the file ends with the
// all-zero UserDefined row, which media_size_row picks for any name starting "User-". The group 0
// tables lack the A0, ANSI E, ARCH E and ARCH E1 sizes that the group 1 tables further down hold.
static const Media_Size_Row kRoll_group0[] = {
    {L"A4_Roll_Paper_Portrait", 9, 2480, 3508, 2410, 3438},
    {L"A4_Roll_Paper_Landscape", 256, 3508, 2480, 3438, 2410},
    {L"A3_Roll_Paper_Portrait", 8, 3508, 4961, 3438, 4891},
    {L"A3_Roll_Paper_Landscape", 256, 4961, 3508, 4891, 3438},
    {L"A2_Roll_Paper_Portrait", 257, 4961, 7016, 4891, 6946},
    {L"A2_Roll_Paper_Landscape", 256, 7016, 4961, 6946, 4891},
    {L"A1_Roll_Paper_Portrait", 606, 7016, 9933, 6946, 9863},
    {L"ANSI_B_Roll_Paper_Portrait", 262, 3300, 5100, 3230, 5030},
    {L"ANSI_B_Roll_Paper_Landscape", 256, 5100, 3300, 5030, 3230},
    {L"ANSI_C_Roll_Paper_Portrait", 261, 5100, 6600, 5030, 6530},
    {L"ANSI_C_Roll_Paper_Landscape", 256, 6600, 5100, 6530, 5030},
    {L"ANSI_D_Roll_Paper_Portrait", 611, 6600, 10200, 6530, 10130},
    {L"ARCH_A_Roll_Paper_Portrait", 624, 2700, 3600, 2630, 3530},
    {L"ARCH_A_Roll_Paper_Landscape", 256, 3600, 2700, 3530, 2630},
    {L"ARCH_B_Roll_Paper_Portrait", 625, 3600, 5400, 3530, 5330},
    {L"ARCH_B_Roll_Paper_Landscape", 256, 5400, 3600, 5330, 3530},
    {L"ARCH_C_Roll_Paper_Portrait", 626, 5400, 7200, 5330, 7130},
    {L"ARCH_C_Roll_Paper_Landscape", 256, 7200, 5400, 7130, 5330},
    {L"ARCH_D_Roll_Paper_Portrait", 627, 7200, 10800, 7130, 10730},
    {L"UserDefined", 256, 0, 0, 0, 0},
};
// Only the width loses the 70 dots here; the height stays the sheet's. For example, A4 is 2480 x
// 3508 with 2410 x 3508 printable.
static const Media_Size_Row kSaveRoll_group0[] = {
    {L"A4_Save_Roll_Paper", 9, 2480, 3508, 2410, 3508},
    {L"A3_Save_Roll_Paper", 8, 3508, 4961, 3438, 4961},
    {L"A2_Save_Roll_Paper", 257, 4961, 7016, 4891, 7016},
    {L"A1_Save_Roll_Paper", 606, 7016, 9933, 6946, 9933},
    {L"ANSI_B_Save_Roll_Paper", 262, 3300, 5100, 3230, 5100},
    {L"ANSI_C_Save_Roll_Paper", 261, 5100, 6600, 5030, 6600},
    {L"ANSI_D_Save_Roll_Paper", 611, 6600, 10200, 6530, 10200},
    {L"ARCH_A_Save_Roll_Paper", 624, 2700, 3600, 2630, 3600},
    {L"ARCH_B_Save_Roll_Paper", 625, 3600, 5400, 3530, 5400},
    {L"ARCH_C_Save_Roll_Paper", 626, 5400, 7200, 5330, 7200},
    {L"ARCH_D_Save_Roll_Paper", 627, 7200, 10800, 7130, 10800},
    {L"UserDefined", 256, 0, 0, 0, 0},
};
// The printable size exceeds the sheet by 84 dots each way. For example, A2 landscape is 8419 x
// 5953 with 8503 x 6037 printable.
static const Media_Size_Row kBorderless_group0[] = {
    {L"A2_Roll_Borderless_Landscape", 256, 8419, 5953, 8503, 6037},
    {L"A1_Roll_Borderless_Portrait", 606, 8419, 11920, 8503, 12004},
    {L"ANSI_B_Roll_Borderless_Landscape", 256, 6120, 3960, 6204, 4044},
    {L"ANSI_C_Roll_Borderless_Portrait", 261, 6120, 7920, 6204, 8004},
    {L"ARCH_C_Roll_Borderless_Landscape", 256, 8640, 6480, 8724, 6564},
    {L"ARCH_D_Roll_Borderless_Portrait", 627, 8640, 12960, 8724, 13044},
    {L"UserDefined", 256, 0, 0, 0, 0},
};
// clang-format off
static const Media_Size_Row kManual_group0[] = {
    {L"A4_Manual_Feed", 9, 2480, 3508, 2410, 3438},
    {L"A3_Manual_Feed", 8, 3508, 4961, 3438, 4891},
    {L"A2_Manual_Feed", 257, 4961, 7016, 4891, 6946},
    {L"A1_Manual_Feed", 606, 7016, 9933, 6946, 9863},
    {L"ANSI_B_Manual_Feed", 262, 3300, 5100, 3230, 5030},
    {L"ANSI_C_Manual_Feed", 261, 5100, 6600, 5030, 6530},
    {L"ANSI_D_Manual_Feed", 611, 6600, 10200, 6530, 10130},
    {L"ARCH_A_Manual_Feed", 624, 2700, 3600, 2630, 3530},
    {L"ARCH_B_Manual_Feed", 625, 3600, 5400, 3530, 5330},
    {L"ARCH_C_Manual_Feed", 626, 5400, 7200, 5330, 7130},
    {L"ARCH_D_Manual_Feed", 627, 7200, 10800, 7130, 10730},
    {L"UserDefined", 256, 0, 0, 0, 0},
};
// clang-format on
static const Media_Size_Row kRoll_group12[] = {
    {L"A4_Roll_Paper_Portrait", 9, 2480, 3508, 2410, 3438},
    {L"A4_Roll_Paper_Landscape", 256, 3508, 2480, 3438, 2410},
    {L"A3_Roll_Paper_Portrait", 8, 3508, 4961, 3438, 4891},
    {L"A3_Roll_Paper_Landscape", 256, 4961, 3508, 4891, 3438},
    {L"A2_Roll_Paper_Portrait", 257, 4961, 7016, 4891, 6946},
    {L"A2_Roll_Paper_Landscape", 256, 7016, 4961, 6946, 4891},
    {L"A1_Roll_Paper_Portrait", 606, 7016, 9933, 6946, 9863},
    {L"A1_Roll_Paper_Landscape", 256, 9933, 7016, 9863, 6946},
    {L"A0_Roll_Paper_Portrait", 605, 9933, 14043, 9863, 13973},
    {L"ANSI_B_Roll_Paper_Portrait", 262, 3300, 5100, 3230, 5030},
    {L"ANSI_B_Roll_Paper_Landscape", 256, 5100, 3300, 5030, 3230},
    {L"ANSI_C_Roll_Paper_Portrait", 261, 5100, 6600, 5030, 6530},
    {L"ANSI_C_Roll_Paper_Landscape", 256, 6600, 5100, 6530, 5030},
    {L"ANSI_D_Roll_Paper_Portrait", 611, 6600, 10200, 6530, 10130},
    {L"ANSI_D_Roll_Paper_Landscape", 256, 10200, 6600, 10130, 6530},
    {L"ANSI_E_Roll_Paper_Portrait", 610, 10200, 13200, 10130, 13130},
    {L"ARCH_A_Roll_Paper_Portrait", 624, 2700, 3600, 2630, 3530},
    {L"ARCH_A_Roll_Paper_Landscape", 256, 3600, 2700, 3530, 2630},
    {L"ARCH_B_Roll_Paper_Portrait", 625, 3600, 5400, 3530, 5330},
    {L"ARCH_B_Roll_Paper_Landscape", 256, 5400, 3600, 5330, 3530},
    {L"ARCH_C_Roll_Paper_Portrait", 626, 5400, 7200, 5330, 7130},
    {L"ARCH_C_Roll_Paper_Landscape", 256, 7200, 5400, 7130, 5330},
    {L"ARCH_D_Roll_Paper_Portrait", 627, 7200, 10800, 7130, 10730},
    {L"ARCH_D_Roll_Paper_Landscape", 256, 10800, 7200, 10730, 7130},
    {L"ARCH_E1_Roll_Paper_Portrait", 660, 9000, 12600, 8930, 12530},
    {L"ARCH_E_Roll_Paper_Portrait", 628, 10800, 14400, 10730, 14330},
    {L"UserDefined", 256, 0, 0, 0, 0},
};
// This group 1 table matches group 0's save roll table and adds the A0, ANSI E, ARCH E1 and ARCH E
// rows.
static const Media_Size_Row kSaveRoll_group12[] = {
    {L"A4_Save_Roll_Paper", 9, 2480, 3508, 2410, 3508},
    {L"A3_Save_Roll_Paper", 8, 3508, 4961, 3438, 4961},
    {L"A2_Save_Roll_Paper", 257, 4961, 7016, 4891, 7016},
    {L"A1_Save_Roll_Paper", 606, 7016, 9933, 6946, 9933},
    {L"A0_Save_Roll_Paper", 605, 9933, 14043, 9863, 14043},
    {L"ANSI_B_Save_Roll_Paper", 262, 3300, 5100, 3230, 5100},
    {L"ANSI_C_Save_Roll_Paper", 261, 5100, 6600, 5030, 6600},
    {L"ANSI_D_Save_Roll_Paper", 611, 6600, 10200, 6530, 10200},
    {L"ANSI_E_Save_Roll_Paper", 610, 10200, 13200, 10130, 13200},
    {L"ARCH_A_Save_Roll_Paper", 624, 2700, 3600, 2630, 3600},
    {L"ARCH_B_Save_Roll_Paper", 625, 3600, 5400, 3530, 5400},
    {L"ARCH_C_Save_Roll_Paper", 626, 5400, 7200, 5330, 7200},
    {L"ARCH_D_Save_Roll_Paper", 627, 7200, 10800, 7130, 10800},
    {L"ARCH_E1_Save_Roll_Paper", 660, 9000, 12600, 8930, 12600},
    {L"ARCH_E_Save_Roll_Paper", 628, 10800, 14400, 10730, 14400},
    {L"UserDefined", 256, 0, 0, 0, 0},
};
// Group 1 adds the A1, ARCH D landscape, A0 and ARCH E rows to group 0's borderless sizes.
static const Media_Size_Row kBorderless_group12[] = {
    {L"A2_Roll_Borderless_Landscape", 256, 8419, 5953, 8503, 6037},
    {L"A1_Roll_Borderless_Portrait", 606, 8419, 11920, 8503, 12004},
    {L"A1_Roll_Borderless_Landscape", 256, 11920, 8419, 12004, 8503},
    {L"A0_Roll_Borderless_Portrait", 605, 11920, 16852, 12004, 16936},
    {L"ANSI_B_Roll_Borderless_Landscape", 256, 6120, 3960, 6204, 4044},
    {L"ANSI_C_Roll_Borderless_Portrait", 261, 6120, 7920, 6204, 8004},
    {L"ARCH_C_Roll_Borderless_Landscape", 256, 8640, 6480, 8724, 6564},
    {L"ARCH_D_Roll_Borderless_Portrait", 627, 8640, 12960, 8724, 13044},
    {L"ARCH_D_Roll_Borderless_Landscape", 256, 12960, 8640, 13044, 8724},
    {L"ARCH_E_Roll_Borderless_Portrait", 628, 12960, 17280, 13044, 17364},
    {L"UserDefined", 256, 0, 0, 0, 0},
};
// clang-format off
static const Media_Size_Row kManual_group12[] = {
    {L"A4_Manual_Feed", 9, 2480, 3508, 2410, 3438},
    {L"A3_Manual_Feed", 8, 3508, 4961, 3438, 4891},
    {L"A2_Manual_Feed", 257, 4961, 7016, 4891, 6946},
    {L"A1_Manual_Feed", 606, 7016, 9933, 6946, 9863},
    {L"A0_Manual_Feed", 605, 9933, 14043, 9863, 13973},
    {L"ANSI_B_Manual_Feed", 262, 3300, 5100, 3230, 5030},
    {L"ANSI_C_Manual_Feed", 261, 5100, 6600, 5030, 6530},
    {L"ANSI_D_Manual_Feed", 611, 6600, 10200, 6530, 10130},
    {L"ANSI_E_Manual_Feed", 610, 10200, 13200, 10130, 13130},
    {L"ARCH_A_Manual_Feed", 624, 2700, 3600, 2630, 3530},
    {L"ARCH_B_Manual_Feed", 625, 3600, 5400, 3530, 5330},
    {L"ARCH_C_Manual_Feed", 626, 5400, 7200, 5330, 7130},
    {L"ARCH_D_Manual_Feed", 627, 7200, 10800, 7130, 10730},
    {L"ARCH_E1_Manual_Feed", 660, 9000, 12600, 8930, 12530},
    {L"ARCH_E_Manual_Feed", 628, 10800, 14400, 10730, 14330},
    {L"UserDefined", 256, 0, 0, 0, 0},
};
// clang-format on
struct Table_Ref {
    // These are the first row of one table and its row count, so tables of different lengths fit
    // one array.
    const Media_Size_Row* rows;
    int count;
};

// N is deduced from the array's own type, so each count follows its initializer and adding a row
// needs no count edit.
template <int N>
constexpr Table_Ref ref(const Media_Size_Row (&rows)[N])
{
    return Table_Ref{rows, N};
}

// clang-format off
static const Media_Source kSources[] = {
    // name  type  code  kind
    {L"P0",  0,    530,  L"roll paper"},
    {L"P1",  1,    256,  L"save roll paper"},
    {L"P2",  2,    531,  L"borderless roll paper"},
    {L"P3",  3,    4,    L"manual feed"},
};
// clang-format on

static const Table_Ref kTables[2][4] = {
    {ref(kRoll_group0), ref(kSaveRoll_group0), ref(kBorderless_group0), ref(kManual_group0)},
    {ref(kRoll_group12), ref(kSaveRoll_group12), ref(kBorderless_group12), ref(kManual_group12)},
};

}

// The group comes from media_table_group and the source type from the type column of kSources: 0
// roll, 1 save roll, 2 borderless, 3 manual feed.
Media_Size_Table media_size_table(int group, int source_type)
{
    // An out-of-range group or type, including the -1 of an unknown device, gives no rows and a
    // zero count; media_size_row then finds nothing and returns -1.
    if (group < 0 || group > 1 || source_type < 0 || source_type > 3)
        return Media_Size_Table{nullptr, 0};
    // The group selects the first index of kTables and the source type the second.
    const Table_Ref& t = kTables[group][source_type];
    return Media_Size_Table{t.rows, t.count};
}

// Device 0 maps to group 0 and devices 1 and 2 share group 1.
int media_table_group(int device_id)
{
    if (device_id == 0)
        return 0;
    // Any other id gives -1, which media_size_table rejects.
    return device_id == 1 || device_id == 2 ? 1 : -1;
}

// The name must equal a source name exactly, case included.
Media_Source media_source(const std::wstring& name)
{
    // The loop returns the first source whose name matches.
    for (const Media_Source& s : kSources)
        if (name == s.name)
            return s;
    // An unknown name gives a null name, type 0 and code 0, but the kind text of the first source.
    return Media_Source{nullptr, 0, 0, kSources[0].kind};
}

// The result is the index of the row whose name is a prefix of the wanted name, or -1 when no row
// matches.
int media_size_row(const Media_Size_Table& table, const std::wstring& name)
{
    // The match works on a copy, so a "User-" name can be replaced without touching the caller's
    // string.
    std::wstring wanted = name;
    // Only the first five characters are compared. A name of fewer than five characters, or one
    // such as "User" alone, keeps its own text and falls through to the prefix search.
    if (wanted.compare(0, 5, L"User-") == 0)
        wanted = L"UserDefined";
    // The row starts at -1 so that an empty table or no match returns -1.
    int row = -1;
    // Every row is checked, so when several rows match, the later one wins.
    for (int i = 0; i < table.count; ++i) {
        // Row names are C wide strings; their length bounds the prefix compared.
        const std::size_t n = std::wcslen(table.rows[i].name);
        // The size check keeps the comparison inside the wanted name. Text after a table name
        // still matches, so "A4_Save_Roll_Paper_2" gives row 0 of the save roll tables.
        if (wanted.size() >= n && wanted.compare(0, n, table.rows[i].name) == 0)
            row = i;
    }
    // The returned index is meaningful only for the same table that was searched.
    return row;
}
