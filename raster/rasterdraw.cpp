// Drawing actions: dots, polytriangles, raster rows in the three colour
// systems with the user's colour substitution, and clearing. A host point
// (x, y) is page column x + m_origin_x and page row m_rows - (y + m_origin_y);
// nothing is ever written outside the page image.
#include "rasterdraw.h"
#include "errors.h"
#include "raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

const wchar_t kRasterDrawRevision[] = L"$Workfile: rasterdraw $ $Revision: 33 $";

namespace {

[[noreturn]] void fail_action(const wchar_t* action, unsigned string_id)
{
    std::wstring detail = load_resource_string(string_id);
    raise_severe_error(MSG_SEVERE_ERROR, action, detail.c_str(), kRasterDrawRevision);
}

// Makes the device the receiver of module output; false when the plot was
// cancelled (the page image is then released) or the page is gone. What
// the action draws goes over the polytriangles held back, which are drawn
// first unless told otherwise.
inline bool common_start(RASTER_Driver* d, bool draw_queued = true)
{
    d->RASTER_Driver::set_output_driver(d);
    if (d->m_progress && d->cancelled_now())
        return false;
    if (!d->m_raster.m_context)
        return false;
    if (draw_queued && !d->m_raster.m_fills.empty())
        raster_plotter_draw_queued_fills(d);
    return true;
}

// The 1-bit page's ink for a host colour: on a non-black background black
// is ink, on a black background every other colour is.
inline int ink_bit(const RASTER_Driver* d, std::uint32_t color)
{
    const bool black = (color & 0xFFFFFFu) == 0;
    return (d->m_back_color & 0xFFFFFFu) ? black : !black;
}

inline bool known_color_system(const RASTER_Driver* d)
{
    return d->m_color_system == COLOR_SYSTEM_PALETTE || d->m_color_system == COLOR_SYSTEM_RGB ||
           d->m_color_system == COLOR_SYSTEM_BITONAL;
}

// The dot colour for the colour system: byte, converted colour or bit.
inline std::uint32_t dot_value(const RASTER_Driver* d, const HT_Rendition* rendition, const std::uint32_t* color)
{
    switch (d->m_color_system) {
    case COLOR_SYSTEM_PALETTE:
        return color ? (*color & 0xFF) : rendition->color_index;
    case COLOR_SYSTEM_RGB:
        return page_pixel_of(color ? *color : rendition->color);
    default:
        return static_cast<std::uint32_t>(ink_bit(d, color ? *color : rendition->color));
    }
}

inline void put_value(Atil::ImageContext* context, int color_system, int column, int row, std::uint32_t value)
{
    if (color_system == COLOR_SYSTEM_PALETTE)
        context->put8(column, row, static_cast<std::uint8_t>(value));
    else if (color_system == COLOR_SYSTEM_RGB)
        context->put32(column, row, value);
    else
        context->put1(column, row, static_cast<int>(value));
}

// A true colour (red, green, blue) in the 32-bit page's form.
inline std::uint32_t page_form(const std::uint8_t* rgb)
{
    return page_pixel_of(std::uint32_t(rgb[2]) | std::uint32_t(rgb[1]) << 8 | std::uint32_t(rgb[0]) << 16);
}

// Rows and columns of a raster call. Source row i lands on page row y0 + i
// and source pixel k on column x0 + k; only rows [first_row, end_row) land
// on the page, and of `count` pixels per row only [first_col, end_col).
struct Raster_Span {
    std::int64_t x0, y0, width;
    std::int64_t first_row, end_row;

    void columns(std::int64_t count, std::int64_t page_width, std::int64_t& first_col, std::int64_t& end_col) const
    {
        first_col = std::max<std::int64_t>(0, -x0);
        end_col = std::min<std::int64_t>(count, page_width - x0);
    }
};

bool raster_span(const RASTER_Driver* d, const HT_DCI_Point* start, const HT_DCI_Point* end, Raster_Span& area)
{
    const std::int64_t start_y = std::int64_t(start->y) + d->m_origin_y;
    const std::int64_t start_x = std::int64_t(start->x) + d->m_origin_x;
    if (start_y < 0 || start_y > d->m_rows || start_x < 0 || start_x > d->m_window_width)
        return false;
    const std::int64_t end_x = std::int64_t(end->x) + d->m_origin_x;
    const std::int64_t start_row = d->m_rows - start_y;
    const std::int64_t end_row = d->m_rows - (std::int64_t(end->y) + d->m_origin_y);
    area.x0 = std::min(start_x, end_x);
    area.width = std::max(start_x, end_x) - area.x0 + 1;
    area.y0 = std::min(start_row, end_row);
    const std::int64_t rows = std::max(start_row, end_row) - area.y0 + 1;
    area.first_row = std::max<std::int64_t>(0, -area.y0);
    area.end_row = std::min<std::int64_t>(rows, std::int64_t(d->m_rows) + 1 - area.y0);
    return area.first_row < area.end_row;
}

// The columns of an image call that land on the page: source pixels
// [first, first + count) of each row, from page column page_x on.
struct Image_Columns {
    std::int64_t first = 0;
    int page_x = 0, count = 0;
};

bool image_columns(const RASTER_Driver* d, const Raster_Span& area, std::int64_t pixels_per_row, Image_Columns& columns)
{
    std::int64_t first_col, end_col;
    area.columns(pixels_per_row, std::int64_t(d->m_window_width) + 1, first_col, end_col);
    if (first_col >= end_col)
        return false;
    columns.first = first_col;
    columns.page_x = static_cast<int>(area.x0 + first_col);
    columns.count = static_cast<int>(end_col - first_col);
    return true;
}

}

