// Colour rules the device applies in more than one place.
#pragma once

// The grey level of a colour: 30 % of red, 59 % of green and 11 % of blue,
// rounded down. A grey keeps its own level, and no level exceeds the
// largest part.
constexpr unsigned grey_level(unsigned red, unsigned green, unsigned blue)
{
    return (30 * red + 59 * green + 11 * blue) / 100;
}
