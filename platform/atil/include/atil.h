// The host's imaging library, as far as the raster device uses it: data
// models, pixels, images of 1, 8 or 32 bits per pixel, write contexts and a
// row reader.
//
// An image keeps its rows in strips of 64 rows that are allocated on the
// first write into them: an untouched strip reads as the fill value and a
// clear drops every strip, so the memory of an image follows what was drawn
// rather than its area. Writes are checked: nothing is ever written outside
// the image or in another pixel size than the image's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Atil {

struct Size {
    Size() = default;
    Size(int w, int h) : width(w), height(h) {}
    int width = 0;
    int height = 0;
};

struct RgbColor {
    std::uint8_t red, green, blue, alpha;
};

// A pixel layout: data type and bits per pixel (the value 0 with 1 bit, 1
// with 8 bits, 3 with 32 bits).
class DataModel {
public:
    DataModel(int data_type, int bits_value, int bits_per_pixel);
    virtual ~DataModel();
    virtual DataModel* clone() const;
    int dataType() const { return m_data_type; }
    int bitsPerPixel() const { return m_bits; }

private:
    int m_data_type;
    int m_bits_value;
    int m_bits;
};

// Eight-bit pixels that index a list of colours.
class RgbPaletteModel : public DataModel {
public:
    RgbPaletteModel(int count, const RgbColor* colors);
    DataModel* clone() const override;
    int colorCount() const { return static_cast<int>(m_colors.size()); }
    const RgbColor& color(int index) const { return m_colors.at(static_cast<std::size_t>(index)); }

private:
    std::vector<RgbColor> m_colors;
};

class ImagePixel {
public:
    explicit ImagePixel(int bits_per_pixel) : m_bits(bits_per_pixel) {}
    void setZero() { m_value = 0; }
    void set(std::uint32_t value) { m_value = value; }
    std::uint32_t value() const { return m_value; }
    int bitsPerPixel() const { return m_bits; }

private:
    int m_bits;
    std::uint32_t m_value = 0;
};

class ImageContext;
class RowReader;

class Image {
public:
    static constexpr int strip_rows = 64;
    // Largest width or height an image may have.
    static constexpr int max_dimension = 1 << 20;

    // Whether an image of the size and depth can be made at all.
    static bool canHold(std::int64_t width, std::int64_t height, int bits_per_pixel);

    Image(const Size& size, const DataModel* model, const ImagePixel& fill, int tile_size_value);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    bool isValid() const { return m_valid; }
    const Size& size() const { return m_size; }
    int bitsPerPixel() const { return m_bits; }
    const DataModel* dataModel() const { return m_model.get(); }
    std::size_t rowBytes() const { return m_row_bytes; }

    void setFillValue(const ImagePixel& fill);
    std::uint32_t fillValue() const { return m_fill; }
    // Every pixel reads as the fill value again; the strips are freed.
    void clear();

    // Null when the image is invalid.
    ImageContext* createContext(int access, int mode);
    // Rows from the top-left corner down.
    RowReader* createRowReader() const;

    // Bytes of pixel storage now allocated, and what the whole image takes.
    std::uint64_t allocatedBytes() const;
    std::uint64_t fullBytes() const { return std::uint64_t(m_row_bytes) * std::uint64_t(m_size.height); }

    // Row y for reading: null when its strip is untouched (fill value).
    const std::uint8_t* rowIfAllocated(int y) const;
    // Row y for writing, allocating its strip; null outside the image.
    std::uint8_t* writableRow(int y);
    void fillRow(std::uint8_t* row) const;

private:
    Size m_size;
    std::unique_ptr<DataModel> m_model;
    int m_bits = 0;
    std::size_t m_row_bytes = 0;
    std::uint32_t m_fill = 0;
    bool m_valid = false;
    std::vector<std::unique_ptr<std::uint8_t[]>> m_strips;
};

// Writes and reads single pixels and rows. Every call checks its position
// and the image's pixel size and answers false when it writes nothing.
class ImageContext {
public:
    explicit ImageContext(Image& image) : m_image(image) {}

    bool put1(int x, int y, int bit);
    bool put8(int x, int y, std::uint8_t value);
    bool put32(int x, int y, std::uint32_t value);
    // `count` pixels of the image's size from `pixels` (packed from the most
    // significant bit for 1-bit images) at columns x to x + count - 1 of row
    // y; the part outside the image is skipped.
    bool putRow(int y, int x, int count, const void* pixels);

    // The pixel value at (x, y); 0 outside the image.
    std::uint32_t get(int x, int y) const;

    Image& image() { return m_image; }

private:
    bool inside(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < m_image.size().width && y < m_image.size().height;
    }
    Image& m_image;
};

class RowReader {
public:
    explicit RowReader(const Image& image) : m_image(image) {}
    std::size_t rowBytes() const { return m_image.rowBytes(); }
    // Copies the next row into `buffer` (rowBytes() bytes); false after the
    // last row.
    bool next(void* buffer);

private:
    const Image& m_image;
    int m_row = 0;
};

}