void raster_plotter_put_byte_run(RASTER_Driver* device, int x, int y, int count, const std::uint8_t* bytes)
{
    device->m_raster.m_context->putRow(y, x, count, bytes);
}

void raster_plotter_draw_dci_dot(HT_Renderer_Data* device, const HT_Rendition* rendition, const HT_DCI_Point* point,
                                 const std::uint32_t* color)
{
    auto* d = static_cast<RASTER_Driver*>(device);
    if (!common_start(d))
        return;
    const int y = point->y + d->m_origin_y;
    if (y < 0 || y > d->m_rows)
        return;
    const int x = point->x + d->m_origin_x;
    if (x < 0 || x > d->m_window_width)
        return;
    if (rendition->clip_region &&
        !rendition->clip_region->point_inside(HT_Point{float(point->x), float(point->y), float(point->z)}))
        return;
    if (!known_color_system(d))
        fail_action(L"raster_plotter_draw_dci_dot", DETAIL_COLOR_SYSTEM);
    put_value(d->m_raster.m_context, d->m_color_system, x, d->m_rows - y, dot_value(d, rendition, color));
}

namespace {

// Where the 4 x 4 blocks of the dots at page columns first_column to
// last_column of flipped row flipped_row land: the block columns run from
// the first dot's block to the last one's (they move by at most one column
// a dot), the rows are the same for all; blocks are moved inside the page.
struct Block_Area {
    int first_row = 0, last_row = -1;
    std::int64_t first_column = 0, last_column = -1;
    bool empty() const { return first_row > last_row || first_column > last_column; }
};

// The first column of the block of the dot at page column `column` on a
// page whose last column is `width`.
inline std::int64_t block_column(std::int64_t width, std::int64_t column)
{
    return column > width - 3 ? width - 3 : column > 0 ? column - 1 : 0;
}

Block_Area block_area(const RASTER_Driver* d, std::int64_t first_column, std::int64_t last_column, int flipped_row)
{
    const std::int64_t width = d->m_window_width;
    Block_Area area;
    area.first_column = std::max<std::int64_t>(block_column(width, first_column), 0);
    area.last_column = std::min<std::int64_t>(block_column(width, last_column) + 3, width);
    area.first_row = std::max(0, std::min(flipped_row - 2, d->m_rows - 3));
    area.last_row = std::min(area.first_row + 3, d->m_rows);
    return area;
}

void put_blocks(RASTER_Driver* d, const HT_Rendition* rendition, const Block_Area& area, std::int32_t z,
                std::uint32_t value)
{
    if (area.empty())
        return;
    Atil::ImageContext* context = d->m_raster.m_context;
    for (int row = area.first_row; row <= area.last_row; ++row) {
        if (!rendition->clip_region) {
            context->putRun(row, static_cast<int>(area.first_column),
                            static_cast<int>(area.last_column - area.first_column + 1), value);
            continue;
        }
        for (std::int64_t column = area.first_column; column <= area.last_column; ++column)
            if (rendition->clip_region->point_inside(HT_Point{float(column), float(d->m_rows - row), float(z)}))
                put_value(context, d->m_color_system, static_cast<int>(column), row, value);
    }
}

// The page row and columns of a span's plain dots, clipped to the page;
// false when none of them lands on it.
bool span_on_page(const RASTER_Driver* d, const HT_Span& span, int& row, int& first, int& last)
{
    const std::int64_t y = std::int64_t(span.y) + d->m_origin_y;
    if (span.first > span.last || y < 0 || y > d->m_rows)
        return false;
    const std::int64_t from = std::max<std::int64_t>(std::int64_t(span.first) + d->m_origin_x, 0);
    const std::int64_t to = std::min<std::int64_t>(std::int64_t(span.last) + d->m_origin_x, d->m_window_width);
    if (from > to)
        return false;
    row = d->m_rows - static_cast<int>(y);
    first = static_cast<int>(from);
    last = static_cast<int>(to);
    return true;
}

Block_Area span_blocks(const RASTER_Driver* d, const HT_Span& span)
{
    if (span.first > span.last)
        return Block_Area{};
    return block_area(d, std::int64_t(span.first) + d->m_origin_x, std::int64_t(span.last) + d->m_origin_x,
                      d->m_rows - (span.y + d->m_origin_y));
}

void put_clipped_span(RASTER_Driver* d, const HT_Rendition* rendition, const HT_Span& span, std::int32_t z,
                      std::uint32_t value)
{
    int row, first, last;
    if (!span_on_page(d, span, row, first, last))
        return;
    for (int column = first; column <= last; ++column) {
        const float host_x = float(column - d->m_origin_x);
        if (rendition->clip_region->point_inside(HT_Point{host_x, float(span.y), float(z)}))
            put_value(d->m_raster.m_context, d->m_color_system, column, row, value);
    }
}

// The page runs of unclipped spans: the 4 x 4 blocks of their dots above
// 400 dpi (each kept once, at its top row: the runs reach down the block's
// rows), the dots themselves below.
template <class Runs>
void gather_spans(const RASTER_Driver* d, bool blocks, int count, const HT_Span* spans, Runs& runs)
{
    const HT_Span* const end = spans + count;
    if (!blocks) {
        for (const HT_Span* span = spans; span < end; ++span) {
            int row, first, last;
            if (span_on_page(d, *span, row, first, last))
                runs.add(row, first, last);
        }
        return;
    }
    // block_area() for each span, with the page's measures read once.
    const std::int64_t width = d->m_window_width, origin_x = d->m_origin_x;
    const std::int64_t rows = d->m_rows, top = rows - d->m_origin_y;
    for (const HT_Span* span = spans; span < end; ++span) {
        if (span->first > span->last)
            continue;
        const std::int64_t first = std::max<std::int64_t>(block_column(width, span->first + origin_x), 0);
        const std::int64_t last = std::min<std::int64_t>(block_column(width, span->last + origin_x) + 3, width);
        if (first > last)
            continue;
        const std::int64_t row = std::max<std::int64_t>(0, std::min(top - span->y - 2, rows - 3));
        if (row <= rows)
            runs.add(static_cast<int>(row), static_cast<int>(first), static_cast<int>(last));
    }
}

// Page rows first to last, from host rows low to high (a 4 x 4 block
// reaches up to three rows beyond its dot's), inside the page.
void page_rows_of(const RASTER_Driver* d, std::int64_t low, std::int64_t high, int& first, int& last)
{
    const std::int64_t rows = d->m_rows;
    first = static_cast<int>(std::clamp<std::int64_t>(rows - (high + d->m_origin_y) - 3, 0, rows));
    last = static_cast<int>(std::clamp<std::int64_t>(rows - (low + d->m_origin_y) + 3, 0, rows));
}

// Gathering for page rows first_row to last_row; a block's run covers its
// four rows.
void start_runs(RASTER_Driver* d, bool blocks, std::uint32_t value, int first_row, int last_row, Row_Runs& runs)
{
    runs.start(d->m_raster.m_context, value, first_row, last_row, blocks ? 4 : 1, d->m_rows);
}

// Gathering that ends with its scope: what finish() did not write by then
// is dropped (a write failed, or the plot was cancelled and the page
// released).
class Gathering {
public:
    explicit Gathering(Row_Runs& runs) : m_runs(runs) {}
    Gathering(const Gathering&) = delete;
    Gathering& operator=(const Gathering&) = delete;
    ~Gathering() { m_runs.abandon(); }

private:
    Row_Runs& m_runs;
};

// Whether the spans of the device's span action are written as runs: the
// installed dot action is one of the device's own, in a colour system it
// knows.
bool runs_for_dots(const RASTER_Driver* d, bool& blocks)
{
    const bool plain = d->dot_action.function == GUARDED_DRAWING_ACTION(raster_plotter_draw_dci_dot);
    blocks = d->dot_action.function == GUARDED_DRAWING_ACTION(raster_plotter_draw_over400dpi_dci_dot);
    return (plain || blocks) && known_color_system(d);
}

}  // namespace

