// The records the device hands the printer-command module X_RMOD01.DLL: the
// job and page descriptions for InitJob and InitPage and the band records
// for BandOut and TerminatePageEx. Fields keep the module's order and
// widths; pointers are real pointers, so the 32-bit build has the module's
// exact layout (checked below) and the 64-bit build their natural width.
#pragma once

#include <cstddef>
#include <cstdint>

// Three 32-bit words, 12 bytes. Job_Settings reaches it through its borderless pointer.
struct Borderless_Settings {
    std::uint32_t mode;  // 0x00020001
    std::int32_t reserved[2];
};

// On the 32-bit build the 120 bytes fall out as follows: the header and flags take bytes 0 to 7,
// the 11 reserved words end at 0x34, the four factor words end at 0x44, and the 13 reserved words
// end at 0x78, which is 120.
struct Ink_Density_Settings {
    std::uint16_t version;  // 8
    std::uint16_t pad;
    std::int32_t flags;  // 0x00100000
    std::int32_t reserved08[11];
    std::int32_t factor[4];
    std::int32_t reserved44[13];
};

// Each text the job hands over is a pointer followed at once by its length field, from user_name
// at 0x0C to os_text_length at 0x38. The five reserved words then close the record at 0x50, or 80
// bytes.
struct Job_Info {
    std::uint16_t version;  // 6
    std::uint16_t pad;
    std::int32_t reserved04;
    std::int32_t reserved08;
    const char* user_name;
    std::int32_t user_name_length;
    const char* job_name;
    std::int32_t job_name_length;
    const char* computer_name;
    std::int32_t computer_name_length;
    const char* unused_text;
    std::int32_t unused_text_length;
    const char* driver_id;
    std::int32_t driver_id_length;
    const char* os_text;
    std::int32_t os_text_length;
    std::int32_t reserved3c[5];
};

// The job description. Its borderless, ink_density and job_info fields point at the other job
// records, so those records must outlive every use of this one. It is 144 bytes on the 32-bit
// build.
struct Job_Settings {
    std::uint16_t version;  // 8
    std::uint16_t pad;
    std::int32_t mode_constant;
    std::int32_t color_code;
    std::int32_t res_x, res_y;
    std::int32_t out_res_x, out_res_y;
    std::int32_t paper_width, paper_height;
    std::int32_t printable_width, printable_height;
    std::int32_t printable_width2, printable_height2;
    std::int32_t reserved34;
    std::int32_t margin;
    std::int32_t media_code;
    std::int32_t reserved40;
    std::int32_t reserved44;
    std::int32_t print_mode;
    std::uint32_t media_flags;
    std::int32_t reserved50;
    std::int32_t source_code;
    std::int32_t paper_code;
    // The 16-bit marker and pad5e together fill one 4-byte slot, which keeps reserved60 at 0x60.
    std::uint16_t marker;  // 0xFFFF
    std::uint16_t pad5e;
    std::int32_t reserved60;
    std::int32_t color_code2;
    // A pointer to a Borderless_Settings. Its 4 bytes on the 32-bit build put borderless_extension
    // at 0x6C.
    Borderless_Settings* borderless;
    std::int32_t borderless_extension;
    std::int32_t reserved70;
    Ink_Density_Settings* ink_density;
    Job_Info* job_info;
    std::int32_t reserved7c[4];
    // The last field, at 0x8C on the 32-bit build. In a 64-bit build the pointers before it are 8
    // bytes wide and aligned, so its offset and the record size differ there.
    const char* module_path;
};

// The module's write callback: context (unused), data, byte count.
typedef int (*Raster_Write_Callback)(void* context, const void* data, int length);

// On the 32-bit build this is six 4-byte fields, 24 bytes, with the two paths first and the
// callback at 0x10.
struct Module_Paths {
    const char* rmod02_path;
    const char* rmod03_path;
    // Points at an array of text pointers whose last entry is NULL, so the array holds two
    // entries: the path and the terminator.
    const char* const* rmod04_list;  // {path or bare module folder, NULL}
    std::int32_t one;
    // Has the same signature as raster_write_callback declared below, so that function can be
    // stored here directly.
    Raster_Write_Callback write_callback;
    std::int32_t reserved14;
};

