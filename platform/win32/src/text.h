// UTF-8 decoding and encoding shared by the code-page conversions, the path
// mapping and the resource-script parser. Wide text is UTF-32 here.
#ifndef VELKO_WIN32_TEXT_H
#define VELKO_WIN32_TEXT_H

#include <cstddef>
#include <string>

namespace win32::detail {

struct Utf8Step {
    char32_t code_point;  // U+FFFD when the sequence is invalid
    std::size_t length;   // bytes consumed: an invalid sequence's longest valid start, at least 1
    bool valid;
};

// Decodes the sequence starting at p; requires p < end and never reads at or past end.
Utf8Step utf8_step(const unsigned char* p, const unsigned char* end);

// True for code points UTF-8 can carry (no surrogates, at most U+10FFFF).
bool is_scalar_value(char32_t code_point);

// Appends a scalar value as UTF-8.
void append_utf8(std::string& out, char32_t code_point);

// Strict conversions: false on any invalid sequence or value.
bool utf8_to_wide(const char* begin, const char* end, std::wstring& out);
bool wide_to_utf8(const std::wstring& text, std::string& out);

}  // namespace win32::detail

#endif
