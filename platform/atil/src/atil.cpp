// Images kept in 64-row strips allocated on first write.
#include "atil.h"
#include "atil_testing.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace Atil {

namespace {

// Test switch: the next strip allocation fails.
bool g_fail_next_strip = false;
// Test switch: creations that succeed before one fails; negative when off.
int g_creations_before_failure = -1;

// Counts a creation of a data model, an image or a context against the
// switch.
void count_creation()
{
    if (g_creations_before_failure >= 0 && g_creations_before_failure-- == 0)
        throw std::bad_alloc();
}

}

namespace testing {

void fail_next_strip_allocation() { g_fail_next_strip = true; }

void fail_creation_after(int made) { g_creations_before_failure = made; }

void clear_faults()
{
    g_fail_next_strip = false;
    g_creations_before_failure = -1;
}

}

MemoryException::~MemoryException() = default;

const char* MemoryException::what() const noexcept { return "no memory for an image strip"; }

DataModel::DataModel(int data_type, int bits_value, int bits_per_pixel)
    : m_data_type(data_type), m_bits_value(bits_value), m_bits(bits_per_pixel)
{
    count_creation();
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

constexpr std::uintptr_t kPage = 4096;
constexpr std::size_t kHugePage = std::size_t(2) << 20;

// Address space of `bytes` (a whole number of pages) on a huge-page boundary,
// in huge pages where the system offers them: a page image of gigabytes then
// takes thousands of page faults instead of hundreds of thousands. Its pages
// read as 0 until written. Null when the space cannot be had.
std::uint8_t* reserve(std::size_t bytes)
{
    if (bytes > std::numeric_limits<std::size_t>::max() - kHugePage)
        return nullptr;
    void* raw = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    const std::uintptr_t end = start + bytes + kHugePage;
    if (aligned > start)
        munmap(raw, aligned - start);
    if (end > aligned + bytes)
        munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<std::uint8_t*>(aligned);
}

}

void Image::reserveRegion()
{
    // Small images keep strips of their own.
    const std::size_t total = m_row_bytes * strip_rows * m_strips.size();
    if (total / m_strips.size() != m_row_bytes * strip_rows || total < kHugePage)
        return;
    const std::size_t bytes = (total + kPage - 1) & ~std::size_t(kPage - 1);
    m_region = reserve(bytes);
    if (!m_region)
        return;
    m_region_bytes = bytes;
    m_reused.assign(m_strips.size(), false);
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

Image::Image(const Size& size, const DataModel* model, const ImagePixel& fill, int tile_size)
    : m_size(size),
      m_model(model ? model->clone() : nullptr),
      m_bits(model ? model->bitsPerPixel() : 0),
      m_fill(fill.value())
{
    count_creation();
    if (!m_model || fill.bitsPerPixel() != m_bits || tile_size != tile_size_value ||
        !canHold(size.width, size.height, m_bits))
        return;
    m_row_bytes = static_cast<std::size_t>(row_bytes_of(size.width, m_bits));
    m_strips.assign(static_cast<std::size_t>((size.height + strip_rows - 1) / strip_rows), nullptr);
    m_valid = true;
    reserveRegion();
}

Image::~Image()
{
    if (m_region)
        munmap(m_region, m_region_bytes);
    else
        releaseStrips();
}

void Image::setFillValue(const ImagePixel& fill)
{
    if (fill.bitsPerPixel() == m_bits)
        m_fill = fill.value();
}

void Image::clear() { releaseStrips(); }

void Image::releaseStrips()
{
    const std::size_t strip_bytes = m_row_bytes * strip_rows;
    for (std::size_t index = 0; index < m_strips.size(); ++index) {
        if (!m_strips[index])
            continue;
        if (m_region) {
            // The whole pages of the strip go back to the system.
            const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(m_strips[index]) + kPage - 1) & ~(kPage - 1);
            const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(m_strips[index]) + strip_bytes) & ~(kPage - 1);
            if (end > begin)
                madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
            m_reused[index] = true;
        } else {
            std::free(m_strips[index]);
        }
        m_strips[index] = nullptr;
    }
}

ImageContext* Image::createContext(int access, int mode)
{
    if (!m_valid || access != context_access || mode != context_mode)
        return nullptr;
    count_creation();
    return new ImageContext(*this);
}

RowReader* Image::createRowReader() const { return m_valid ? new RowReader(*this) : nullptr; }

std::uint64_t Image::allocatedBytes() const
{
    std::uint64_t bytes = 0;
    for (const std::uint8_t* strip : m_strips)
        if (strip)
            bytes += std::uint64_t(m_row_bytes) * strip_rows;
    return bytes;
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
        for (std::size_t offset = 0; offset < m_row_bytes; offset += 4)
            std::memcpy(row + offset, &m_fill, 4);
    }
}

std::uint8_t* Image::allocateStrip(std::size_t index)
{
    if (g_fail_next_strip) {
        g_fail_next_strip = false;
        throw MemoryException();
    }
    const std::size_t bytes = m_row_bytes * strip_rows;
    const bool zero = m_bits == 1 ? (m_fill & 1) == 0 : m_bits == 8 ? (m_fill & 0xFF) == 0 : m_fill == 0;
    std::uint8_t* strip;
    bool fresh;  // reads as 0
    if (m_region) {
        strip = m_region + index * bytes;
        fresh = !m_reused[index];
    } else {
        strip = static_cast<std::uint8_t*>(zero ? std::calloc(bytes, 1) : std::malloc(bytes));
        if (!strip)
            throw MemoryException();
        fresh = zero;
    }
    if (zero && !fresh) {
        std::memset(strip, 0, bytes);
    } else if (!zero) {
        fillRow(strip);
        // Doubling copies of the first row.
        for (std::size_t done = m_row_bytes; done < bytes;) {
            const std::size_t chunk = std::min(done, bytes - done);
            std::memcpy(strip + done, strip, chunk);
            done += chunk;
        }
    }
    m_strips[index] = strip;
    return strip;
}