// The page description, 72 bytes on the 32-bit build. Gamma sits at 0x28 after the six reserved
// words.
struct Page_Settings {
    std::uint16_t version;  // 3
    std::uint16_t pad;
    std::int32_t color_value;
    std::int32_t reserved08;
    std::int32_t sixteen;
    std::int32_t reserved10[6];
    std::int32_t gamma;
    std::int32_t reserved2c[4];
    // A byte pointer at 0x3C; the two reserved words after it close the record at 0x48.
    const std::uint8_t* hc_info;
    std::int32_t reserved40;
    std::int32_t reserved44;
};

// Band coordinates, independent of where the band sits on the page: a band of 64 rows and width W
// gives 0, 0, W, 64.
struct Band_Rect {
    std::int32_t left, top, right, bottom;  // 0, 0, W, n
};

// Row r of a band begins at pixels + r * stride, because stride counts bytes rather than pixels.
struct Band_Buffer {
    std::int32_t stride;  // bytes per row
    std::uint8_t* pixels;
};

// Page coordinates of the same band: a 64-row band starting at page row 128 gives 0, 128, W, 192.
// So bottom minus top equals the bottom of its Band_Rect.
struct Band_Position {
    std::int32_t left, top, right, bottom;  // 0, top row, W, top row + n
};

struct Band_Reserved {
    std::int32_t reserved[3];
};

// 8 bytes on the 32-bit build: the 16-bit version and its pad fill the first word, and cancelled
// fills the second.
struct Terminate_Info {
    std::uint16_t version;  // 1
    std::uint16_t pad;
    std::int32_t cancelled;
};

