// Reading drawings and PNM images, every read bounded by what the file holds.
#include "plot_drawing.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

constexpr int kMaxImageSide = 65536;
constexpr int kMaxPolygonPoints = 256;
constexpr std::size_t kMaxQuoted = 32;  // bytes of a bad word shown in a message

struct Keyword {
    const char* name;
    Primitive::Kind kind;
    int min_numbers;  // numbers before any file name
    int max_numbers;
    char image_kind;  // PNM kind of the file that follows, 0 for none
};

// clang-format off
static const Keyword kKeywords[] = {
    {"color", Primitive::color, 3, 3, 0},
    {"line", Primitive::line, 5, 5, 0},
    {"polygon", Primitive::polygon, 6, 2 * kMaxPolygonPoints, 0},
    {"rect", Primitive::rect, 4, 4, 0},
    {"image8", Primitive::image8, 2, 2, '5'},
    {"image32", Primitive::image32, 2, 2, '6'},
    {"image1", Primitive::image1, 2, 2, '4'},
    {"shared", Primitive::shared, 2, 2, '6'},
};
// clang-format on

// One header number of a PNM file, after blanks and comments.
bool pnm_number(const std::vector<std::uint8_t>& bytes, std::size_t& at, long& value)
{
    while (at < bytes.size()) {
        if (bytes[at] == '#') {
            while (at < bytes.size() && bytes[at] != '\n')
                ++at;
        } else if (std::isspace(bytes[at])) {
            ++at;
        } else {
            break;
        }
    }
    std::size_t start = at;
    value = 0;
    while (at < bytes.size() && std::isdigit(bytes[at]) && at - start < 9)
        value = value * 10 + (bytes[at++] - '0');
    return at > start && at < bytes.size() && std::isspace(bytes[at]);
}

// Where a line stops being text: the first control byte other than blanks,
// or the first byte that is not part of UTF-8; npos for a text line.
std::size_t not_text_at(const std::string& line)
{
    for (std::size_t i = 0; i < line.size();) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t' && c != '\r' && c != '\f' && c != '\v') || c == 0x7F)
                return i;
            ++i;
            continue;
        }
        // The lead byte gives the length; overlong forms and surrogates
        // are refused by the range of the second byte.
        std::size_t n = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            lo = c == 0xE0 ? 0xA0 : 0x80;
            hi = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            lo = c == 0xF0 ? 0x90 : 0x80;
            hi = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return i;
        }
        if (line.size() - i <= n)
            return i;
        for (std::size_t k = 1; k <= n; ++k) {
            const unsigned char b = static_cast<unsigned char>(line[i + k]);
            if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF))
                return i;
        }
        i += n + 1;
    }
    return std::string::npos;
}

// A word of a text line for a message, cut short at a character boundary.
std::string shown_word(const std::string& word)
{
    if (word.size() <= kMaxQuoted)
        return "\"" + word + "\"";
    std::size_t end = kMaxQuoted;
    while (end > 0 && (static_cast<unsigned char>(word[end]) & 0xC0) == 0x80)
        --end;
    return "\"" + word.substr(0, end) + "...\"";
}

std::string hex_byte(unsigned char c)
{
    static const char kDigits[] = "0123456789abcdef";
    return std::string("0x") + kDigits[c >> 4] + kDigits[c & 15];
}

}

bool read_pnm(const std::string& path, char kind, PnmImage& image, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::vector<std::uint8_t> bytes;
    // A folder opens but throws on reading.
    try {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        error = "cannot read " + path;
        return false;
    }
    if (bytes.size() < 3 || bytes[0] != 'P' || bytes[1] != static_cast<std::uint8_t>(kind)) {
        error = path + " is not a P" + std::string(1, kind) + " image";
        return false;
    }
    std::size_t at = 2;
    long width = 0, height = 0, maxval = 1;
    if (!pnm_number(bytes, at, width) || !pnm_number(bytes, at, height) ||
        (kind != '4' && !pnm_number(bytes, at, maxval))) {
        error = path + ": bad header";
        return false;
    }
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide ||
        maxval != (kind == '4' ? 1 : 255)) {
        error = path + ": unsupported size or depth";
        return false;
    }
    ++at;  // the single blank before the pixels
    image.kind = kind;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    const std::size_t need = image.row_bytes() * std::size_t(height);
    if (bytes.size() < at || bytes.size() - at < need) {
        error = path + ": pixels cut short";
        return false;
    }
    image.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at + need));
    return true;
}

bool read_drawing(const std::string& path, std::vector<Primitive>& drawing, std::string& error)
{
    // A folder opens, and reads as an empty drawing.
    std::error_code ignored;
    std::ifstream in(path);
    if (!in || std::filesystem::is_directory(path, ignored)) {
        error = "cannot read " + path;
        return false;
    }
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        const std::string where = "line " + std::to_string(number) + ": ";
        const std::size_t bad = not_text_at(text);
        if (bad != std::string::npos) {
            error = where + "not text (byte " + hex_byte(static_cast<unsigned char>(text[bad])) + " at column " +
                    std::to_string(bad + 1) + ")";
            return false;
        }
        std::istringstream line(text.substr(0, text.find('#')));
        std::string word;
        if (!(line >> word))
            continue;
        const Keyword* keyword = nullptr;
        for (const Keyword& k : kKeywords)
            if (word == k.name)
                keyword = &k;
        if (!keyword) {
            error = where + "unknown primitive " + shown_word(word);
            return false;
        }
        Primitive p{keyword->kind, {}, {}};
        std::string token;
        while (int(p.numbers.size()) < keyword->max_numbers && line >> token) {
            char* end = nullptr;
            long v = std::strtol(token.c_str(), &end, 10);
            if (*end || v < -1000000000L || v > 1000000000L) {
                error = where + "bad number " + shown_word(token);
                return false;
            }
            p.numbers.push_back(static_cast<std::int32_t>(v));
        }
        if (keyword->kind == Primitive::polygon) {
            if (p.numbers.size() % 2) {
                error = where + "polygon needs an x and a y for every point";
                return false;
            }
            if (int(p.numbers.size()) == keyword->max_numbers && line >> token) {
                error = where + "a polygon has at most " + std::to_string(kMaxPolygonPoints) + " points";
                return false;
            }
        }
        if (int(p.numbers.size()) < keyword->min_numbers) {
            error = where + word + " needs more numbers";
            return false;
        }
        if (keyword->kind == Primitive::color)
            for (std::int32_t v : p.numbers)
                if (v < 0 || v > 255) {
                    error = where + "colour bytes are 0 to 255";
                    return false;
                }
        if (keyword->image_kind) {
            std::string file;
            if (!(line >> file)) {
                error = where + word + " needs an image file";
                return false;
            }
            std::string reason;
            if (!read_pnm(file[0] == '/' ? file : folder + file, keyword->image_kind, p.image, reason)) {
                error = where + reason;
                return false;
            }
        }
        if (line >> token) {
            error = where + "unexpected " + shown_word(token);
            return false;
        }
        drawing.push_back(std::move(p));
    }
    // A read that fails part way is not a shorter drawing.
    if (in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}
