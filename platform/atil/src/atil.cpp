// Images kept in 64-row strips allocated on first write.
#include "atil.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace Atil {

DataModel::DataModel(int data_type, int bits_value, int bits_per_pixel)
    : m_data_type(data_type), m_bits_value(bits_value), m_bits(bits_per_pixel)
{
}

DataModel::~DataModel() = default;

DataModel* DataModel::clone() const { return new DataModel(*this); }

RgbPaletteModel::RgbPaletteModel(int count, const RgbColor* colors)
    : DataModel(3, 1, 8), m_colors(colors, colors + (count > 0 ? count : 0))
{
}

DataModel* RgbPaletteModel::clone() const { return new RgbPaletteModel(*this); }

namespace {

std::uint64_t row_bytes_of(std::int64_t width, int bits)
{
    return bits == 1 ? (std::uint64_t(width) + 7) / 8 : std::uint64_t(width) * std::uint64_t(bits / 8);
}

}

bool Image::canHold(std::int64_t width, std::int64_t height, int bits)
{
    if (bits != 1 && bits != 8 && bits != 32)
        return false;
    if (width <= 0 || height <= 0 || width > max_dimension || height > max_dimension)
        return false;
    // One strip must be addressable in this process.
    return row_bytes_of(width, bits) * strip_rows <= std::numeric_limits<std::size_t>::max() / 2;
}

Image::Image(const Size& size, const DataModel* model, const ImagePixel& fill, int)
    : m_size(size),
      m_model(model ? model->clone() : nullptr),
      m_bits(model ? model->bitsPerPixel() : 0),
      m_fill(fill.value())
{
    if (!m_model || fill.bitsPerPixel() != m_bits || !canHold(size.width, size.height, m_bits))
        return;
    m_row_bytes = static_cast<std::size_t>(row_bytes_of(size.width, m_bits));
    m_strips.resize(static_cast<std::size_t>((size.height + strip_rows - 1) / strip_rows));
    m_valid = true;
}

Image::~Image() = default;

void Image::setFillValue(const ImagePixel& fill)
{
    if (fill.bitsPerPixel() == m_bits)
        m_fill = fill.value();
}

void Image::clear()
{
    for (auto& strip : m_strips)
        strip.reset();
}

ImageContext* Image::createContext(int, int) { return m_valid ? new ImageContext(*this) : nullptr; }

RowReader* Image::createRowReader() const { return m_valid ? new RowReader(*this) : nullptr; }

std::uint64_t Image::allocatedBytes() const
{
    std::uint64_t n = 0;
    for (const auto& strip : m_strips)
        if (strip)
            n += std::uint64_t(m_row_bytes) * strip_rows;
    return n;
}

const std::uint8_t* Image::rowIfAllocated(int y) const
{
    if (!m_valid || y < 0 || y >= m_size.height)
        return nullptr;
    const auto& strip = m_strips[static_cast<std::size_t>(y / strip_rows)];
    return strip ? strip.get() + std::size_t(y % strip_rows) * m_row_bytes : nullptr;
}

void Image::fillRow(std::uint8_t* row) const
{
    switch (m_bits) {
    case 1:
        std::memset(row, (m_fill & 1) ? 0xFF : 0, m_row_bytes);
        break;
    case 8:
        std::memset(row, static_cast<int>(m_fill & 0xFF), m_row_bytes);
        break;
    default:
        for (std::size_t i = 0; i < m_row_bytes; i += 4)
            std::memcpy(row + i, &m_fill, 4);
    }
}

std::uint8_t* Image::writableRow(int y)
{
    if (!m_valid || y < 0 || y >= m_size.height)
        return nullptr;
    auto& strip = m_strips[static_cast<std::size_t>(y / strip_rows)];
    if (!strip) {
        strip.reset(new std::uint8_t[m_row_bytes * strip_rows]);
        for (int r = 0; r < strip_rows; ++r)
            fillRow(strip.get() + std::size_t(r) * m_row_bytes);
    }
    return strip.get() + std::size_t(y % strip_rows) * m_row_bytes;
}

bool ImageContext::put1(int x, int y, int bit)
{
    if (m_image.bitsPerPixel() != 1 || !inside(x, y))
        return false;
    std::uint8_t* row = m_image.writableRow(y);
    const std::uint8_t mask = static_cast<std::uint8_t>(0x80u >> (x & 7));
    if (bit)
        row[x >> 3] |= mask;
    else
        row[x >> 3] &= static_cast<std::uint8_t>(~mask);
    return true;
}

bool ImageContext::put8(int x, int y, std::uint8_t value)
{
    if (m_image.bitsPerPixel() != 8 || !inside(x, y))
        return false;
    m_image.writableRow(y)[x] = value;
    return true;
}

bool ImageContext::put32(int x, int y, std::uint32_t value)
{
    if (m_image.bitsPerPixel() != 32 || !inside(x, y))
        return false;
    std::memcpy(m_image.writableRow(y) + std::size_t(x) * 4, &value, 4);
    return true;
}

bool ImageContext::putRow(int y, int x, int count, const void* pixels)
{
    if (!pixels || count <= 0 || y < 0 || y >= m_image.size().height)
        return false;
    // Source pixels [skip, skip + n) land on columns [x + skip, x + skip + n).
    const std::int64_t first = std::max<std::int64_t>(x, 0);
    const std::int64_t end = std::min<std::int64_t>(std::int64_t(x) + count, m_image.size().width);
    if (first >= end)
        return false;
    const std::int64_t skip = first - x;
    const std::size_t n = static_cast<std::size_t>(end - first);
    std::uint8_t* row = m_image.writableRow(y);
    const auto* src = static_cast<const std::uint8_t*>(pixels);
    switch (m_image.bitsPerPixel()) {
    case 8:
        std::memcpy(row + first, src + skip, n);
        break;
    case 32:
        std::memcpy(row + first * 4, src + skip * 4, n * 4);
        break;
    default:
        for (std::size_t i = 0; i < n; ++i) {
            const std::int64_t s = skip + std::int64_t(i);
            const std::int64_t d = first + std::int64_t(i);
            const bool bit = (src[s >> 3] >> (7 - (s & 7))) & 1;
            const std::uint8_t mask = static_cast<std::uint8_t>(0x80u >> (d & 7));
            if (bit)
                row[d >> 3] |= mask;
            else
                row[d >> 3] &= static_cast<std::uint8_t>(~mask);
        }
    }
    return true;
}

std::uint32_t ImageContext::get(int x, int y) const
{
    if (!inside(x, y))
        return 0;
    const std::uint8_t* row = m_image.rowIfAllocated(y);
    if (!row) {
        const std::uint32_t fill = m_image.fillValue();
        return m_image.bitsPerPixel() == 32 ? fill : m_image.bitsPerPixel() == 8 ? (fill & 0xFF) : (fill & 1);
    }
    switch (m_image.bitsPerPixel()) {
    case 8:
        return row[x];
    case 32: {
        std::uint32_t v;
        std::memcpy(&v, row + std::size_t(x) * 4, 4);
        return v;
    }
    default:
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
}

bool RowReader::next(void* buffer)
{
    if (!buffer || m_row >= m_image.size().height)
        return false;
    const std::uint8_t* row = m_image.rowIfAllocated(m_row);
    if (row)
        std::memcpy(buffer, row, m_image.rowBytes());
    else
        m_image.fillRow(static_cast<std::uint8_t*>(buffer));
    ++m_row;
    return true;
}

}