// The module's own (32-bit) layout, byte for byte.
#if UINTPTR_MAX == 0xFFFFFFFFu
#define VELKO_RECORD_AT(type, field, offset) static_assert(offsetof(type, field) == (offset), #type "." #field)
// These checks compile only when pointers are 4 bytes. If a field is moved or resized, its offset
// changes and the build stops, naming the record and field in the message.
static_assert(sizeof(Borderless_Settings) == 12, "Borderless_Settings");
static_assert(sizeof(Ink_Density_Settings) == 120, "Ink_Density_Settings");
VELKO_RECORD_AT(Ink_Density_Settings, flags, 0x04);
VELKO_RECORD_AT(Ink_Density_Settings, reserved08, 0x08);
VELKO_RECORD_AT(Ink_Density_Settings, factor, 0x34);
VELKO_RECORD_AT(Ink_Density_Settings, reserved44, 0x44);
static_assert(sizeof(Job_Info) == 80, "Job_Info");
VELKO_RECORD_AT(Job_Info, reserved04, 0x04);
VELKO_RECORD_AT(Job_Info, reserved08, 0x08);
VELKO_RECORD_AT(Job_Info, user_name, 0x0C);
VELKO_RECORD_AT(Job_Info, user_name_length, 0x10);
VELKO_RECORD_AT(Job_Info, job_name, 0x14);
VELKO_RECORD_AT(Job_Info, job_name_length, 0x18);
VELKO_RECORD_AT(Job_Info, computer_name, 0x1C);
VELKO_RECORD_AT(Job_Info, computer_name_length, 0x20);
VELKO_RECORD_AT(Job_Info, unused_text, 0x24);
VELKO_RECORD_AT(Job_Info, unused_text_length, 0x28);
VELKO_RECORD_AT(Job_Info, driver_id, 0x2C);
VELKO_RECORD_AT(Job_Info, driver_id_length, 0x30);
VELKO_RECORD_AT(Job_Info, os_text, 0x34);
VELKO_RECORD_AT(Job_Info, os_text_length, 0x38);
VELKO_RECORD_AT(Job_Info, reserved3c, 0x3C);
static_assert(sizeof(Job_Settings) == 144, "Job_Settings");
VELKO_RECORD_AT(Job_Settings, mode_constant, 0x04);
VELKO_RECORD_AT(Job_Settings, color_code, 0x08);
VELKO_RECORD_AT(Job_Settings, res_x, 0x0C);
VELKO_RECORD_AT(Job_Settings, res_y, 0x10);
VELKO_RECORD_AT(Job_Settings, out_res_x, 0x14);
VELKO_RECORD_AT(Job_Settings, out_res_y, 0x18);
VELKO_RECORD_AT(Job_Settings, paper_width, 0x1C);
VELKO_RECORD_AT(Job_Settings, paper_height, 0x20);
VELKO_RECORD_AT(Job_Settings, printable_width, 0x24);
VELKO_RECORD_AT(Job_Settings, printable_height, 0x28);
VELKO_RECORD_AT(Job_Settings, printable_width2, 0x2C);
VELKO_RECORD_AT(Job_Settings, printable_height2, 0x30);
VELKO_RECORD_AT(Job_Settings, reserved34, 0x34);
VELKO_RECORD_AT(Job_Settings, margin, 0x38);
VELKO_RECORD_AT(Job_Settings, media_code, 0x3C);
VELKO_RECORD_AT(Job_Settings, reserved40, 0x40);
VELKO_RECORD_AT(Job_Settings, reserved44, 0x44);
VELKO_RECORD_AT(Job_Settings, print_mode, 0x48);
VELKO_RECORD_AT(Job_Settings, media_flags, 0x4C);
VELKO_RECORD_AT(Job_Settings, reserved50, 0x50);
VELKO_RECORD_AT(Job_Settings, source_code, 0x54);
VELKO_RECORD_AT(Job_Settings, paper_code, 0x58);
VELKO_RECORD_AT(Job_Settings, marker, 0x5C);
VELKO_RECORD_AT(Job_Settings, reserved60, 0x60);
VELKO_RECORD_AT(Job_Settings, color_code2, 0x64);
VELKO_RECORD_AT(Job_Settings, borderless, 0x68);
VELKO_RECORD_AT(Job_Settings, borderless_extension, 0x6C);
VELKO_RECORD_AT(Job_Settings, reserved70, 0x70);
VELKO_RECORD_AT(Job_Settings, ink_density, 0x74);
VELKO_RECORD_AT(Job_Settings, job_info, 0x78);
VELKO_RECORD_AT(Job_Settings, reserved7c, 0x7C);
VELKO_RECORD_AT(Job_Settings, module_path, 0x8C);
static_assert(sizeof(Module_Paths) == 24, "Module_Paths");
VELKO_RECORD_AT(Module_Paths, rmod03_path, 0x04);
VELKO_RECORD_AT(Module_Paths, rmod04_list, 0x08);
VELKO_RECORD_AT(Module_Paths, one, 0x0C);
VELKO_RECORD_AT(Module_Paths, write_callback, 0x10);
VELKO_RECORD_AT(Module_Paths, reserved14, 0x14);
static_assert(sizeof(Page_Settings) == 72, "Page_Settings");
VELKO_RECORD_AT(Page_Settings, color_value, 0x04);
VELKO_RECORD_AT(Page_Settings, reserved08, 0x08);
VELKO_RECORD_AT(Page_Settings, sixteen, 0x0C);
VELKO_RECORD_AT(Page_Settings, reserved10, 0x10);
VELKO_RECORD_AT(Page_Settings, gamma, 0x28);
VELKO_RECORD_AT(Page_Settings, reserved2c, 0x2C);
VELKO_RECORD_AT(Page_Settings, hc_info, 0x3C);
VELKO_RECORD_AT(Page_Settings, reserved40, 0x40);
VELKO_RECORD_AT(Page_Settings, reserved44, 0x44);
static_assert(sizeof(Band_Rect) == 16 && sizeof(Band_Position) == 16, "band rectangles");
// The pixel pointer follows the 4-byte stride directly, giving 8 bytes in all on the 32-bit build.
static_assert(sizeof(Band_Buffer) == 8, "Band_Buffer");
VELKO_RECORD_AT(Band_Buffer, pixels, 0x04);
static_assert(sizeof(Band_Reserved) == 12, "Band_Reserved");
static_assert(sizeof(Terminate_Info) == 8, "Terminate_Info");
VELKO_RECORD_AT(Terminate_Info, cancelled, 0x04);
#undef VELKO_RECORD_AT
#endif

// The write callback of Module_Paths: passes the module's data to the
// output device (and the copies spool); always 1.
int raster_write_callback(void* context, const void* data, int length);