namespace {

// Long runs of 32-bit pixels are written in vector stores: one unaligned
// store at each end and aligned ones between, four a turn. Compiled for
// any processor (16-byte vectors, SSE2 on x86-64) and for AVX2 (32 bytes),
// chosen at run time: one pixel a store leaves a long run bound by the
// stores rather than by the memory. Pixels lie on 4-byte boundaries, so
// every store holds whole pixels. The stores go through the cache, not
// around it: a fill soon writes the same rows again, and streaming stores
// gained little even on rows the cache had lost.
typedef std::uint32_t Words16 __attribute__((vector_size(16)));
typedef std::uint32_t Words32 __attribute__((vector_size(32)));

template <class Vector>
[[gnu::always_inline]] inline void fill_words_loop(std::uint8_t* at, std::size_t bytes, std::uint32_t value)
{
    constexpr int Bytes = sizeof(Vector);
    Vector lanes;
    for (int lane = 0; lane < Bytes / 4; ++lane)
        lanes[lane] = value;
    std::uint8_t* const end = at + bytes;
    std::memcpy(at, &lanes, Bytes);
    std::uint8_t* aligned =
        reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(at) + Bytes) & ~std::uintptr_t(Bytes - 1));
    for (; end - aligned >= 4 * Bytes; aligned += 4 * Bytes) {
        std::memcpy(aligned, &lanes, Bytes);
        std::memcpy(aligned + Bytes, &lanes, Bytes);
        std::memcpy(aligned + 2 * Bytes, &lanes, Bytes);
        std::memcpy(aligned + 3 * Bytes, &lanes, Bytes);
    }
    for (; end - aligned >= Bytes; aligned += Bytes)
        std::memcpy(aligned, &lanes, Bytes);
    std::memcpy(end - Bytes, &lanes, Bytes);
}

// At least 16 bytes.
void fill_words(std::uint8_t* at, std::size_t bytes, std::uint32_t value)
{
    fill_words_loop<Words16>(at, bytes, value);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ATIL_RUN_LOOPS_AVX2 1
// At least 32 bytes.
[[gnu::target("avx2")]] void fill_words_avx2(std::uint8_t* at, std::size_t bytes, std::uint32_t value)
{
    fill_words_loop<Words32>(at, bytes, value);
}

bool processor_has_avx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// Off in tests that check the loops for any processor.
bool g_avx2_runs = processor_has_avx2();
#endif

}

namespace testing {

void use_plain_run_loops(bool plain)
{
#ifdef ATIL_RUN_LOOPS_AVX2
    g_avx2_runs = !plain && processor_has_avx2();
#else
    (void)plain;
#endif
}

}

bool ImageContext::putLongRun(int y, int x, int count, std::uint32_t value)
{
    if (count <= 0 || y < 0 || y >= m_image.size().height)
        return false;
    const std::int64_t first = std::max<std::int64_t>(x, 0);
    const std::int64_t end = std::min<std::int64_t>(std::int64_t(x) + count, m_image.size().width);
    if (first >= end)
        return false;
    std::uint8_t* row = m_image.writableRow(y);
    if (!row)
        return false;
    switch (m_image.bitsPerPixel()) {
    case 8:
        std::memset(row + first, static_cast<int>(value & 0xFF), static_cast<std::size_t>(end - first));
        break;
    case 32: {
        std::uint8_t* const pixel = row + first * 4;
        const std::int64_t pixels = end - first;
        if (pixels <= 32)
            putWords(pixel, static_cast<int>(pixels), value);
#ifdef ATIL_RUN_LOOPS_AVX2
        else if (g_avx2_runs)
            fill_words_avx2(pixel, std::size_t(pixels) * 4, value);
#endif
        else
            fill_words(pixel, std::size_t(pixels) * 4, value);
        break;
    }
    default:
        putBits(row, first, end, value != 0);
    }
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
    const std::size_t count_inside = static_cast<std::size_t>(end - first);
    std::uint8_t* row = m_image.writableRow(y);
    const auto* source = static_cast<const std::uint8_t*>(pixels);
    switch (m_image.bitsPerPixel()) {
    case 8:
        std::memcpy(row + first, source + skip, count_inside);
        break;
    case 32:
        std::memcpy(row + first * 4, source + skip * 4, count_inside * 4);
        break;
    default:
        for (std::int64_t source_bit = skip, column = first; column < end; ++source_bit, ++column) {
            const bool bit = (source[source_bit >> 3] >> (7 - (source_bit & 7))) & 1;
            const std::uint8_t mask = static_cast<std::uint8_t>(0x80u >> (column & 7));
            if (bit)
                row[column >> 3] |= mask;
            else
                row[column >> 3] &= static_cast<std::uint8_t>(~mask);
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
        std::uint32_t pixel;
        std::memcpy(&pixel, row + std::size_t(x) * 4, 4);
        return pixel;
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

const std::uint8_t* RowReader::nextRow()
{
    if (m_row >= m_image.size().height)
        return nullptr;
    const std::uint8_t* row = m_image.rowIfAllocated(m_row++);
    if (row)
        return row;
    if (m_fill_row.empty()) {
        m_fill_row.resize(m_image.rowBytes());
        m_image.fillRow(m_fill_row.data());
    }
    return m_fill_row.data();
}

}