void raster_plotter_draw_over400dpi_dci_dot(HT_Renderer_Data* device, const HT_Rendition* rendition,
                                            const HT_DCI_Point* point, const std::uint32_t* color)
{
    auto* d = static_cast<RASTER_Driver*>(device);
    if (!common_start(d))
        return;
    if (!known_color_system(d))
        fail_action(L"raster_plotter_draw_over400dpi_dci_dot", DETAIL_COLOR_SYSTEM);
    const std::int64_t column = std::int64_t(point->x) + d->m_origin_x;
    const int flipped_row = d->m_rows - (point->y + d->m_origin_y);
    put_blocks(d, rendition, block_area(d, column, column, flipped_row), point->z, dot_value(d, rendition, color));
}

void raster_plotter_draw_dci_span(HT_Renderer_Data* device, const HT_Rendition* rendition, int count,
                                  const HT_Span* spans, std::int32_t z)
{
    auto* d = static_cast<RASTER_Driver*>(device);
    bool blocks = false;
    if (!runs_for_dots(d, blocks)) {
        // Dot by dot, as the dot action itself draws and fails.
        for (const HT_Span* span = spans; span < spans + std::max(count, 0); ++span)
            for (std::int64_t x = span->first; x <= span->last; ++x) {
                const HT_DCI_Point p{static_cast<std::int32_t>(x), span->y, z};
                d->dot_action.function(d->dot_action.owner, rendition, &p, nullptr);
            }
        return;
    }
    if (!common_start(d) || count <= 0)
        return;
    const std::uint32_t value = dot_value(d, rendition, nullptr);
    if (rendition->clip_region) {
        for (const HT_Span* span = spans; span < spans + count; ++span) {
            if (blocks)
                put_blocks(d, rendition, span_blocks(d, *span), z, value);
            else
                put_clipped_span(d, rendition, *span, z, value);
        }
        return;
    }
    Row_Runs& runs = d->m_row_runs;
    if (runs.gathering()) {
        // Inside a polytriangle: its strip's rows are written when it ends.
        if (runs.value() == value) {
            gather_spans(d, blocks, count, spans, runs);
            return;
        }
        runs.finish();
    }
    // The rows of this call alone; a fill's spans walk neighbouring rows.
    std::int64_t low = spans[0].y, high = spans[0].y;
    for (const HT_Span* span = spans + 1; span < spans + count; ++span) {
        low = std::min<std::int64_t>(low, span->y);
        high = std::max<std::int64_t>(high, span->y);
    }
    high = std::min<std::int64_t>(high, low + 4 * std::int64_t(count));
    int first_row, last_row;
    page_rows_of(d, low, high, first_row, last_row);
    Gathering gathering(runs);
    start_runs(d, blocks, value, first_row, last_row, runs);
    gather_spans(d, blocks, count, spans, runs);
    runs.finish();
}

