// Colour rules the device applies in more than one place.
#pragma once

#include <cstdint>

// The grey level of a colour: 30 % of red, 59 % of green and 11 % of blue,
// rounded down. A grey keeps its own level, and no level exceeds the
// largest part.
constexpr unsigned grey_level(unsigned red, unsigned green, unsigned blue)
{
    return (30 * red + 59 * green + 11 * blue) / 100;
}

// A pixel's three colour bytes with pure black and pure white exchanged,
// the fourth byte kept. The page image holds white as 0, so a page that
// was never drawn on is white without being filled; the exchange is made
// once on the way into the page and once on the way out.
constexpr std::uint32_t black_white_exchanged(std::uint32_t pixel)
{
    const std::uint32_t rgb = pixel & 0xFFFFFFu;
    return rgb == 0 ? pixel | 0xFFFFFFu : rgb == 0xFFFFFFu ? pixel & 0xFF000000u : pixel;
}
