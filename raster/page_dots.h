// Where the dots of the drawing actions land on the page, shared by the
// actions (rasterdraw.cpp) and the drawing of the held fills
// (held_fills.cpp). A host point (x, y) is page column x + m_origin_x and
// page row m_rows - (y + m_origin_y); above 400 dpi a dot is a 4 x 4 block
// from one column left and two rows above the point's pixel, moved inside
// the page.
#pragma once

#include "raster.h"

#include <algorithm>
#include <climits>
#include <cstdint>

// Page rows first to last, both included.
struct Page_Rows {
    int first = 0, last = -1;
    bool empty() const { return first > last; }
};

// The page's measures as the dots need them, read once.
class Dot_Page {
public:
    explicit Dot_Page(const RASTER_Driver* d)
        : m_width(d->m_window_width),
          m_rows(d->m_rows),
          m_origin_x(d->m_origin_x),
          m_top(std::int64_t(d->m_rows) - d->m_origin_y)
    {
    }

    std::int64_t width() const { return m_width; }  // the last page column
    std::int64_t rows() const { return m_rows; }    // the last page row
    // The page column of host column x.
    std::int64_t column(std::int64_t x) const { return x + m_origin_x; }
    // The host rows and columns that land on the page.
    std::int64_t lowest_y() const { return m_top - m_rows; }
    std::int64_t highest_y() const { return m_top; }
    std::int64_t lowest_x() const { return -m_origin_x; }
    std::int64_t highest_x() const { return m_width - m_origin_x; }

    // The first page column of the block of the dot at page column
    // `column`; less than 0 only on a page narrower than a block.
    std::int64_t block_column(std::int64_t column) const
    {
        return column > m_width - 3 ? m_width - 3 : column > 0 ? column - 1 : 0;
    }
    // The first page row of the block of the dot at host row y.
    std::int64_t block_row(std::int64_t y) const
    {
        return std::max<std::int64_t>(0, std::min(m_top - y - 2, m_rows - 3));
    }

    // The page columns that the blocks of the dots at page columns first
    // to last cover, inside the page.
    void block_columns(std::int64_t first, std::int64_t last, std::int64_t& from, std::int64_t& to) const
    {
        from = std::max<std::int64_t>(block_column(first), 0);
        to = std::min(block_column(last) + 3, m_width);
    }

    // The page rows that the dots (or blocks) of host rows low to high
    // cover, inside the page.
    Page_Rows rows_of(bool blocks, std::int64_t low, std::int64_t high) const
    {
        if (blocks)
            return Page_Rows{int(block_row(high)), int(std::min(block_row(low) + 3, m_rows))};
        return Page_Rows{int(std::clamp<std::int64_t>(m_top - high, 0, m_rows + 1)),
                         int(std::clamp<std::int64_t>(m_top - low, -1, m_rows))};
    }
    // The host rows whose dots (or blocks) reach page rows `rows`, the
    // other way round: a block reaches the page row p from the dots of
    // host rows top - p - 2 to top - p + 1, and the last three rows and
    // the first four from every host row beyond them too.
    HT_Span_Rows rows_reaching(bool blocks, Page_Rows rows) const
    {
        auto host = [](std::int64_t y) {
            return static_cast<std::int32_t>(std::clamp<std::int64_t>(y, INT32_MIN, INT32_MAX));
        };
        HT_Span_Rows reaching;
        if (!blocks) {
            reaching.low = host(m_top - rows.last);
            reaching.high = host(m_top - rows.first);
        } else {
            reaching.low = rows.last >= m_rows - 3 ? INT32_MIN : host(m_top - rows.last - 2);
            reaching.high = rows.first <= 3 ? INT32_MAX : host(m_top - rows.first + 1);
        }
        return reaching;
    }

    // The page row and columns of a span's plain dots, clipped to the page;
    // false when none of them lands on it.
    bool span_on_page(const HT_Span& span, int& row, int& first, int& last) const
    {
        const std::int64_t y = std::int64_t(span.y);
        if (span.first > span.last || y < lowest_y() || y > highest_y())
            return false;
        const std::int64_t from = std::max<std::int64_t>(std::int64_t(span.first) + m_origin_x, 0);
        const std::int64_t to = std::min<std::int64_t>(std::int64_t(span.last) + m_origin_x, m_width);
        if (from > to)
            return false;
        row = static_cast<int>(m_top - y);
        first = static_cast<int>(from);
        last = static_cast<int>(to);
        return true;
    }

    // Hands the page runs of unclipped spans to runs.add(row, first, last):
    // the 4 x 4 blocks of their dots (each once, at its top row: the runs
    // reach down the block's rows), or the dots themselves.
    template <class Runs>
    void gather_spans(bool blocks, int count, const HT_Span* spans, Runs& runs) const
    {
        const HT_Span* const end = spans + count;
        if (!blocks) {
            for (const HT_Span* span = spans; span < end; ++span) {
                int row, first, last;
                if (span_on_page(*span, row, first, last))
                    runs.add(row, first, last);
            }
            return;
        }
        for (const HT_Span* span = spans; span < end; ++span) {
            if (span->first > span->last)
                continue;
            std::int64_t first, last;
            block_columns(std::int64_t(span->first) + m_origin_x, std::int64_t(span->last) + m_origin_x, first, last);
            if (first <= last)
                runs.add(static_cast<int>(block_row(span->y)), static_cast<int>(first), static_cast<int>(last));
        }
    }

private:
    std::int64_t m_width, m_rows, m_origin_x, m_top;
};

// A polytriangle's triangle from point t on, through the host's fill.
inline void fill_triangle(RASTER_Driver* d, const HT_Rendition* rendition, const HT_DCI_Point* t, int width)
{
    const int min_x = std::min({t[0].x, t[1].x, t[2].x}), max_x = std::max({t[0].x, t[1].x, t[2].x});
    const int min_y = std::min({t[0].y, t[1].y, t[2].y}), max_y = std::max({t[0].y, t[1].y, t[2].y});
    HD_Fill_2DI_Polygon(d, rendition, 3, t, 1, width, std::int64_t(max_x) - min_x > std::int64_t(max_y) - min_y, false);
}

// Gathers the runs of dots of one value for page rows `rows`; a block's
// run covers its four rows.
inline void start_runs(RASTER_Driver* d, bool blocks, std::uint32_t value, Page_Rows rows, Row_Runs& runs)
{
    runs.start(d->m_raster.m_context, value, rows.first, rows.last, blocks ? 4 : 1, d->m_rows);
}
