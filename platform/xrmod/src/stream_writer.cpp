// Stream blocks, record fields and the run-length code of band rows.
#include "stream_writer.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xrmod {

namespace {

constexpr uint32_t kMaxLiteral = 128;  // control 0..127: 1..128 pixels follow
constexpr uint32_t kMaxRun = 129;      // control 128..255: one pixel, 2..129 times

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "colour bytes are read as words");

inline uint32_t pixel_at(const uint8_t* pixels, uint32_t x)
{
    uint32_t value;
    std::memcpy(&value, pixels + 4 * size_t(x), 4);
    return value;
}

inline bool differs(const uint8_t* pixels, uint32_t x)
{
    return (pixel_at(pixels, x) ^ pixel_at(pixels, x - 1)) & 0xFFFFFFu;
}

// Bits begin to end - 1 of the change marks, one pixel at a time.
uint64_t changes_between(const uint8_t* pixels, uint32_t begin, uint32_t end)
{
    uint64_t bits = 0;
    for (uint32_t x = std::max(begin, 1u); x < end; ++x)
        bits |= uint64_t(differs(pixels, x)) << (x - begin);
    return bits;
}

#if defined(__SSE2__)
// The 64 bits from pixel `begin` on (begin >= 64), four pixels a step.
uint64_t changes_of_word(const uint8_t* pixels, uint32_t begin)
{
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i zero = _mm_setzero_si128();
    uint64_t bits = 0;
    for (uint32_t group = 0; group < 16; ++group) {
        const uint8_t* at = pixels + 4 * (size_t(begin) + 4 * group);
        const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - 4));
        const __m128i same = _mm_cmpeq_epi32(_mm_and_si128(_mm_xor_si128(now, before), colour), zero);
        const unsigned equal = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(same)));
        bits |= uint64_t(~equal & 0xFu) << (4 * group);
    }
    return bits;
}
#endif

// Bit x of `words` is set where pixel x's colour differs from pixel
// x - 1's; bit 0 and bit `width` are set, so that every run ends at a set
// bit. (width + 64) / 64 words.
void mark_changes(const uint8_t* pixels, uint32_t width, uint64_t* words)
{
    const uint32_t count = (width + 64) / 64;
    for (uint32_t word = 0; word < count; ++word) {
        const uint32_t begin = word * 64;
#if defined(__SSE2__)
        if (word > 0 && begin + 64 <= width) {
            words[word] = changes_of_word(pixels, begin);
            continue;
        }
#endif
        words[word] = changes_between(pixels, begin, std::min(width, begin + 64));
    }
    words[0] |= 1;
    words[width / 64] |= uint64_t(1) << (width % 64);
}

// The first set bit at or after `from`; there is one at `width`.
inline uint32_t next_set(const uint64_t* words, uint32_t from)
{
    size_t word = from / 64;
    uint64_t bits = words[word] & (~uint64_t(0) << (from % 64));
    while (!bits)
        bits = words[++word];
    return static_cast<uint32_t>(word * 64 + unsigned(__builtin_ctzll(bits)));
}

// The first clear bit in [from, limit); limit when there is none.
inline uint32_t next_clear(const uint64_t* words, uint32_t from, uint32_t limit)
{
    if (from >= limit)
        return limit;
    size_t word = from / 64;
    const size_t last = (limit - 1) / 64;
    uint64_t bits = ~words[word] & (~uint64_t(0) << (from % 64));
    while (!bits) {
        if (word >= last)
            return limit;
        bits = ~words[++word];
    }
    return std::min(limit, static_cast<uint32_t>(word * 64 + unsigned(__builtin_ctzll(bits))));
}

}  // namespace

// Runs and literals are found from the change marks of the row: a run
// ends at the next mark, and a literal stops where two equal pixels start a
// run (the first unmarked pixel after its second one).
void Row_Encoder::encode(const uint8_t* pixels, uint32_t width, std::vector<uint8_t>& out)
{
    if (width == 0)
        return;
    changes_.resize((size_t(width) + 64) / 64);
    // The longest code: a control byte for every pixel, and one byte more,
    // which a literal's four-byte stores may touch.
    if (code_.size() < size_t(width) * 4 + 1)
        code_.resize(size_t(width) * 4 + 1);
    const uint64_t* changes = changes_.data();
    mark_changes(pixels, width, changes_.data());
    uint8_t* const begin = code_.data();
    uint8_t* o = begin;
    uint32_t x = 0;
    while (x < width) {
        const uint32_t same = next_set(changes, x + 1) - x;
        if (same >= 2) {
            const uint32_t run = std::min(same, kMaxRun);
            const uint32_t code = pixel_at(pixels, x) << 8 | (126 + run);
            std::memcpy(o, &code, 4);
            o += 4;
            x += run;
            continue;
        }
        const uint32_t pair = next_clear(changes, x + 2, width);
        const uint32_t stop = pair < width ? pair - 1 : width;
        const uint32_t count = std::min(kMaxLiteral, stop - x);
        *o++ = static_cast<uint8_t>(count - 1);
        for (uint32_t i = 0; i < count; ++i, o += 3) {
            const uint32_t colour = pixel_at(pixels, x + i);
            std::memcpy(o, &colour, 4);
        }
        x += count;
    }
    out.insert(out.end(), begin, o);
}

void encode_row(const uint8_t* pixels, uint32_t width, std::vector<uint8_t>& out)
{
    Row_Encoder().encode(pixels, width, out);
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
