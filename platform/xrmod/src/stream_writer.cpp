// Stream blocks, record fields and the run-length code of band rows.
#include "stream_writer.h"

namespace xrmod {

namespace {

constexpr uint32_t kMaxLiteral = 128;  // control 0..127: 1..128 pixels follow
constexpr uint32_t kMaxRun = 129;      // control 128..255: one pixel, 2..129 times

bool same_pixel(const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

void put_pixel(const uint8_t* pixel, std::vector<uint8_t>& out) { out.insert(out.end(), pixel, pixel + 3); }

}  // namespace

void encode_row(const uint8_t* pixels, uint32_t width, std::vector<uint8_t>& out)
{
    uint32_t x = 0;
    while (x < width) {
        uint32_t run = 1;
        while (x + run < width && run < kMaxRun && same_pixel(pixels + 4 * x, pixels + 4 * (x + run)))
            ++run;
        if (run >= 2) {
            out.push_back(static_cast<uint8_t>(126 + run));
            put_pixel(pixels + 4 * x, out);
            x += run;
            continue;
        }
        // A literal stops where the next two pixels are equal, so that they
        // start a run.
        uint32_t count = 1;
        while (x + count < width && count < kMaxLiteral &&
               !(x + count + 1 < width && same_pixel(pixels + 4 * (x + count), pixels + 4 * (x + count + 1))))
            ++count;
        out.push_back(static_cast<uint8_t>(count - 1));
        for (uint32_t i = 0; i < count; ++i)
            put_pixel(pixels + 4 * (x + i), out);
        x += count;
    }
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
