// The held fills: polytriangles that the polytriangle action holds back
// (held_fills.h), and their drawing, in order or a page strip at a time the
// last first, when another action, establish_configuration or end_picture
// needs the page as drawn so far.
#include "held_fills.h"
#include "page_dots.h"
#include "rasterdraw.h"

#include <cmath>
#include <new>

namespace {

// Whether the triangle from point t on has no area: its points lie on one
// line. Exact for any 32-bit points: a difference of two is below 2^32 in
// magnitude, a product of two differences below 2^64.
bool flat(const HT_DCI_Point* t)
{
    const std::int64_t ax = std::int64_t(t[1].x) - t[0].x, ay = std::int64_t(t[1].y) - t[0].y;
    const std::int64_t bx = std::int64_t(t[2].x) - t[0].x, by = std::int64_t(t[2].y) - t[0].y;
    // ax * by == bx * ay: the same sign and the same magnitude.
    auto sign = [](std::int64_t a, std::int64_t b) { return a == 0 || b == 0 ? 0 : (a < 0) == (b < 0) ? 1 : -1; };
    auto magnitude = [](std::int64_t v) { return v < 0 ? std::uint64_t(-v) : std::uint64_t(v); };
    return sign(ax, by) == sign(bx, ay) && magnitude(ax) * magnitude(by) == magnitude(bx) * magnitude(ay);
}

// The page rows and columns that a polytriangle's spans can paint, as
// gather_spans() places them: the renderer hands over only the spans of
// its window, the page; false when it paints nothing.
bool paintable_area(const RASTER_Driver* d, bool blocks, int count, const HT_DCI_Point* points, Page_Rows& rows,
                    int& first_col, int& last_col)
{
    std::int64_t low = points[0].y, high = low, left = points[0].x, right = left;
    bool any_area = false;
    for (int k = 0; k < count; ++k) {
        low = std::min<std::int64_t>(low, points[k].y);
        high = std::max<std::int64_t>(high, points[k].y);
        left = std::min<std::int64_t>(left, points[k].x);
        right = std::max<std::int64_t>(right, points[k].x);
        any_area = any_area || (k + 2 < count && !flat(points + k));
    }
    const Dot_Page page(d);
    low = std::max(low, page.lowest_y());
    high = std::min(high, page.highest_y());
    left = std::max(left, page.lowest_x());
    right = std::min(right, page.highest_x());
    if (!any_area || low > high || left > right)
        return false;
    rows = page.rows_of(blocks, low, high);
    std::int64_t first = page.column(left), last = page.column(right);
    if (blocks)
        page.block_columns(page.column(left), page.column(right), first, last);
    first_col = static_cast<int>(first);
    last_col = static_cast<int>(last);
    return !rows.empty() && first <= last;
}

// Held fills whose area is at least this many times that of the page rows
// they span are drawn the last first.
constexpr double kOverlapping = 1.0;

}  // namespace

bool Held_Fills::hold(RASTER_Driver* d, std::uint32_t value, int count, const HT_DCI_Point* points, int width,
                      bool blocks)
{
    Fill fill{value, 0, count, width, blocks, 0, -1, 0, -1, 0.0};
    Page_Rows rows;
    if (!paintable_area(d, blocks, count, points, rows, fill.first_col, fill.last_col))
        return true;
    fill.first_row = rows.first;
    fill.last_row = rows.last;
    for (int k = 0; k + 2 < count; ++k) {
        const HT_DCI_Point* t = points + k;
        fill.area += std::fabs((double(t[1].x) - t[0].x) * (double(t[2].y) - t[0].y) -
                               (double(t[2].x) - t[0].x) * (double(t[1].y) - t[0].y)) /
                     2;
    }
    // The page strips it paints, now: a page without the memory for them
    // fails here, as drawing the fill would.
    Atil::Image& image = d->m_raster.m_context->image();
    for (int row = fill.first_row; row <= fill.last_row; row = image.stripEnd(row))
        image.writableRow(row);
    try {
        prepare(d, fill);
        add(fill, points);
    } catch (const std::bad_alloc&) {
        draw(d);
        return false;
    }
    if (over())
        draw(d);
    return true;
}