namespace {

// A polytriangle's triangle from point t on, through the host's fill.
void fill_triangle(RASTER_Driver* d, const HT_Rendition* rendition, const HT_DCI_Point* t, int width)
{
    const int min_x = std::min({t[0].x, t[1].x, t[2].x}), max_x = std::max({t[0].x, t[1].x, t[2].x});
    const int min_y = std::min({t[0].y, t[1].y, t[2].y}), max_y = std::max({t[0].y, t[1].y, t[2].y});
    HD_Fill_2DI_Polygon(d, rendition, 3, t, 1, width, std::int64_t(max_x) - min_x > std::int64_t(max_y) - min_y, false);
}

// Whether the renderer hands this device's fills to its own span action,
// whose runs a held-back polytriangle is drawn with.
bool queues_fills(const RASTER_Driver* d, bool& blocks)
{
    return d->span_action.usable() && d->span_action.function == GUARDED_DRAWING_ACTION(raster_plotter_draw_dci_span) &&
           runs_for_dots(d, blocks);
}

// The page rows and columns a polytriangle's spans can reach, as
// gather_spans() places them; false when none lands on the page.
bool fill_area(const RASTER_Driver* d, bool blocks, int count, const HT_DCI_Point* points, Fill_Queue::Entry& entry)
{
    std::int64_t low = points[0].y, high = low, left = points[0].x, right = left;
    for (int k = 1; k < count; ++k) {
        low = std::min<std::int64_t>(low, points[k].y);
        high = std::max<std::int64_t>(high, points[k].y);
        left = std::min<std::int64_t>(left, points[k].x);
        right = std::max<std::int64_t>(right, points[k].x);
    }
    const std::int64_t rows = d->m_rows, top = rows - d->m_origin_y, width = d->m_window_width;
    left += d->m_origin_x;
    right += d->m_origin_x;
    if (blocks) {
        auto block_row = [&](std::int64_t y) { return std::max<std::int64_t>(0, std::min(top - y - 2, rows - 3)); };
        entry.first_row = static_cast<int>(block_row(high));
        entry.last_row = static_cast<int>(std::min(block_row(low) + 3, rows));
        entry.first_col = static_cast<int>(std::max<std::int64_t>(block_column(width, left), 0));
        entry.last_col = static_cast<int>(std::min(block_column(width, right) + 3, width));
    } else {
        if (top - high > rows || top - low < 0 || left > width || right < 0)
            return false;
        entry.first_row = static_cast<int>(std::max<std::int64_t>(top - high, 0));
        entry.last_row = static_cast<int>(std::min(top - low, rows));
        entry.first_col = static_cast<int>(std::max<std::int64_t>(left, 0));
        entry.last_col = static_cast<int>(std::min(right, width));
    }
    return entry.first_row <= entry.last_row && entry.first_col <= entry.last_col;
}

// Holds a polytriangle back. The strips of page rows it can reach are
// taken now, so that a page without the memory for them fails here, as it
// would drawing it, and drawing it later cannot. False when there is no
// memory to hold it: it is then drawn at once.
bool queue_fill(RASTER_Driver* d, const HT_Rendition* rendition, int count, const HT_DCI_Point* points, int width,
                bool blocks)
{
    Fill_Queue::Entry entry{dot_value(d, rendition, nullptr), 0, count, width, blocks, 0, -1, 0, -1, 0.0};
    if (!fill_area(d, blocks, count, points, entry))
        return true;
    for (int k = 0; k + 2 < count; ++k) {
        const HT_DCI_Point* t = points + k;
        entry.area += std::fabs((double(t[1].x) - t[0].x) * (double(t[2].y) - t[0].y) -
                                (double(t[2].x) - t[0].x) * (double(t[1].y) - t[0].y)) /
                      2;
    }
    Atil::Image& image = d->m_raster.m_context->image();
    for (int row = entry.first_row; row <= entry.last_row; row = image.stripEnd(row))
        image.writableRow(row);
    Fill_Queue& queue = d->m_raster.m_fills;
    try {
        if (queue.empty()) {
            queue.cover.start(Atil::Image::strip_rows, d->m_window_width + 1);
            queue.runs.start(Atil::Image::strip_rows);
            queue.reaching.resize(std::size_t(d->m_rows / Atil::Image::strip_rows + 2));
        }
        queue.add(entry, points);
    } catch (const std::bad_alloc&) {
        raster_plotter_draw_queued_fills(d);
        return false;
    }
    if (queue.over())
        raster_plotter_draw_queued_fills(d);
    return true;
}

// Writes the columns of a strip row (counted from the strip's first) that
// no later polytriangle covers.
struct Uncovered_Writer {
    Fill_Queue& queue;
    Atil::ImageContext& context;
    std::uint32_t value;

