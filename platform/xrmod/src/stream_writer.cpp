// Stream blocks, record fields and the run-length code of band rows.
#include "stream_writer.h"

#include <algorithm>
#include <cstring>

namespace xrmod {

namespace {

constexpr uint32_t kMaxLiteral = 128;  // control 0..127: 1..128 pixels follow
constexpr uint32_t kMaxRun = 129;      // control 128..255: one pixel, 2..129 times

bool same_pixel(const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// How many pixels from p on have p's colour, at most limit (at least 1).
// Four or two pixels are compared at a time as words, the fourth bytes masked
// off: most of a page is long runs of white.
uint32_t run_length(const uint8_t* p, uint32_t limit)
{
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "colour bytes are read as words");
    uint32_t colour;
    std::memcpy(&colour, p, 4);
    colour &= 0xFFFFFFu;
    const uint64_t two_of_colour = uint64_t(colour) << 32 | colour;
    constexpr uint64_t kColours = 0x00FFFFFF00FFFFFFu;
    uint32_t length = 1;
    for (; length + 4 <= limit; length += 4) {
        uint64_t two[2];
        std::memcpy(two, p + 4 * size_t(length), 16);
        if (((two[0] ^ two_of_colour) | (two[1] ^ two_of_colour)) & kColours)
            break;
    }
    for (; length + 2 <= limit; length += 2) {
        uint64_t two;
        std::memcpy(&two, p + 4 * size_t(length), 8);
        if ((two & kColours) != two_of_colour)
            break;
    }
    while (length < limit && same_pixel(p, p + 4 * size_t(length)))
        ++length;
    return length;
}

}  // namespace

// Writes through a pointer into room made for the longest code a row can
// have (a control byte for every pixel), then gives back what was not used.
void encode_row(const uint8_t* pixels, uint32_t width, std::vector<uint8_t>& out)
{
    const size_t start = out.size();
    out.resize(start + size_t(width) * 4);
    uint8_t* const begin = out.data() + start;
    uint8_t* o = begin;
    uint32_t x = 0;
    while (x < width) {
        const uint8_t* p = pixels + 4 * size_t(x);
        const uint32_t run = run_length(p, std::min(kMaxRun, width - x));
        if (run >= 2) {
            o[0] = static_cast<uint8_t>(126 + run);
            o[1] = p[0];
            o[2] = p[1];
            o[3] = p[2];
            o += 4;
            x += run;
            continue;
        }
        // A literal stops where the next two pixels are equal, so that they
        // start a run.
        uint32_t count = 1;
        while (x + count < width && count < kMaxLiteral &&
               !(x + count + 1 < width && same_pixel(p + 4 * size_t(count), p + 4 * size_t(count + 1))))
            ++count;
        *o++ = static_cast<uint8_t>(count - 1);
        for (uint32_t i = 0; i < count; ++i, o += 3) {
            o[0] = p[4 * i];
            o[1] = p[4 * i + 1];
            o[2] = p[4 * i + 2];
        }
        x += count;
    }
    out.resize(start + size_t(o - begin));
}

void StreamWriter::begin_block(const char (&tag)[5])
{
    block_start_ = bytes_.size();
    bytes_.insert(bytes_.end(), tag, tag + 4);
    u32(0);
}

void StreamWriter::end_block()
{
    const uint32_t length = static_cast<uint32_t>(bytes_.size() - block_start_ - 8);
    for (int i = 0; i < 4; ++i)
        bytes_[block_start_ + 4 + i] = static_cast<uint8_t>(length >> (8 * i));
}

void StreamWriter::u16(uint16_t value)
{
    u8(static_cast<uint8_t>(value));
    u8(static_cast<uint8_t>(value >> 8));
}

void StreamWriter::u32(uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        u8(static_cast<uint8_t>(value >> (8 * i)));
}

void StreamWriter::number(uint8_t wire, int32_t value)
{
    u8(wire);
    u8(static_cast<uint8_t>(FieldCode::Number));
    u32(static_cast<uint32_t>(value));
}

void StreamWriter::bytes(uint8_t wire, const void* data, size_t count)
{
    u8(wire);
    u8(static_cast<uint8_t>(FieldCode::Bytes));
    u16(static_cast<uint16_t>(count));
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + count);
}

void StreamWriter::null_pointer(uint8_t wire)
{
    u8(wire);
    u8(static_cast<uint8_t>(FieldCode::Null));
}

void StreamWriter::pointer(uint8_t wire)
{
    u8(wire);
    u8(static_cast<uint8_t>(FieldCode::Pointer));
}

}  // namespace xrmod
