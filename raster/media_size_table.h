// The media size tables: for each media-table group (Device_ID 0, or 1 and
// 2) and media source type, the printer's paper sizes by the host's media
// size names, with paper code and paper and printable sizes in dots.
#pragma once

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

// The table group of a Device_ID: 0 for 0, 1 for 1 and 2, -1 for any other.
int media_table_group(int device_id);