    void operator()(int row, int first, int last) const
    {
        const int page_row = queue.strip_first + row;
        queue.cover.cover(row, first, last,
                          [this, page_row](int column, int count) { context.putRun(page_row, column, count, value); });
    }
};

// The runs of the polytriangle being drawn from the queue that land in the
// strip being drawn.
struct Strip_Runs {
    Fill_Queue& queue;
    Uncovered_Writer write;
    int depth, bottom;

    void add(int row, int first, int last)
    {
        const int from = std::max(row, queue.strip_first);
        const int to = std::min({row + depth - 1, bottom, queue.strip_end - 1});
        for (int r = from; r <= to; ++r)
            queue.runs.add(r - queue.strip_first, first, last, write);
    }
};

// The span action while the queue is drawn.
void draw_queued_spans(HT_Renderer_Data* device, const HT_Rendition*, int count, const HT_Span* spans, std::int32_t)
{
    auto* d = static_cast<RASTER_Driver*>(device);
    Fill_Queue& queue = d->m_raster.m_fills;
    const Fill_Queue::Entry& entry = *queue.drawing;
    Strip_Runs runs{queue, Uncovered_Writer{queue, *d->m_raster.m_context, entry.value}, entry.blocks ? 4 : 1,
                    d->m_rows};
    gather_spans(d, entry.blocks, count, spans, runs);
}

// The host rows whose spans can reach page rows first to end - 1: a 4 x 4
// block reaches three rows beyond its dot's, and the blocks of the rows
// beyond the page are moved into its first and last rows.
HT_Span_Rows strip_host_rows(const RASTER_Driver* d, int first, int end)
{
    const std::int64_t top = std::int64_t(d->m_rows) - d->m_origin_y;
    auto host = [](std::int64_t y) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(y, INT32_MIN, INT32_MAX));
    };
    HT_Span_Rows rows;
    rows.low = end - 1 >= d->m_rows - 3 ? INT32_MIN : host(top - (end - 1) - 4);
    rows.high = first <= 3 ? INT32_MAX : host(top - first + 4);
    return rows;
}

