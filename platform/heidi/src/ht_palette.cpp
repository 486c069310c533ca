// Copy-on-write palette entries.
#include "ht_palette.h"

#include <stdexcept>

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
    if (m_entries.use_count() > 1)
        m_entries = std::make_shared<Entries>(*m_entries);
    m_entries->e[index] = color;
}
