// The media size tables: for each media-table group (Device_ID 0, or 1 and
// 2) and media source type, the printer's paper sizes by the host's media
// size names, with paper code and paper and printable sizes in dots.
#pragma once

#include <string>

struct Media_Size_Row {
    const wchar_t* name;
    int paper_code;
    int paper_width;
    int paper_height;
    int printable_width;
    int printable_height;
};

struct Media_Size_Table {
    const Media_Size_Row* rows;
    int count;
};

// group 0 or 1 (Device_ID 1 and 2), source type 0 to 3; {null, 0} outside.
Media_Size_Table media_size_table(int group, int source_type);

// A configured media source: which of the group's four tables applies and
// the printer's source code.
struct Media_Source {
    const wchar_t* name;  // "P0" to "P3"; null for any other name
    int type;             // 0 roll paper, 1 save roll paper, 2 borderless, 3 manual feed
    int code;             // printer source code
    const wchar_t* kind;  // the table kind in words
};

// The source a configured source name selects, compared whole and
// case-sensitively; any other name is roll paper with source code 0.
Media_Source media_source(const std::wstring& name);

// The row of the table a configured media size name selects: the last row
// whose name the configured one begins with, "User-" anything selecting
// "UserDefined"; -1 when none does.
int media_size_row(const Media_Size_Table& table, const std::wstring& name);

// The table group of a Device_ID: 0 for 0, 1 for 1 and 2, -1 for any other.
int media_table_group(int device_id);
