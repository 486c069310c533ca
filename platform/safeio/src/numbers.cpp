// Whole numbers from outside: one parser for every setting, option and
// file, so that "010" means ten everywhere and a number out of range is
// named as such instead of wrapping or saturating; and text from outside
// as messages show it.
#include "safeio.h"

#include <cstdio>

namespace safeio {

Number parse_integer(const std::string& text, long long min, long long max, long long& value, bool hex)
{
    std::size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    unsigned base = 10;
    if (hex && text.size() - i > 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == text.size())
        return Number::not_a_number;
    // The magnitude is gathered unsigned, so that the most negative number
    // fits; anything past what long long holds is out of range, not
    // garbage.
    const unsigned long long limit = negative ? 0ULL - static_cast<unsigned long long>(min < 0 ? min : 0)
                                              : static_cast<unsigned long long>(max > 0 ? max : 0);
    unsigned long long magnitude = 0;
    bool over = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return Number::not_a_number;
        if (digit > limit || magnitude > (limit - digit) / base)
            over = true;  // the rest is still read: "99x" is not a number
        else
            magnitude = magnitude * base + digit;
    }
    if (over)
        return Number::out_of_range;
    const long long v = negative ? static_cast<long long>(0ULL - magnitude) : static_cast<long long>(magnitude);
    if (v < min || v > max)
        return Number::out_of_range;
    value = v;
    return Number::ok;
}

std::string number_problem(Number result, long long min, long long max)
{
    switch (result) {
    case Number::ok:
        return std::string();
    case Number::not_a_number:
        return "is not a whole number";
    case Number::out_of_range:
        break;
    }
    return "is outside " + std::to_string(min) + " to " + std::to_string(max);
}

std::string shown_controls(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace safeio
