// The held fills: polytriangles held back and drawn later, those that
// cover their rows many times over a page strip at a time, the last first,
// each pixel only where no later one lies: a page covered many times over
// is then written about once, and in strips that stay in the cache. Every
// pixel takes one value and nothing is read back, so drawing the last
// first and skipping what a later one covers leaves the page as drawing
// them in order would.
#pragma once

#include <ht_renderer.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

// The pixels of a strip's rows that are drawn already: a bit per pixel, and
// per row a bit per word of 64 pixels that is full, so that covered columns
// are passed over 4,096 at a time.
class Strip_Cover {
public:
    // Rows of `width` pixels, none covered. The storage stays for the next
    // strip as wide and no taller; only the words the last strip covered
    // are cleared, as a few thin fills cover little of a wide page.
    void start(int rows, int width)
    {
        if (width != m_width || std::size_t(rows) > m_touched.size()) {
            // The sizes change only once all the storage is had: a start
            // without the memory leaves the cover as it was.
            const int words = (width + 63) / 64, summary_words = (words + 63) / 64;
            std::vector<std::uint64_t> bits(std::size_t(rows) * std::size_t(words), 0);
            std::vector<std::uint64_t> full(std::size_t(rows) * std::size_t(summary_words), 0);
            std::vector<int> full_words(std::size_t(rows), 0);
            std::vector<Touched> touched(static_cast<std::size_t>(rows));
            m_bits.swap(bits);
            m_full.swap(full);
            m_full_words.swap(full_words);
            m_touched.swap(touched);
            m_width = width;
            m_words = words;
            m_summary_words = summary_words;
        }
        for (std::size_t row = 0; row < m_touched.size(); ++row) {
            Touched& touched = m_touched[row];
            if (touched.first > touched.last)
                continue;
            std::uint64_t* bits = row_bits(int(row));
            std::fill(bits + touched.first, bits + touched.last + 1, 0);
            std::uint64_t* summary = row_summary(int(row));
            std::fill(summary + (touched.first >> 6), summary + (touched.last >> 6) + 1, 0);
            m_full_words[row] = 0;
            touched = Touched{};
        }
        m_rows = rows;
        m_full_rows = 0;
    }
    bool full() const { return m_full_rows == m_rows; }
    bool row_full(int row) const { return m_full_words[std::size_t(row)] == m_words; }

    // Whether every pixel of columns first to last of rows first_row to
    // last_row is covered.
    bool covered(int first_row, int last_row, int first, int last) const
    {
        for (int row = first_row; row <= last_row; ++row) {
            if (row_full(row))
                continue;
            const std::uint64_t* bits = row_bits(row);
            const std::uint64_t* summary = row_summary(row);
            for (int word = first >> 6, end = last >> 6; word <= end; ++word) {
                if (summary[word >> 6] >> (word & 63) & 1)
                    continue;
                const std::uint64_t mask = span_mask(word, first, last);
                if ((bits[word] & mask) != mask)
                    return false;
            }
        }
        return true;
    }

    // Covers columns first to last (inside the row) of `row` and hands the
    // runs that were not covered yet to put(first column, count), left to
    // right.
    template <class Put>
    void cover(int row, int first, int last, Put&& put)
    {
        if (row_full(row))
            return;
        std::uint64_t* bits = row_bits(row);
        std::uint64_t* summary = row_summary(row);
        Touched& touched = m_touched[std::size_t(row)];
        touched.first = std::min(touched.first, first >> 6);
        touched.last = std::max(touched.last, last >> 6);
        // The uncovered run being gathered: [from, to).
        int from = 0, to = 0;
        for (int word = first >> 6, end = last >> 6; word <= end;) {
            const std::uint64_t skip = summary[word >> 6] >> (word & 63);
            if (skip & 1) {
                // Past the full words that follow.
                const std::uint64_t open = ~skip;
                word = open ? word + __builtin_ctzll(open) : (word | 63) + 1;
                continue;
            }
            const std::uint64_t mask = span_mask(word, first, last);
            std::uint64_t free = mask & ~bits[word];
            while (free) {
                const int low = __builtin_ctzll(free);
                const std::uint64_t above = ~(free >> low);
                const int length = above ? __builtin_ctzll(above) : 64 - low;
                const int column = word * 64 + low;
                if (column != to) {
                    if (to > from)
                        put(from, to - from);
                    from = column;
                }
                to = column + length;
                free = length + low >= 64 ? 0 : free & (~std::uint64_t(0) << (low + length));
            }
            bits[word] |= mask;
            if (bits[word] == word_mask(word)) {
                summary[word >> 6] |= std::uint64_t(1) << (word & 63);
                if (++m_full_words[std::size_t(row)] == m_words)
                    ++m_full_rows;
            }
            ++word;
        }
        if (to > from)
            put(from, to - from);
    }

private:
    std::uint64_t* row_bits(int row) { return m_bits.data() + std::size_t(row) * std::size_t(m_words); }
    const std::uint64_t* row_bits(int row) const { return m_bits.data() + std::size_t(row) * std::size_t(m_words); }
    std::uint64_t* row_summary(int row) { return m_full.data() + std::size_t(row) * std::size_t(m_summary_words); }
    const std::uint64_t* row_summary(int row) const
    {
        return m_full.data() + std::size_t(row) * std::size_t(m_summary_words);
    }
    // The bits of a word that are pixels of the row.
    std::uint64_t word_mask(int word) const
    {
        const int pixels = std::min(64, m_width - word * 64);
        return pixels == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << pixels) - 1;
    }
    // The bits of columns first to last in a word.
    static std::uint64_t span_mask(int word, int first, int last)
    {
        const int low = std::max(first - word * 64, 0), high = std::min(last - word * 64, 63);
        const std::uint64_t up_to_high = high == 63 ? ~std::uint64_t(0) : (std::uint64_t(1) << (high + 1)) - 1;
        return up_to_high & (~std::uint64_t(0) << low);
    }

    // The words of a row that may hold covered pixels.
    struct Touched {
        int first = INT_MAX, last = -1;
    };

    int m_rows = 0, m_width = -1, m_words = 0, m_summary_words = 0, m_full_rows = 0;
    std::vector<std::uint64_t> m_bits;
    std::vector<std::uint64_t> m_full;
    std::vector<int> m_full_words;
    std::vector<Touched> m_touched;
};

