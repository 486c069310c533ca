// Colour rules the device applies in more than one place.
#pragma once

#include <cstdint>

// 30 % of red, 59 % of green and 11 % of blue (each 0 to 255), times 100:
// at most 25500, so it fits 16 bits. Only pure black sums to 0 and only
// pure white to 25500.
constexpr std::uint16_t grey_weighted_sum(unsigned red, unsigned green, unsigned blue)
{
    return static_cast<std::uint16_t>(30 * red + 59 * green + 11 * blue);
}

// The grey level of a colour: its weighted sum / 100, rounded down. A grey
// keeps its own level, and no level exceeds the largest part.
constexpr unsigned grey_level(unsigned red, unsigned green, unsigned blue)
{
    return grey_weighted_sum(red, green, blue) / 100u;
}

// grey_level from its sum without a division, for loops over whole rows.
// sum * 41944 / 2^22 is sum / 100 plus sum * 96 / (100 * 2^22); for every
// sum under 2^22 / 96 = 43690 the extra stays below 1/100, the least gap
// between sum / 100 and the next whole number, so rounding down gives the
// same level. Written as the high half of a 16-bit multiply and a shift so
// that vectorised loops use 16-bit lanes.
constexpr std::uint16_t grey_level_of_sum(std::uint16_t sum)
{
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(std::uint32_t(sum) * 41944u >> 16) >> 6);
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

// The grey output of a page colour: grey_level of the colour after
// black_white_exchanged. Pure black and pure white are greys, which keep
// their level, so the exchange only flips their level; they are found by
// their sums, which no other colour has.
constexpr std::uint16_t exchanged_grey_level(unsigned red, unsigned green, unsigned blue)
{
    const std::uint16_t sum = grey_weighted_sum(red, green, blue);
    const std::uint16_t flip = sum == 0 || sum == grey_weighted_sum(0xFF, 0xFF, 0xFF) ? 0xFF : 0;
    return static_cast<std::uint16_t>(grey_level_of_sum(sum) ^ flip);
}
