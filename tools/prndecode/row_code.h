// The run-length code of one band row, walked once for every kind of
// output: RGB pixels for the decoder, palette indices for the PNG writer.
#ifndef VELKO_PRNDECODE_ROW_CODE_H
#define VELKO_PRNDECODE_ROW_CODE_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace prndecode {

// A control byte of 128 or more is a run of (control - 126) pixels of the
// one colour that follows; below 128, (control + 1) pixels follow as they
// are. `out.run(pixel, count)` and `out.copy(pixels, count)` take them in
// order and return false to stop. False when the row does not make exactly
// `width` pixels before data[end] or `out` stopped; `offset` then stays.
template <class Out>
bool walk_row(const uint8_t* data, size_t end, size_t& offset, uint32_t width, Out& out)
{
    size_t at = offset;
    uint32_t x = 0;
    while (x < width) {
        if (at >= end)
            return false;
        const uint8_t control = data[at++];
        const bool run = control >= 128;
        const uint32_t count = run ? control - 126u : control + 1u;
        const size_t need = run ? 3 : 3 * size_t{count};
        if (count > width - x || end - at < need)
            return false;
        if (!(run ? out.run(data + at, count) : out.copy(data + at, count)))
            return false;
        at += need;
        x += count;
    }
    offset = at;
    return true;
}

// Pixels as they are, three bytes each.
struct RgbOut {
    uint8_t* out;
    bool run(const uint8_t* pixel, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i, out += 3)
            std::memcpy(out, pixel, 3);
        return true;
    }
    bool copy(const uint8_t* pixels, uint32_t count)
    {
        std::memcpy(out, pixels, 3 * size_t{count});
        out += 3 * size_t{count};
        return true;
    }
};

}  // namespace prndecode

#endif