// The run of each row of a strip that one polytriangle's spans make, joined
// as they come (its triangles share edges; a 4 x 4 block's run reaches the
// three rows below), so that the cover sees each row's run once. A run
// apart from its row's is handed on at once.
class Joined_Runs {
public:
    // Rows with no run.
    void start(int rows)
    {
        for (int row = m_low; row <= m_high; ++row)
            m_runs[std::size_t(row)] = Run{};
        m_low = int(m_runs.size());
        m_high = -1;
        if (m_runs.size() != std::size_t(rows))
            m_runs.assign(std::size_t(rows), Run{});
        m_low = rows;
    }
    template <class Put>
    void add(int row, int first, int last, Put&& put)
    {
        Run& run = m_runs[std::size_t(row)];
        if (run.empty()) {
            run = Run{first, last};
            m_low = std::min(m_low, row);
            m_high = std::max(m_high, row);
        } else if (first <= run.last + 1 && last + 1 >= run.first) {
            run.first = std::min(run.first, first);
            run.last = std::max(run.last, last);
        } else {
            put(row, run.first, run.last);
            run = Run{first, last};
        }
    }
    // Hands on every row's run and forgets them.
    template <class Put>
    void finish(Put&& put)
    {
        for (int row = m_low; row <= m_high; ++row) {
            Run& run = m_runs[std::size_t(row)];
            if (!run.empty())
                put(row, run.first, run.last);
            run = Run{};
        }
        m_low = int(m_runs.size());
        m_high = -1;
    }

private:
    struct Run {
        int first = 1, last = 0;
        bool empty() const { return first > last; }
    };
    std::vector<Run> m_runs;
    int m_low = 0, m_high = -1;
};

class RASTER_Driver;

// The polytriangles held back for the page, in drawing order, and their
// drawing (held_fills.cpp). A fill is held only with the page strips it
// can paint and the storage of its drawing: drawing it later needs no
// memory, and a page without it fails at the fill, as drawing the fill at
// once would.
class Held_Fills {
public:
    // What is held is drawn once more than this is.
    static constexpr std::size_t max_points = std::size_t(1) << 19;
    static constexpr std::size_t max_fills = std::size_t(1) << 16;

    bool empty() const { return m_fills.empty(); }

    // Holds back the polytriangle of `count` points (3 or more) that the
    // device's own span action fills with the page value `value` in dots
    // of the installed shape (4 x 4 blocks or not), filled `width` wide. A
    // fill that paints nothing is dropped. False when there is no memory
    // to hold it: what is held is then drawn, and the caller draws it at
    // once.
    bool hold(RASTER_Driver* d, std::uint32_t value, int count, const HT_DCI_Point* points, int width, bool blocks);
    // Draws what is held into the page and forgets it, also when the
    // drawing fails.
    void draw(RASTER_Driver* d);
    // Forgets what is held; the storage stays.
    void clear()
    {
        m_fills.clear();
        m_points.clear();
    }

private:
    struct Fill {
        std::uint32_t value;      // the page value of its pixels
        std::size_t first_point;  // into m_points
        int count;                // points
        int width;                // the fill width handed to the renderer
        bool blocks;              // 4 x 4 blocks for dots
        int first_row, last_row;  // page rows it can paint
        int first_col, last_col;  // page columns it can paint
        double area;              // of its triangles, in square dots
    };
    class Drawing;
    struct Strip_Writer;
    struct Strip_Runs;

    bool over() const { return m_points.size() > max_points || m_fills.size() > max_fills; }
    const HT_DCI_Point* points(const Fill& fill) const { return m_points.data() + fill.first_point; }
    void prepare(RASTER_Driver* d, const Fill& fill);
    void add(const Fill& fill, const HT_DCI_Point* points);
    bool overlapping(const RASTER_Driver* d) const;
    void draw_in_order(RASTER_Driver* d);
    void draw_last_first(RASTER_Driver* d);
    // The span actions while the fills are drawn.
    static void spans_in_order(HT_Renderer_Data* device, const HT_Rendition*, int count, const HT_Span* spans,
                               std::int32_t);
    static void spans_last_first(HT_Renderer_Data* device, const HT_Rendition*, int count, const HT_Span* spans,
                                 std::int32_t);

    std::vector<Fill> m_fills;
    std::vector<HT_DCI_Point> m_points;
    int m_first_row = 0, m_last_row = -1;  // page rows the fills can paint
    double m_area = 0;

    // The drawing's state: the strip's page rows [m_strip_first,
    // m_strip_end), the pixels drawn in it, the fill being drawn and its
    // runs; and per strip from the first, the fills that start there less
    // those that ended before it.
    Strip_Cover m_cover;
    Joined_Runs m_runs;
    std::vector<int> m_reaching;
    int m_strip_first = 0, m_strip_end = 0;
    const Fill* m_drawing = nullptr;
};
