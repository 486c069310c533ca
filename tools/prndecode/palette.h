// The colours of a page while they are few enough for a PNG palette: the
// decoder gathers them, the PNG writer turns pixels into their indices.
#ifndef VELKO_PRNDECODE_PALETTE_H
#define VELKO_PRNDECODE_PALETTE_H

#include <cstdint>
#include <vector>

namespace prndecode {

// Colours as 0xRRGGBB; a pixel's three bytes as one such value.
inline uint32_t colour_of(const uint8_t* rgb) { return uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2]; }

// Up to 256 colours in the order they came, found by an open hash four
// times their number, so a look-up takes a probe or two.
class PaletteIndex {
public:
    static constexpr size_t kMaxColours = 256;

    PaletteIndex() { clear(); }
    explicit PaletteIndex(const std::vector<uint32_t>& colours)
    {
        clear();
        for (uint32_t c : colours)
            add(c);
    }

    void clear()
    {
        for (auto& index : index_)
            index = -1;
        colours_.clear();
        overflowed_ = false;
    }

    // The colour's index; -1 when it is not there.
    int find(uint32_t colour) const
    {
        for (uint32_t at = hash(colour);; at = (at + 1) % kSlots) {
            if (index_[at] < 0 || colour_[at] == colour)
                return index_[at];
        }
    }

    // Adds a colour not yet there; past 256 the set is given up for good.
    void add(uint32_t colour)
    {
        if (overflowed_ || find(colour) >= 0)
            return;
        if (colours_.size() == kMaxColours) {
            overflowed_ = true;
            return;
        }
        uint32_t at = hash(colour);
        while (index_[at] >= 0)
            at = (at + 1) % kSlots;
        colour_[at] = colour;
        index_[at] = static_cast<int16_t>(colours_.size());
        colours_.push_back(colour);
    }

    bool overflowed() const { return overflowed_; }
    const std::vector<uint32_t>& colours() const { return colours_; }

private:
    static constexpr uint32_t kSlots = 1024;
    static uint32_t hash(uint32_t colour) { return (colour * 0x9E3779B1u) >> 22; }

    uint32_t colour_[kSlots];
    int16_t index_[kSlots];  // -1: a free slot
    std::vector<uint32_t> colours_;
    bool overflowed_ = false;
};

}  // namespace prndecode

#endif