// The span action while the queue is drawn in order.
void gather_held_spans(HT_Renderer_Data* device, const HT_Rendition*, int count, const HT_Span* spans, std::int32_t)
{
    auto* d = static_cast<RASTER_Driver*>(device);
    gather_spans(d, d->m_raster.m_fills.drawing->blocks, count, spans, d->m_row_runs);
}

// Each polytriangle in turn, its page rows gathered and written at its end,
// as the polytriangle action draws when it holds nothing back.
void draw_in_order(RASTER_Driver* d, Fill_Queue& queue)
{
    const HT_Rendition rendition;
    Row_Runs& runs = d->m_row_runs;
    Gathering gathering(runs);
    for (const Fill_Queue::Entry& entry : queue.entries()) {
        queue.drawing = &entry;
        start_runs(d, entry.blocks, entry.value, entry.first_row, entry.last_row, runs);
        const HT_DCI_Point* t = queue.points(entry);
        for (int k = 0; k + 2 < entry.count; ++k)
            fill_triangle(d, &rendition, t + k, entry.width);
        runs.finish();
    }
}

// Strip by strip, the last polytriangle first, each pixel where no later
// one lies.
void draw_last_first(RASTER_Driver* d, Fill_Queue& queue)
{
    const HT_Rendition rendition;
    const auto& entries = queue.entries();
    const int strip = Atil::Image::strip_rows;
    // How many polytriangles reach each strip: a few thin ones leave most
    // strips alone.
    std::vector<int>& reaching = queue.reaching;
    const int first_strip = queue.first_row() / strip;
    std::fill(reaching.begin(), reaching.end(), 0);
    for (const Fill_Queue::Entry& entry : entries) {
        ++reaching[std::size_t(entry.first_row / strip - first_strip)];
        --reaching[std::size_t(entry.last_row / strip - first_strip + 1)];
    }
    int reach = 0;
    for (int first = first_strip * strip; first <= queue.last_row(); first += strip) {
        reach += reaching[std::size_t(first / strip - first_strip)];
        if (reach == 0)
            continue;
        const int end = std::min(first + strip, d->m_rows + 1);
        queue.strip_first = first;
        queue.strip_end = end;
        queue.cover.start(end - first, d->m_window_width + 1);
        queue.runs.start(end - first);
        d->span_rows = strip_host_rows(d, first, end);
        const std::int64_t low = d->span_rows.low, high = d->span_rows.high;
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
            if (entry->last_row < first || entry->first_row >= end)
                continue;
            if (queue.cover.covered(std::max(entry->first_row, first) - first,
                                    std::min(entry->last_row, end - 1) - first, entry->first_col, entry->last_col)) {
                if (queue.cover.full())
                    break;
                continue;
            }
            queue.drawing = &*entry;
            const HT_DCI_Point* t = queue.points(*entry);
            for (int k = 0; k + 2 < entry->count; ++k, ++t)
                if (std::max({t[0].y, t[1].y, t[2].y}) >= low && std::min({t[0].y, t[1].y, t[2].y}) <= high)
                    fill_triangle(d, &rendition, t, entry->width);
            queue.runs.finish(Uncovered_Writer{queue, *d->m_raster.m_context, entry->value});
        }
    }
}

// Held polytriangles whose area is at least this many times that of the
// page rows they span are drawn the last first.
constexpr double kOverlapping = 1.0;

// Whether the polytriangles held cover their rows of the page so many times
// over that skipping what later ones cover saves more than restarting each
// one strip after strip costs.
bool overlapping(const RASTER_Driver* d, const Fill_Queue& queue)
{
    const double spanned = double(queue.last_row() - queue.first_row() + 1) * (double(d->m_window_width) + 1);
    return queue.area() > kOverlapping * spanned;
}

}  // namespace

void raster_plotter_draw_queued_fills(RASTER_Driver* d)
{
    Fill_Queue& queue = d->m_raster.m_fills;
    if (queue.empty())
        return;
    if (!d->m_raster.m_context) {
        queue.clear();
        return;
    }
    // The renderer hands the spans to the queue's own action; the device's
    // action and rows come back however this ends.
    class Drawing {
    public:
        Drawing(RASTER_Driver* d, HT_Span_Action action) : m_d(d), m_action(d->span_action), m_rows(d->span_rows)
        {
            d->span_action.install(d, action);
        }
        Drawing(const Drawing&) = delete;
        Drawing& operator=(const Drawing&) = delete;
        ~Drawing()
        {
            m_d->span_action = m_action;
            m_d->span_rows = m_rows;
            m_d->m_raster.m_fills.drawing = nullptr;
            m_d->m_raster.m_fills.clear();
        }

    private:
        RASTER_Driver* m_d;
        HT_Action<HT_Span_Action> m_action;
        HT_Span_Rows m_rows;
    };
    try {
        if (overlapping(d, queue)) {
            Drawing drawing(d, draw_queued_spans);
            draw_last_first(d, queue);
        } else {
            Drawing drawing(d, gather_held_spans);
            draw_in_order(d, queue);
        }
    } catch (const Atil::MemoryException&) {
        raise_host_error(MSG_MEMORY_ALLOCATION, drawing_action_names::raster_plotter_draw_dci_polytriangle,
                         page_memory_detail(d).c_str(), kRasterDrawRevision);
    }
}