// The storage the drawing of what is held and `fill` takes, had now.
void Held_Fills::prepare(RASTER_Driver* d, const Fill& fill)
{
    if (empty()) {
        m_cover.start(Atil::Image::strip_rows, d->m_window_width + 1);
        m_runs.start(Atil::Image::strip_rows);
        m_reaching.resize(std::size_t(d->m_rows / Atil::Image::strip_rows + 2));
    }
    d->m_row_runs.reserve(fill.last_row - fill.first_row + 1);
}

void Held_Fills::add(const Fill& fill, const HT_DCI_Point* points)
{
    const bool first = m_fills.empty();
    m_fills.push_back(fill);
    m_fills.back().first_point = m_points.size();
    try {
        m_points.insert(m_points.end(), points, points + fill.count);
    } catch (...) {
        m_fills.pop_back();
        throw;
    }
    m_first_row = first ? fill.first_row : std::min(m_first_row, fill.first_row);
    m_last_row = first ? fill.last_row : std::max(m_last_row, fill.last_row);
    m_area = first ? fill.area : m_area + fill.area;
}

// Whether the fills held cover their rows of the page so many times over
// that skipping what later ones cover saves more than restarting each one
// strip after strip costs.
bool Held_Fills::overlapping(const RASTER_Driver* d) const
{
    const double spanned = double(m_last_row - m_first_row + 1) * (double(d->m_window_width) + 1);
    return m_area > kOverlapping * spanned;
}

// The renderer hands the spans to the drawing's own span action; the
// device's action and rows come back, and what is held is forgotten,
// however the drawing ends.
class Held_Fills::Drawing {
public:
    Drawing(Held_Fills& held, RASTER_Driver* d, HT_Span_Action action)
        : m_held(held), m_d(d), m_action(d->span_action), m_rows(d->span_rows)
    {
        d->span_action.install(d, action);
    }
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;
    ~Drawing()
    {
        m_d->span_action = m_action;
        m_d->span_rows = m_rows;
        m_held.m_drawing = nullptr;
        m_held.clear();
    }

private:
    Held_Fills& m_held;
    RASTER_Driver* m_d;
    HT_Action<HT_Span_Action> m_action;
    HT_Span_Rows m_rows;
};

void Held_Fills::draw(RASTER_Driver* d)
{
    if (empty())
        return;
    if (!d->m_raster.m_context) {
        clear();
        return;
    }
    if (overlapping(d)) {
        Drawing drawing(*this, d, spans_last_first);
        draw_last_first(d);
    } else {
        Drawing drawing(*this, d, spans_in_order);
        draw_in_order(d);
    }
}

// Each fill in turn, its page rows gathered and written at its end, as the
// polytriangle action draws when it holds nothing back.
void Held_Fills::draw_in_order(RASTER_Driver* d)
{
    const HT_Rendition rendition;
    Row_Runs& runs = d->m_row_runs;
    Gathering gathering(runs);
    for (const Fill& fill : m_fills) {
        m_drawing = &fill;
        start_runs(d, fill.blocks, fill.value, Page_Rows{fill.first_row, fill.last_row}, runs);
        const HT_DCI_Point* t = points(fill);
        for (int k = 0; k + 2 < fill.count; ++k)
            fill_triangle(d, &rendition, t + k, fill.width);
        runs.finish();
    }
}

void Held_Fills::spans_in_order(HT_Renderer_Data* device, const HT_Rendition*, int count, const HT_Span* spans,
                                std::int32_t)
{
    auto* d = static_cast<RASTER_Driver*>(device);
    Dot_Page(d).gather_spans(d->m_raster.m_held_fills.m_drawing->blocks, count, spans, d->m_row_runs);
}

