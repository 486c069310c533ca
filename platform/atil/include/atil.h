// The host's imaging library, as far as the raster device uses it: data
// models, pixels, images of 1, 8 or 32 bits per pixel, write contexts and a
// row reader.
//
// An image keeps its rows in strips of 64 rows that are allocated on the
// first write into them: an untouched strip reads as the fill value and a
// clear drops every strip, so the memory of an image follows what was drawn
// rather than its area. Writes are checked: nothing is ever written outside
// the image or in another pixel size than the image's.
//
// The row look-ups and single-pixel puts are inline: drawing calls them for
// every pixel it cannot write as a run.
//
// Made and written only as the raster device makes and writes its page
// image: the tile size value 5, contexts with the access value 1 and the
// value 4. Any other value gives an invalid image or no context, so that a
// caller passing one finds out at once.
//
// A write that needs a strip the system cannot give raises MemoryException
// and writes nothing; the image stays usable.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

namespace Atil {

// No memory for a strip of an image: raised by the write that needed it.
class MemoryException : public std::exception {
public:
    ~MemoryException() override;
    const char* what() const noexcept override;
};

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
    // Kept as the caller gave it; nothing reads it.
    [[maybe_unused]] int m_bits_value;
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
    // The tile size value the library takes.
    static constexpr int tile_size_value = 5;
    // The access value and the value of a context the library makes.
    static constexpr int context_access = 1;
    static constexpr int context_mode = 4;

    // Whether an image of the size and depth can be made at all.
    static bool canHold(std::int64_t width, std::int64_t height, int bits_per_pixel);

    // Invalid (isValid() false) unless the model, the fill pixel's size, the
    // size and the tile size value are ones the library takes.
    Image(const Size& size, const DataModel* model, const ImagePixel& fill, int tile_size);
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

    // Null when the image is invalid or the access or mode is not one the
    // library takes.
    ImageContext* createContext(int access, int mode);
    // Rows from the top-left corner down.
    RowReader* createRowReader() const;

    // Bytes of pixel storage now allocated, and what the whole image takes.
    std::uint64_t allocatedBytes() const;
    std::uint64_t fullBytes() const { return std::uint64_t(m_row_bytes) * std::uint64_t(m_size.height); }

    // Row y for reading: null when its strip is untouched (fill value).
    const std::uint8_t* rowIfAllocated(int y) const
    {
        if (!m_valid || y < 0 || y >= m_size.height)
            return nullptr;
        const std::uint8_t* strip = m_strips[std::size_t(y) / strip_rows];
        return strip ? strip + std::size_t(y) % strip_rows * m_row_bytes : nullptr;
    }
    // Row y for writing, allocating its strip (MemoryException when it
    // cannot be had); null outside the image. The
    // rows of one strip lie rowBytes() apart, so a caller may step from row y
    // to any row before stripEnd(y) without asking again.
    std::uint8_t* writableRow(int y)
    {
        if (!m_valid || y < 0 || y >= m_size.height)
            return nullptr;
        std::uint8_t* strip = m_strips[std::size_t(y) / strip_rows];
        if (!strip)
            strip = allocateStrip(std::size_t(y) / strip_rows);
        return strip + std::size_t(y) % strip_rows * m_row_bytes;
    }
    // The row after the last row of y's strip, at most the height.
    int stripEnd(int y) const { return std::min(m_size.height, (y / strip_rows + 1) * strip_rows); }
    // A row of the fill value.
    void fillRow(std::uint8_t* row) const;

private:
    // A new strip of the fill value, allocated zeroed or filled in one go.
    std::uint8_t* allocateStrip(std::size_t index);
    void releaseStrips();
    void reserveRegion();

    Size m_size;
    std::unique_ptr<DataModel> m_model;
    int m_bits = 0;
    std::size_t m_row_bytes = 0;
    std::uint32_t m_fill = 0;
    bool m_valid = false;
    // Null while a strip is untouched.
    std::vector<std::uint8_t*> m_strips;
    // A large image reserves the address space of all its strips at once
    // (pages are taken as they are written); a strip of it that was used
    // before a clear may hold old pixels.
    std::uint8_t* m_region = nullptr;
    std::size_t m_region_bytes = 0;
    std::vector<bool> m_reused;
};

// Writes and reads single pixels and rows. Every call checks its position
// and the image's pixel size and answers false when it writes nothing.
class ImageContext {
public:
    explicit ImageContext(Image& image) : m_image(image) {}

