// Reading drawings and PNM images, every read bounded by what the file holds
// and by what a valid input can hold, every size from a header taken in 64
// bits and checked against the bytes read.
#include "plot_drawing.h"

#include <safeio.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cerrno>
#include <cstring>
#include <map>
#include <sstream>
#include <tuple>

#include <sys/stat.h>

namespace {

constexpr int kMaxImageSide = 65536;
constexpr long kMaxNumber = 1000000000;  // coordinates, widths: within +-10^9
constexpr std::size_t kMaxQuoted = 32;   // bytes of a bad word shown in a message
// The bound of a line, and so of a polygon (a point takes 4 bytes or more):
// reading an unbounded line would hold an unbounded file in memory.
constexpr std::size_t kMaxLineBytes = 65536;
// Comments of a PNM header beyond this are no image of ours.
constexpr std::size_t kMaxPnmHeader = 4096;
constexpr std::size_t kReadChunk = 65536;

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
    {"polygon", Primitive::polygon, 6, INT_MAX, 0},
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

bool read_open_pnm(safeio::Input_File& in, const std::string& path, char kind, std::uint64_t held, std::uint64_t bound,
                   PnmImage& image, std::string& error);

// The images of one drawing, by file identity: a file placed by many lines,
// under one name or several, is read once and its pixels held once.
class Drawing_Images {
public:
    explicit Drawing_Images(std::uint64_t max_bytes) : m_max_bytes(max_bytes) {}