void raster_plotter_draw_dci_polytriangle(HT_Renderer_Data* device, const HT_Rendition* rendition, int count,
                                          const HT_DCI_Point* points)
{
    auto* d = static_cast<RASTER_Driver*>(device);
    if (!common_start(d, false))
        return;
    const float factor = rendition->scale_factor > 0 ? rendition->scale_factor : 1.0f;
    const int width = std::max(1, static_cast<int>(static_cast<float>(d->m_dpi) * 0.1f * factor));
    bool blocks = false;
    if (!rendition->clip_region && rendition->mode != 64 && count >= 3 && queues_fills(d, blocks) &&
        queue_fill(d, rendition, count, points, width, blocks))
        return;
    raster_plotter_draw_queued_fills(d);
    if (rendition->clip_region || rendition->mode == 64) {
        HD_Standard_Draw_DCI_Polytriangle(device, rendition, count, points);
        return;
    }
    // The spans of all the triangles are gathered and their page rows
    // written at the end: neighbouring triangles share an edge.
    Row_Runs& runs = d->m_row_runs;
    Gathering gathering(runs);
    if (count >= 3 && runs_for_dots(d, blocks)) {
        std::int64_t low = points[0].y, high = points[0].y;
        for (int k = 1; k < count; ++k) {
            low = std::min<std::int64_t>(low, points[k].y);
            high = std::max<std::int64_t>(high, points[k].y);
        }
        int first_row, last_row;
        page_rows_of(d, low, high, first_row, last_row);
        start_runs(d, blocks, dot_value(d, rendition, nullptr), first_row, last_row, runs);
    }
    for (int k = 0; k + 2 < count; ++k) {
        fill_triangle(d, rendition, points + k, width);
        if (!d->m_raster.m_context)
            return;
    }
    runs.finish();
}

void raster_plotter_draw_dci_bitonal_image(HT_Renderer_Data* device, const HT_Rendition* rendition,
                                           const HT_DCI_Point* start, const HT_DCI_Point* end, int row_bytes,
                                           const unsigned char* rows, const HT_Bitonal_Format* format)
{
    auto* d = static_cast<RASTER_Driver*>(device);
    if (!common_start(d))
        return;
    if (!format || *format != d->current_options().bitonal_format()) {
        HD_Standard_Draw_DCI_Bitonal_Image(device, rendition, start, end, row_bytes, rows, format);
        return;
    }
    Raster_Span area;
    if (row_bytes <= 0 || !rows || !raster_span(d, start, end, area))
        return;
    // A source row holds row_bytes * 8 pixels at most; the page clips the
    // columns of the packed row.
    const std::int64_t count = std::min<std::int64_t>(area.width, std::int64_t(row_bytes) * 8);
    std::int64_t first_col, end_col;
    area.columns(count, std::int64_t(d->m_window_width) + 1, first_col, end_col);
    if (first_col >= end_col)
        return;
    for (std::int64_t i = area.first_row; i < area.end_row; ++i)
        d->m_raster.m_context->putRow(static_cast<int>(area.y0 + i),
                                      static_cast<int>(area.x0 + first_col - first_col % 8),
                                      static_cast<int>(end_col - (first_col - first_col % 8)),
                                      rows + std::size_t(i) * std::size_t(row_bytes) + std::size_t(first_col / 8));
}

