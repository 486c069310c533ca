// Copy-on-write palette entries.
#include "ht_palette.h"

#include <stdexcept>

// Every entry starts opaque black; the entries sit behind a shared pointer so copies of a palette
// share them until one writes.
HT_Palette::HT_Palette() : m_entries(std::make_shared<Entries>())
{
    for (HT_RGBA& e : m_entries->e)
        e = HT_RGBA{0, 0, 0, 255};
}

const HT_RGBA& HT_Palette::entry(int index) const
{
    if (index < 0 || index >= size)
        throw std::out_of_range("palette index");
    return m_entries->e[index];
}

void HT_Palette::set_entry(int index, const HT_RGBA& color)
{
    if (index < 0 || index >= size)
        throw std::out_of_range("palette index");
    // Copy-on-write: while another palette holds the same entries they are cloned first, so that
    // palette keeps its colours.
    if (m_entries.use_count() > 1)
        m_entries = std::make_shared<Entries>(*m_entries);
    m_entries->e[index] = color;
}

bool HT_Palette::install(const HT_Color_Cube& cube)
{
    const int first = cube.first_index();
    // The cube's entries must fit in [0, size): first 10 with 27 entries needs a size of at least
    // 37.
    if (first < 0 || cube.entry_count() <= 0 || first + cube.entry_count() > size)
        return false;
    const int n[3] = {cube.red_levels(), cube.green_levels(), cube.blue_levels()};
    auto level = [](int k, int levels) {
        // Spreads level k of n evenly over 0 to 255, rounded to nearest: with 3 levels, k = 1
        // gives (510 + 2) / 4 = 128 and k = 2 gives 255.
        return static_cast<std::uint8_t>((k * 255 * 2 + (levels - 1)) / (2 * (levels - 1)));
    };
    int index = first;
    // Blue varies fastest, so entry first + (r * green_levels + g) * blue_levels + b holds that
    // combination.
    for (int r = 0; r < n[0]; ++r)
        for (int g = 0; g < n[1]; ++g)
            for (int b = 0; b < n[2]; ++b)
                set_entry(index++, HT_RGBA{level(r, n[0]), level(g, n[1]), level(b, n[2]), 255});
    return true;
}

HT_Color_Cube::HT_Color_Cube(int red_levels, int green_levels, int blue_levels, float gamma, int first_index)
    : m_levels{2, 2, 2}, m_gamma(gamma), m_first(first_index)
{
    set_levels(red_levels, green_levels, blue_levels);
}

bool HT_Color_Cube::set_levels(int red, int green, int blue)
{
    // Rejects fewer than 2 levels in a channel or more combinations than palette entries; on
    // failure the old levels stay, which in the constructor are 2, 2, 2.
    if (red < 2 || green < 2 || blue < 2 || red * green * blue > HT_Palette::size)
        return false;
    m_levels[0] = red;
    m_levels[1] = green;
    m_levels[2] = blue;
    return true;
}