    bool read(const std::string& path, char kind, PnmImage& image, std::string& error)
    {
        safeio::Input_File in;
        if (!in.open(path, safeio::Kind::file, error)) {
            error = "cannot read " + error;
            return false;
        }
        // In 64 bits: a 32-bit stat fails on a file beyond 2 GiB.
        struct stat64 st;
        if (fstat64(in.fd(), &st) != 0) {
            error = "cannot read " + path + ": " + std::strerror(errno);
            return false;
        }
        const Key key{st.st_dev, st.st_ino, kind};
        const auto known = m_images.find(key);
        if (known != m_images.end()) {
            image = known->second;
            image.file = path;
            return true;
        }
        if (!read_open_pnm(in, path, kind, m_held, m_max_bytes, image, error))
            return false;
        m_held += image.data().size();
        m_images.emplace(key, image);
        return true;
    }

private:
    using Key = std::tuple<dev_t, ino_t, char>;
    const std::uint64_t m_max_bytes;
    std::uint64_t m_held = 0;
    std::map<Key, PnmImage> m_images;
};

// One line of a drawing (its number from 1) appended to the drawing;
// `crossings` counts the crossings of its polygons so far.
bool read_line(std::string& text, long long number, const std::string& folder, Drawing_Images& images,
               std::uint64_t& crossings, std::vector<Primitive>& drawing, std::string& error)
{
    const std::string where = "line " + std::to_string(number) + ": ";
    // Editors may start a UTF-8 file with a byte-order mark.
    if (number == 1 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    const std::size_t bad = not_text_at(text);
    if (bad != std::string::npos) {
        error = where + "not text (byte " + hex_byte(static_cast<unsigned char>(text[bad])) + " at column " +
                std::to_string(bad + 1) + ")";
        return false;
    }
    std::istringstream line(text.substr(0, text.find('#')));
    std::string word;
    if (!(line >> word))
        return true;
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
        long long v = 0;
        const safeio::Number read = safeio::parse_integer(token, -kMaxNumber, kMaxNumber, v);
        if (read == safeio::Number::not_a_number) {
            error = where + "bad number " + shown_word(token);
            return false;
        }
        if (read == safeio::Number::out_of_range) {
            error = where + "bad number " + shown_word(token) + ": outside -" + std::to_string(kMaxNumber) + " to " +
                    std::to_string(kMaxNumber);
            return false;
        }
        p.numbers.push_back(static_cast<std::int32_t>(v));
    }
    if (keyword->kind == Primitive::polygon) {
        if (p.numbers.size() % 2) {
            error = where + "polygon needs an x and a y for every point";
            return false;
        }
        const std::uint64_t crossed = side_crossings(p.numbers, kMaxPolygonCrossings);
        if (crossed > kMaxPolygonCrossings) {
            error = where + "the polygon's sides cross more than " + std::to_string(kMaxPolygonCrossings) + " times";
            return false;
        }
        crossings += crossed;
        if (crossings > kMaxDrawingCrossings) {
            error = where + "the drawing's polygons cross themselves more than " +
                    std::to_string(kMaxDrawingCrossings) + " times in all";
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
        // A name with a space would be read as two words: say so before
        // looking for a file under the first.
        if (line >> token) {
            error = where + word + " takes " + std::to_string(keyword->min_numbers) +
                    " numbers and one file name, not " + shown_word(token) + " after them (file names hold no spaces)";
            return false;
        }
        std::string reason;
        if (!images.read(file[0] == '/' ? file : folder + file, keyword->image_kind, p.image, reason)) {
            error = where + reason;
            return false;
        }
    }
    if (line >> token) {
        error = where + "unexpected " + shown_word(token);
        return false;
    }
    drawing.push_back(std::move(p));
    return true;
}

}  // namespace

std::string describe(const PnmImage& image)
{
    return "the image " + image.file + " (" + std::to_string(image.width) + " x " + std::to_string(image.height) +
           " pixels)";
}

bool read_pnm(const std::string& path, char kind, PnmImage& image, std::string& error)
{
    // Only a regular file: a device or a pipe may never end.
    safeio::Input_File in;
    if (!in.open(path, safeio::Kind::file, error)) {
        error = "cannot read " + error;
        return false;
    }
    return read_open_pnm(in, path, kind, 0, UINT64_MAX, image, error);
}

namespace {

// The image of an open file, its pixels within `bound` bytes with the
// `held` bytes of the images read before.
bool read_open_pnm(safeio::Input_File& in, const std::string& path, char kind, std::uint64_t held, std::uint64_t bound,
                   PnmImage& image, std::string& error)
{
    // The header first: what it promises is checked against the file's size
    // before any memory is taken for the pixels.
    const std::uint64_t size = static_cast<std::uint64_t>(in.size());
    std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(size, kMaxPnmHeader)));
    const long long got = in.read(head.data(), head.size());
    if (got < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    head.resize(static_cast<std::size_t>(got));
    if (head.size() < 3 || head[0] != 'P' || head[1] != static_cast<std::uint8_t>(kind)) {
        error = path + " is not a P" + std::string(1, kind) + " image";
        return false;
    }
    std::size_t at = 2;
    long width = 0, height = 0, maxval = 1;
    if (!pnm_number(head, at, width) || !pnm_number(head, at, height) ||
        (kind != '4' && !pnm_number(head, at, maxval))) {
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
    image.file = path;
    image.pixels.reset();
    const std::uint64_t need = image.pixel_bytes();
    if (size < at || size - at < need) {
        error = path + ": pixels cut short";
        return false;
    }
    if (held > bound || need > bound - held) {
        error =
            describe(image) + ": the images of a drawing hold at most " + std::to_string(bound) + " bytes of pixels";
        return false;
    }
    // 65536 x 65536 colour pixels are 12 GiB: more than a 32-bit process
    // can address, and possibly more than this machine gives.
    std::shared_ptr<std::vector<std::uint8_t>> pixels;
    try {
        pixels = std::make_shared<std::vector<std::uint8_t>>();
        if (need > pixels->max_size())
            throw std::bad_alloc();
        pixels->resize(static_cast<std::size_t>(need));
    } catch (const std::bad_alloc&) {
        error = NotEnoughMemory(describe(image)).what();
        return false;
    }
    std::vector<std::uint8_t>& data = *pixels;
    const std::size_t from_head = std::min<std::size_t>(head.size() - std::min(at, head.size()), data.size());
    std::copy_n(head.begin() + static_cast<std::ptrdiff_t>(at), from_head, data.begin());
    const std::size_t rest = data.size() - from_head;
    // The file may have shrunk since its size was taken.
    if (in.read(data.data() + from_head, rest) != static_cast<long long>(rest)) {
        error = path + ": pixels cut short";
        return false;
    }
    image.pixels = std::move(pixels);
    return true;
}

// The lines of an open drawing; false with "line N: reason".
bool read_lines(safeio::Input_File& in, const std::string& path, std::uint64_t max_image_bytes,
                std::vector<Primitive>& drawing, std::string& error)
{
    Drawing_Images images(max_image_bytes);
    std::uint64_t crossings = 0;
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    long long number = 1;  // a file of blank lines may hold more than an int counts
    try {
        std::vector<char> chunk(kReadChunk);
        std::string text;
        for (;;) {
            const long long got = in.read(chunk.data(), chunk.size());
            // A read that fails part way is not a shorter drawing.
            if (got < 0) {
                error = "line " + std::to_string(number) + ": the file cannot be read on: " + std::strerror(errno);
                return false;
            }
            const char* p = chunk.data();
            const char* const end = p + got;
            while (p < end) {
                const char* stop = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
                const char* const until = stop ? stop : end;
                if (text.size() + static_cast<std::size_t>(until - p) > kMaxLineBytes) {
                    error =
                        "line " + std::to_string(number) + ": longer than " + std::to_string(kMaxLineBytes) + " bytes";
                    return false;
                }
                text.append(p, until);
                p = until;
                if (stop) {
                    if (!read_line(text, number, folder, images, crossings, drawing, error))
                        return false;
                    text.clear();
                    ++number;
                    ++p;
                }
            }
            if (got < static_cast<long long>(chunk.size()))
                break;
        }
        // The last line may have no line break.
        if (!text.empty() && !read_line(text, number, folder, images, crossings, drawing, error))
            return false;
    } catch (const std::bad_alloc&) {
        const std::size_t held = drawing.size();
        drawing = std::vector<Primitive>();
        error = "line " + std::to_string(number) + ": not enough memory for the drawing (" + std::to_string(held) +
                " primitives held)";
        return false;
    }
    return true;
}

}  // namespace

std::vector<OutlinePoint> outline_points(const std::vector<std::int32_t>& numbers)
{
    std::vector<OutlinePoint> points;
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) {
        const OutlinePoint p{numbers[i], numbers[i + 1]};
        if (points.empty() || p.x != points.back().x || p.y != points.back().y)
            points.push_back(p);
    }
    while (points.size() > 1 && points.back().x == points.front().x && points.back().y == points.front().y)
        points.pop_back();
    return points;
}

