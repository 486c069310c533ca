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

private:
    struct Entries {
        HT_RGBA e[size];
    };
    std::shared_ptr<Entries> m_entries;
};
