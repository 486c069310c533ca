// The drawings `plothost plot` sends through the driver: a small text
// format, one primitive a line (examples/drawing-format.md), and the
// binary PNM images (P4, P5, P6) its image primitives name.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

// A binary PNM image: P4 bits (rows padded to bytes, 1 = black), P5 grey
// bytes or P6 red, green, blue bytes, rows from the top.
struct PnmImage {
    char kind = 0;  // '4', '5' or '6'
    int width = 0;
    int height = 0;
    std::string file;  // where it was read, for messages
    // Shared by every line of a drawing that places the same file.
    std::shared_ptr<const std::vector<std::uint8_t>> pixels;

    const std::vector<std::uint8_t>& data() const
    {
        static const std::vector<std::uint8_t> none;
        return pixels ? *pixels : none;
    }

    // At most 196608 for the sides the reader takes.
    std::size_t row_bytes() const
    {
        return kind == '4' ? (std::size_t(width) + 7) / 8 : std::size_t(width) * (kind == '6' ? 3 : 1);
    }
    // Every row, in 64 bits: a header's sizes need not fit a 32-bit size_t.
    std::uint64_t pixel_bytes() const { return std::uint64_t(row_bytes()) * std::uint64_t(height < 0 ? 0 : height); }
    // The data holds exactly the rows the header promised.
    bool whole() const { return width > 0 && height > 0 && data().size() == pixel_bytes(); }
};

// "the image FILE (W x H pixels)", for messages.
std::string describe(const PnmImage& image);

// Memory that could not be had for an input: what() says for what.
class NotEnoughMemory : public std::bad_alloc {
public:
    explicit NotEnoughMemory(const std::string& what) : m_what("not enough memory for " + what) {}
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    std::string m_what;
};

// Reads the file; false with a reason that names it when it cannot be read
// ("cannot read PATH: reason"), is not a PNM of that kind, is cut short or
// is larger than memory can hold.
bool read_pnm(const std::string& path, char kind, PnmImage& image, std::string& error);

struct Primitive {
    enum Kind { color, line, polygon, rect, image8, image32, image1, shared } kind;
    std::vector<std::int32_t> numbers;  // colour bytes, coordinates, width
    PnmImage image;                     // the image primitives
};

// The pixel bytes the images of one drawing hold together at most.
constexpr std::uint64_t kMaxDrawingImageBytes = std::uint64_t(4) << 30;

// Where sides cross, the tessellator makes a point, with time and memory
// for each: a polygon, and a drawing's polygons in all, cross at most so
// often (a star crosses 5 times, an outline traced by hand a few hundred).
constexpr std::uint64_t kMaxPolygonCrossings = 100000;
constexpr std::uint64_t kMaxDrawingCrossings = 1000000;

// A polygon's points in 64 bits, where every difference and product of
// coordinates within +-10^9 is exact: a point repeated right after itself,
// and the first repeated at the end, dropped.
struct OutlinePoint {
    std::int64_t x, y;
};
std::vector<OutlinePoint> outline_points(const std::vector<std::int32_t>& numbers);

// The pairs of sides of the polygon (x, y, x, y, ...) that cross, each
// through the other's inside, counted up to one past `limit`.
std::uint64_t side_crossings(const std::vector<std::int32_t>& numbers, std::uint64_t limit);

// Reads a drawing; image paths are taken relative to the drawing's folder.
// Each image file is read once, under whatever names the lines give it, and
// its pixels are shared by every line that places it. False with "PATH:
// line N: reason" on the first bad line (images beyond `max_image_bytes`
// and polygons crossing themselves beyond the bounds above among them), or with "cannot read PATH: reason" when the
// file cannot be read.
bool read_drawing(const std::string& path, std::vector<Primitive>& drawing, std::string& error,
                  std::uint64_t max_image_bytes = kMaxDrawingImageBytes);