std::uint64_t side_crossings(const std::vector<std::int32_t>& numbers, std::uint64_t limit)
{
    using Point = OutlinePoint;
    const std::vector<Point> points = outline_points(numbers);
    const std::size_t n = points.size();
    if (n < 4)
        return 0;
    struct Side {
        Point a, b;
        std::int64_t top, bottom, left, right;
        std::size_t index;
    };
    std::vector<Side> sides(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Point a = points[i], b = points[(i + 1) % n];
        sides[i] = {a, b, std::min(a.y, b.y), std::max(a.y, b.y), std::min(a.x, b.x), std::max(a.x, b.x), i};
    }
    // Sides in order of their top: those a side crosses start before its
    // bottom. Coordinates lie within +-10^9, so every product is exact.
    // Sides that only touch or lie along each other make no new point.
    std::sort(sides.begin(), sides.end(), [](const Side& s, const Side& t) { return s.top < t.top; });
    const auto turn = [](const Point& a, const Point& b, const Point& c) {
        const std::int64_t cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        return (cross > 0) - (cross < 0);
    };
    std::uint64_t count = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const Side& s = sides[k];
        for (std::size_t l = k + 1; l < n && sides[l].top <= s.bottom; ++l) {
            const Side& t = sides[l];
            const std::size_t apart = s.index > t.index ? s.index - t.index : t.index - s.index;
            if (apart == 1 || apart == n - 1 || t.right < s.left || t.left > s.right)
                continue;
            if (turn(s.a, s.b, t.a) * turn(s.a, s.b, t.b) < 0 && turn(t.a, t.b, s.a) * turn(t.a, t.b, s.b) < 0 &&
                ++count > limit)
                return count;
        }
    }
    return count;
}

bool read_drawing(const std::string& path, std::vector<Primitive>& drawing, std::string& error,
                  std::uint64_t max_image_bytes)
{
    safeio::Input_File in;
    if (!in.open(path, safeio::Kind::file, error)) {
        error = "cannot read " + error;
        return false;
    }
    if (read_lines(in, path, max_image_bytes, drawing, error))
        return true;
    error = path + ": " + error;
    return false;
}