    bool put1(int x, int y, int bit)
    {
        if (m_image.bitsPerPixel() != 1 || !inside(x, y))
            return false;
        std::uint8_t& byte = m_image.writableRow(y)[x >> 3];
        const std::uint8_t mask = static_cast<std::uint8_t>(0x80u >> (x & 7));
        byte = static_cast<std::uint8_t>(bit ? byte | mask : byte & ~mask);
        return true;
    }
    bool put8(int x, int y, std::uint8_t value)
    {
        if (m_image.bitsPerPixel() != 8 || !inside(x, y))
            return false;
        m_image.writableRow(y)[x] = value;
        return true;
    }
    bool put32(int x, int y, std::uint32_t value)
    {
        if (m_image.bitsPerPixel() != 32 || !inside(x, y))
            return false;
        std::memcpy(m_image.writableRow(y) + std::size_t(x) * 4, &value, 4);
        return true;
    }
    // `value` in the image's pixel size (the low byte of 8-bit pixels; a bit
    // set when nonzero) at columns x to x + count - 1 of row y; the part
    // outside the image is skipped. Short runs inside the image, the most
    // of what a fill draws, are written here.
    bool putRun(int y, int x, int count, std::uint32_t value)
    {
        const int bits = m_image.bitsPerPixel();
        if (count <= 0 || count > 32 || !inside(x, y) || x > m_image.size().width - count)
            return putLongRun(y, x, count, value);
        std::uint8_t* row = m_image.writableRow(y);
        if (!row)
            return false;  // an invalid image
        if (bits == 1) {
            putBits(row, x, x + count, value != 0);
        } else if (bits == 8) {
            putBytes(row + x, count, static_cast<std::uint8_t>(value));
        } else {
            putWords(row + std::size_t(x) * 4, count, value);
        }
        return true;
    }
    // `count` pixels of the image's size from `pixels` (packed from the most
    // significant bit for 1-bit images) at columns x to x + count - 1 of row
    // y; the part outside the image is skipped.
    bool putRow(int y, int x, int count, const void* pixels);

    // The pixel value at (x, y); 0 outside the image.
    std::uint32_t get(int x, int y) const;

    Image& image() { return m_image; }

private:
    bool putLongRun(int y, int x, int count, std::uint32_t value);
    // Bits [first, end) of a 1-bit row set or cleared: whole bytes in the
    // middle, masks at both ends.
    static void putBits(std::uint8_t* row, std::int64_t first, std::int64_t end, bool set)
    {
        const std::int64_t last = end - 1;
        const auto head = static_cast<std::uint8_t>(0xFFu >> (first & 7));
        const auto tail = static_cast<std::uint8_t>(0xFFu << (7 - (last & 7)));
        std::uint8_t* first_byte = row + (first >> 3);
        std::uint8_t* last_byte = row + (last >> 3);
        auto apply = [set](std::uint8_t& byte, std::uint8_t mask) {
            byte = static_cast<std::uint8_t>(set ? byte | mask : byte & ~mask);
        };
        if (first_byte == last_byte) {
            apply(*first_byte, static_cast<std::uint8_t>(head & tail));
            return;
        }
        apply(*first_byte, head);
        for (std::uint8_t* byte = first_byte + 1; byte < last_byte; ++byte)
            *byte = set ? 0xFF : 0;
        apply(*last_byte, tail);
    }
    // 1 to 32 bytes of one value, in stores that may overlap rather than a
    // call.
    static void putBytes(std::uint8_t* at, int count, std::uint8_t value)
    {
        if (count >= 8) {
            const std::uint64_t eight = 0x0101010101010101u * value;
            for (int done = 0; done < count - 8; done += 8)
                std::memcpy(at + done, &eight, 8);
            std::memcpy(at + count - 8, &eight, 8);
        } else if (count >= 4) {
            const std::uint32_t four = 0x01010101u * value;
            std::memcpy(at, &four, 4);
            std::memcpy(at + count - 4, &four, 4);
        } else {
            at[0] = value;
            at[count / 2] = value;
            at[count - 1] = value;
        }
    }
    // 1 to 32 pixels of 32 bits, in 16-byte stores that may overlap.
    static void putWords(std::uint8_t* at, int count, std::uint32_t value)
    {
        if (count >= 4) {
            typedef std::uint32_t Four __attribute__((vector_size(16)));
            const Four four = {value, value, value, value};
            const int bytes = count * 4;
            for (int done = 0; done < bytes - 16; done += 16)
                std::memcpy(at + done, &four, 16);
            std::memcpy(at + bytes - 16, &four, 16);
        } else if (count >= 2) {
            const std::uint64_t two = value * std::uint64_t(0x100000001u);
            std::memcpy(at, &two, 8);
            std::memcpy(at + count * 4 - 8, &two, 8);
        } else {
            std::memcpy(at, &value, 4);
        }
    }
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
    // The next row where it lies, without a copy (a row of the fill value
    // for an untouched strip); null after the last row. Valid until the
    // next call or the next write into the image.
    const std::uint8_t* nextRow();

private:
    const Image& m_image;
    int m_row = 0;
    std::vector<std::uint8_t> m_fill_row;
};

}