void raster_plotter_draw_index8_image(HT_Renderer_Data* device, const HT_Rendition*, const HT_DCI_Point* start,
                                      const HT_DCI_Point* end, int row_bytes, const unsigned char* rows)
{
    auto* d = static_cast<RASTER_Driver*>(device);
    if (!common_start(d))
        return;
    Raster_Span area;
    if (!rows || !raster_span(d, start, end, area))
        return;
    // Rows are row_bytes apart (packed when 0 or less) and hold at most that.
    const std::size_t stride = row_bytes > 0 ? std::size_t(row_bytes) : std::size_t(area.width);
    Image_Columns columns;
    if (!image_columns(d, area, row_bytes > 0 ? std::min<std::int64_t>(area.width, row_bytes) : area.width, columns))
        return;
    auto source_row = [&](std::int64_t i) { return rows + std::size_t(i) * stride + std::size_t(columns.first); };
    if (d->m_change_color == 0) {
        for (std::int64_t i = area.first_row; i < area.end_row; ++i)
            raster_plotter_put_byte_run(d, columns.page_x, static_cast<int>(area.y0 + i), columns.count, source_row(i));
        return;
    }
    std::unique_ptr<std::uint8_t[]> scratch(new (std::nothrow) std::uint8_t[std::size_t(columns.count)]);
    if (!scratch)
        fail_action(L"raster_plotter_draw_index8_image", MSG_MEMORY_ALLOCATION);
    std::uint8_t map[256];
    for (int index = 0; index < 256; ++index) {
        map[index] = static_cast<std::uint8_t>(index);
        if (d->m_draw_to_black == 1) {
            map[index] = index ? static_cast<std::uint8_t>(d->m_black_index) : 0;
            continue;
        }
        for (int rule = 0; rule < 3; ++rule)
            if (d->m_compare_index[rule] != -1 && d->m_compare_index[rule] == index) {
                map[index] = static_cast<std::uint8_t>(d->m_swap_index[rule]);
                break;
            }
    }
    for (std::int64_t i = area.first_row; i < area.end_row; ++i) {
        const unsigned char* source = source_row(i);
        for (int k = 0; k < columns.count; ++k)
            scratch[std::size_t(k)] = map[source[k]];
        raster_plotter_put_byte_run(d, columns.page_x, static_cast<int>(area.y0 + i), columns.count, scratch.get());
    }
}

void raster_plotter_draw_rgb32_image(HT_Renderer_Data* device, const HT_Rendition*, const HT_DCI_Point* start,
                                     const HT_DCI_Point* end, int row_bytes, const unsigned char* rows)
{
    auto* d = static_cast<RASTER_Driver*>(device);
    if (!common_start(d))
        return;
    Raster_Span area;
    if (!rows || !raster_span(d, start, end, area))
        return;
    // Pixels per row: what the row bytes hold, or the x extent read packed.
    const std::int64_t per_row = row_bytes > 0 ? row_bytes / 4 : area.width;
    Image_Columns columns;
    if (!image_columns(d, area, per_row, columns))
        return;
    std::unique_ptr<std::uint32_t[]> scratch(new (std::nothrow) std::uint32_t[std::size_t(columns.count)]);
    if (!scratch)
        fail_action(L"raster_plotter_draw_rgb32_image", MSG_MEMORY_ALLOCATION);

    // Substitution keys and replacements in the page's form.
    std::uint32_t key[3], replacement[3];
    for (int rule = 0; rule < 3; ++rule) {
        key[rule] = page_form(d->m_compare_color[rule]);
        replacement[rule] = page_form(d->m_swap_color[rule]);
    }
    const bool substitute = d->m_change_color == 1;
    const bool to_black = d->m_draw_to_black == 1;

    for (std::int64_t i = area.first_row; i < area.end_row; ++i) {
        const unsigned char* source = rows + (std::size_t(i) * std::size_t(per_row) + std::size_t(columns.first)) * 4;
        for (int k = 0; k < columns.count; ++k) {
            std::uint32_t host;
            std::memcpy(&host, source + std::size_t(k) * 4, 4);
            std::uint32_t pixel = page_pixel_of(host);
            if (substitute) {
                if (to_black) {
                    pixel |= 0xFFFFFFu;  // black in the page's form
                } else {
                    for (int rule = 0; rule < 3; ++rule)
                        if (d->m_convert_color[rule] == 1 && (pixel & 0xFFFFFFu) == key[rule]) {
                            pixel = (pixel & 0xFF000000u) | replacement[rule];
                            break;
                        }
                }
            }
            scratch[std::size_t(k)] = pixel;
        }
        d->m_raster.m_context->putRow(static_cast<int>(area.y0 + i), columns.page_x, columns.count, scratch.get());
    }
}

void raster_plotter_clear_drawing_buffer(HT_Renderer_Data* device)
{
    auto* d = static_cast<RASTER_Driver*>(device);
    d->RASTER_Driver::set_output_driver(d);
    if (!known_color_system(d))
        fail_action(L"raster_plotter_clear_drawing_buffer", DETAIL_COLOR_SYSTEM);
    // What is held back would be cleared at once.
    d->m_raster.m_fills.clear();
    if (d->m_raster.m_image)
        d->m_raster.m_image->clear();
}