// Writes the columns of a strip row (counted from the strip's first) that
// no later fill covers.
struct Held_Fills::Strip_Writer {
    Held_Fills& held;
    Atil::ImageContext& context;
    std::uint32_t value;

    void operator()(int row, int first, int last) const
    {
        const int page_row = held.m_strip_first + row;
        held.m_cover.cover(row, first, last,
                           [this, page_row](int column, int count) { context.putRun(page_row, column, count, value); });
    }
};

// The runs of the fill being drawn that land in the strip being drawn.
struct Held_Fills::Strip_Runs {
    Held_Fills& held;
    Strip_Writer write;
    int depth, bottom;

    void add(int row, int first, int last)
    {
        const int from = std::max(row, held.m_strip_first);
        const int to = std::min({row + depth - 1, bottom, held.m_strip_end - 1});
        for (int r = from; r <= to; ++r)
            held.m_runs.add(r - held.m_strip_first, first, last, write);
    }
};

// Strip by strip, the last fill first, each pixel where no later one lies.
void Held_Fills::draw_last_first(RASTER_Driver* d)
{
    const HT_Rendition rendition;
    const Dot_Page page(d);
    const int strip = Atil::Image::strip_rows;
    // How many fills reach each strip: a few thin ones leave most strips
    // alone.
    const int first_strip = m_first_row / strip;
    std::fill(m_reaching.begin(), m_reaching.end(), 0);
    for (const Fill& fill : m_fills) {
        ++m_reaching[std::size_t(fill.first_row / strip - first_strip)];
        --m_reaching[std::size_t(fill.last_row / strip - first_strip + 1)];
    }
    int reach = 0;
    for (int first = first_strip * strip; first <= m_last_row; first += strip) {
        reach += m_reaching[std::size_t(first / strip - first_strip)];
        if (reach == 0)
            continue;
        const int end = std::min(first + strip, d->m_rows + 1);
        m_strip_first = first;
        m_strip_end = end;
        m_cover.start(end - first, d->m_window_width + 1);
        m_runs.start(end - first);
        for (auto fill = m_fills.rbegin(); fill != m_fills.rend(); ++fill) {
            if (fill->last_row < first || fill->first_row >= end)
                continue;
            if (m_cover.covered(std::max(fill->first_row, first) - first, std::min(fill->last_row, end - 1) - first,
                                fill->first_col, fill->last_col)) {
                if (m_cover.full())
                    break;
                continue;
            }
            m_drawing = &*fill;
            d->span_rows = page.rows_reaching(fill->blocks, Page_Rows{first, end - 1});
            const std::int64_t low = d->span_rows.low, high = d->span_rows.high;
            const HT_DCI_Point* t = points(*fill);
            for (int k = 0; k + 2 < fill->count; ++k, ++t)
                if (std::max({t[0].y, t[1].y, t[2].y}) >= low && std::min({t[0].y, t[1].y, t[2].y}) <= high)
                    fill_triangle(d, &rendition, t, fill->width);
            m_runs.finish(Strip_Writer{*this, *d->m_raster.m_context, fill->value});
        }
    }
}

void Held_Fills::spans_last_first(HT_Renderer_Data* device, const HT_Rendition*, int count, const HT_Span* spans,
                                  std::int32_t)
{
    auto* d = static_cast<RASTER_Driver*>(device);
    Held_Fills& held = d->m_raster.m_held_fills;
    const Fill& fill = *held.m_drawing;
    Strip_Runs runs{held, Strip_Writer{held, *d->m_raster.m_context, fill.value}, fill.blocks ? 4 : 1, d->m_rows};
    Dot_Page(d).gather_spans(fill.blocks, count, spans, runs);
}

void raster_plotter_draw_held_fills(RASTER_Driver* device) { device->m_raster.m_held_fills.draw(device); }
