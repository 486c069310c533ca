// Row conversion from the page image to the printer-command module's
// 32-bit pixels (red, green, blue, 0 in memory order), and the module's
// result texts.
#pragma once

#include <atil.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// What raster_fetch_scanline reads from: the page image's row reader and
// the tables of the source's pixel size (8: palette indexes through
// palette_output_table; 24: 32-bit RGB; 1: packed bits).
struct Row_Conversion {
    Row_Conversion(Atil::RowReader& reader, int bits, int grey);

    Atil::RowReader& reader;
    int bits;
    int grey;
    std::uint32_t palette[256];  // colour system 0: the output pixel of each index
    // Colour system 1 through the loops compiled for AVX2: set where the
    // processor has it; the tests clear it to check the others.
    bool avx2;
};

// Pure white becomes pure black and pure black pure white; other colours
// stay.
void swap_black_white(std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue);

// Converts the next row into `width` pixels at `destination`; false when
// the reader has no row left.
bool raster_fetch_scanline(Row_Conversion& source, std::uint8_t* destination, int width);

// Dialog procedure of the "Print Spool Status" window: on its first
// message it adds the copies bar (with two or more copies) and the page bar.
intptr_t SpoolStatusDlgProc(HWND window, UINT message, uintptr_t wparam, intptr_t lparam);

// The text of a module result (-2, -4, -5, -10, -15; "Other Error" else).
void GetModuleErrorText(int result, std::wstring& text);
