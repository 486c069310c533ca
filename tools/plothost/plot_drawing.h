// The drawings `plothost plot` sends through the driver: a small text
// format, one primitive a line (examples/drawing-format.md), and the
// binary PNM images (P4, P5, P6) its image primitives name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A binary PNM image: P4 bits (rows padded to bytes, 1 = black), P5 grey
// bytes or P6 red, green, blue bytes, rows from the top.
struct PnmImage {
    char kind = 0;  // '4', '5' or '6'
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> data;

    std::size_t row_bytes() const
    {
        return kind == '4' ? (std::size_t(width) + 7) / 8 : std::size_t(width) * (kind == '6' ? 3 : 1);
    }
};

// Reads the file; false with a reason when it is not a PNM of that kind
// or is cut short.
bool read_pnm(const std::string& path, char kind, PnmImage& image, std::string& error);

struct Primitive {
    enum Kind { color, line, polygon, rect, image8, image32, image1, shared } kind;
    std::vector<std::int32_t> numbers;  // colour bytes, coordinates, width
    PnmImage image;                     // the image primitives
};

// Reads a drawing; image paths are taken relative to the drawing's folder.
// False with "line N: reason" on the first bad line.
bool read_drawing(const std::string& path, std::vector<Primitive>& drawing, std::string& error);
