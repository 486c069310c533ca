// UTF-8 codec: well-formed sequences as Unicode defines them (no overlongs,
// no surrogates, nothing past U+10FFFF); an invalid sequence is replaced
// by U+FFFD per maximal valid prefix, so a stray byte never swallows the next.
#include "text.h"

namespace win32::detail {

Utf8Step utf8_step(const unsigned char* p, const unsigned char* end)
{
    const unsigned char lead = p[0];
    // ASCII is one byte and always valid.
    if (lead < 0x80)
        return {lead, 1, true};

    std::size_t trail = 0;
    char32_t code_point = 0;
    // Allowed range of the second byte; it is narrower after some leads.
    unsigned char low = 0x80, high = 0xBF;
    // 0xC0 and 0xC1 fall to the invalid branch, since they could only start overlong two-byte
    // forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2;
        code_point = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;  // overlong
        if (lead == 0xED)
            high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3;
        code_point = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;  // overlong
        if (lead == 0xF4)
            high = 0x8F;  // past U+10FFFF
    } else {
        // A trail byte (0x80 to 0xBF), or a lead of 0xF5 and up, is invalid on its own and costs
        // one byte.
        return {0xFFFD, 1, false};
    }
    for (std::size_t i = 1; i <= trail; ++i) {
        // The failing byte is not consumed: for E2 82 41 the step returns length 2, and 0x41 then
        // decodes as 'A'. A sequence cut short by end likewise returns the count of bytes it had.
        if (p + i >= end || p[i] < low || p[i] > high)
            return {0xFFFD, i, false};
        // Only the second byte has the narrowed range; later trail bytes take the full 0x80 to
        // 0xBF.
        low = 0x80;
        high = 0xBF;
        // For E2 82 AC the value goes 0x2, then 0x82, then 0x20AC.
        code_point = (code_point << 6) | (p[i] & 0x3F);
    }
    return {code_point, trail + 1, true};
}

bool is_scalar_value(char32_t code_point)
{
    return code_point <= 0x10FFFF && (code_point < 0xD800 || code_point > 0xDFFF);
}

void append_utf8(std::string& out, char32_t c)
{
    // The caller passes a scalar value; for example, U+00E9 takes the two-byte branch and becomes
    // C3 A9.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool utf8_to_wide(const char* begin, const char* end, std::wstring& out)
{
    out.clear();
    auto p = reinterpret_cast<const unsigned char*>(begin);
    const auto stop = reinterpret_cast<const unsigned char*>(end);
    while (p < stop) {
        const Utf8Step step = utf8_step(p, stop);
        // Stops at the first invalid sequence, leaving in out whatever was decoded before it.
        if (!step.valid)
            return false;
        out += static_cast<wchar_t>(step.code_point);
        p += step.length;
    }
    return true;
}

bool wide_to_utf8(const std::wstring& text, std::string& out)
{
    out.clear();
    for (wchar_t c : text) {
        const auto code_point = static_cast<char32_t>(c);
        // A surrogate or a value past U+10FFFF fails the whole conversion, with out holding the
        // text before it.
        if (!is_scalar_value(code_point))
            return false;
        append_utf8(out, code_point);
    }
    return true;
}

}  // namespace win32::detail
