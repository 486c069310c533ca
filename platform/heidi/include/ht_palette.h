// The host's 256-entry palette. Copies share their entries until one of
// them changes an entry.
#pragma once

#include "ht_object.h"
#include <cstdint>
#include <memory>

struct HT_RGBA {
    std::uint8_t r, g, b, a;
    bool operator==(const HT_RGBA& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

class HT_Palette : public HT_Object {
public:
    static constexpr int size = 256;

    HT_Palette();

    const HT_RGBA& entry(int index) const;
    // Makes the entries private to this palette first.
    void set_entry(int index, const HT_RGBA& color);
    bool shares_entries_with(const HT_Palette& other) const { return m_entries == other.m_entries; }
    // Writes the cube's entries (alpha 255); false, and nothing written,
    // when they do not fit from its first index on.
    bool install(const class HT_Color_Cube& cube);

private:
    struct Entries {
        HT_RGBA e[size];
    };
    std::shared_ptr<Entries> m_entries;
};

// A colour cube: levels of red, green and blue laid into the palette from
// a first index on, red slowest, blue fastest; level k of n is k * 255 /
// (n - 1), rounded.
class HT_Color_Cube : public HT_Object {
public:
    HT_Color_Cube(int red_levels, int green_levels, int blue_levels, float gamma, int first_index);

    // False (and no change) when a level is below 2 or the cube would not
    // fit 256 entries.
    bool set_levels(int red, int green, int blue);
    void set_first_index(int index) { m_first = index; }

    int red_levels() const { return m_levels[0]; }
    int green_levels() const { return m_levels[1]; }
    int blue_levels() const { return m_levels[2]; }
    int first_index() const { return m_first; }
    float gamma() const { return m_gamma; }
    int entry_count() const { return m_levels[0] * m_levels[1] * m_levels[2]; }

private:
    int m_levels[3];
    float m_gamma;
    int m_first;
};
