// The renderer's standard drawing: polygon fill and the fallbacks for
// polytriangles, bitonal rasters and images a device does not draw itself.
// Every pixel goes through the device's installed dot action.
#include "ht_renderer.h"
#include "ht_shared_image.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace {

inline void emit(HT_Renderer_Data* device, const HT_Rendition* rendition, std::int32_t x, std::int32_t y,
                 std::int32_t z, const std::uint32_t* color)
{
    const HT_DCI_Point p{x, y, z};
    device->dot_action.function(device->dot_action.owner, rendition, &p, color);
}

}

namespace {

// An edge that crosses rows, from its point a back to the point before it,
// b; it covers rows [low, high).
struct Edge {
    std::int32_t ax, ay, bx, by, low, high;
};

// Where an edge crosses row after row, rounded up (the column where the
// polygon's pixels start or stop on that row), in whole numbers:
// ax + ceil(p / q) where p = (y - ay) * (bx - ax) * sign(by - ay) grows by
// `step` a row and q = |by - ay|. Exact for any 32-bit points: |y - ay| <
// q < 2^32 and |step| < 2^32, so |p| < 2^64 fits an unsigned 64-bit
// magnitude, and what is kept from row to row stays below 2^34.
struct Edge_Walk {
    std::int64_t column = 0;                  // ax + ceil(p / q)
    std::int64_t excess = 0;                  // ceil(p / q) * q - p, in [0, q)
    std::int64_t whole = 0, part = 0, q = 1;  // step = whole * q + part, part in [0, q)
    bool started = false;

    void start(const Edge& edge, std::int64_t y)
    {
        const bool down = edge.by < edge.ay;
        q = down ? std::int64_t(edge.ay) - edge.by : std::int64_t(edge.by) - edge.ay;
        const std::int64_t step = down ? std::int64_t(edge.ax) - edge.bx : std::int64_t(edge.bx) - edge.ax;
        whole = step / q;
        part = step % q;
        if (part < 0) {
            part += q;
            --whole;
        }
        const std::int64_t rows = y - edge.ay;
        const auto magnitude = [](std::int64_t v) { return v < 0 ? std::uint64_t(-v) : std::uint64_t(v); };
        const std::uint64_t m = magnitude(rows) * magnitude(step);
        const auto uq = std::uint64_t(q);
        const auto times = static_cast<std::int64_t>(m / uq);
        const auto left = static_cast<std::int64_t>(m % uq);
        if ((rows < 0) == (step < 0)) {  // p = m >= 0
            column = edge.ax + times + (left > 0);
            excess = left > 0 ? q - left : 0;
        } else {  // p = -m
            column = edge.ax - times;
            excess = left;
        }
        started = true;
    }
    // Without a branch: whether the excess wraps follows the slope's
    // fraction, which no predictor follows.
    void next()
    {
        excess -= part;
        const bool wraps = excess < 0;
        excess += wraps ? q : 0;
        column += whole + wraps;
    }
};

// The rows and columns of the renderer's window, and the spans of a fill
// that go out to the device in batches: a device can then merge what
// neighbouring rows share. Without a span action every pixel goes to the
// dot action.
class Fill_Output {
public:
    Fill_Output(HT_Renderer_Data* device, const HT_Rendition* rendition, std::int32_t z, std::int64_t ymin,
                std::int64_t ymax)
        : m_device(device),
          m_rendition(rendition),
          m_z(z),
          m_spans(device->span_action.usable()),
          m_first_row(ymin),
          m_end_row(ymax)
    {
        const HT_Renderer_Options& window = device->current_options();
        if (window.window_width() > 0 && window.window_height() > 0) {
            m_first_row = std::max<std::int64_t>(m_first_row, 0);
            m_end_row = std::min<std::int64_t>(m_end_row, std::int64_t(window.window_height()) + 1);
            m_first_col = 0;
            m_end_col = std::int64_t(window.window_width()) + 1;
        }
        if (m_spans) {
            m_first_row = std::max<std::int64_t>(m_first_row, device->span_rows.low);
            m_end_row = std::min<std::int64_t>(m_end_row, std::int64_t(device->span_rows.high) + 1);
        }
    }
    Fill_Output(const Fill_Output&) = delete;
    Fill_Output& operator=(const Fill_Output&) = delete;

    // Rows [first_row, end_row) of the polygon lie in the window.
    std::int64_t first_row() const { return m_first_row; }
    std::int64_t end_row() const { return m_end_row; }

    // Columns [from, to) of row y, as far as they lie in the window.
    void span(std::int64_t y, std::int64_t from, std::int64_t to)
    {
        const std::int64_t x0 = std::max(m_first_col, from);
        const std::int64_t x1 = std::min(m_end_col, to);
        if (x0 >= x1)
            return;
        if (m_spans) {
            m_batch[m_batched++] =
                HT_Span{static_cast<std::int32_t>(y), static_cast<std::int32_t>(x0), static_cast<std::int32_t>(x1 - 1)};
            if (m_batched == int(std::size(m_batch)))
                flush();
            return;
        }
        for (std::int64_t x = x0; x < x1; ++x)
            emit(m_device, m_rendition, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), m_z, nullptr);
    }
    // Rows y to stop - 1 between the crossings of two edges, walked to row
    // stop - 1. The walks and the batch count stay in registers: the spans'
    // stores could otherwise alias them.
    void between(Edge_Walk& one, Edge_Walk& other, std::int64_t y, std::int64_t stop)
    {
        if (!m_spans) {
            for (;;) {
                span(y, std::min(one.column, other.column), std::max(one.column, other.column));
                if (++y == stop)
                    return;
                one.next();
                other.next();
            }
        }
        Edge_Walk a = one, b = other;
        const std::int64_t first_col = m_first_col, end_col = m_end_col;
        int batched = m_batched;
        for (;;) {
            const std::int64_t x0 = std::max(first_col, std::min(a.column, b.column));
            const std::int64_t x1 = std::min(end_col, std::max(a.column, b.column));
            if (x0 < x1) {
                m_batch[batched++] = HT_Span{static_cast<std::int32_t>(y), static_cast<std::int32_t>(x0),
                                             static_cast<std::int32_t>(x1 - 1)};
                if (batched == int(std::size(m_batch))) {
                    m_batched = batched;
                    flush();
                    batched = 0;
                }
            }
            if (++y == stop)
                break;
            a.next();
            b.next();
        }
        m_batched = batched;
        one = a;
        other = b;
    }
    void flush()
    {
        if (m_batched > 0)
            m_device->span_action.function(m_device->span_action.owner, m_rendition, m_batched, m_batch, m_z);
        m_batched = 0;
    }

private:
    HT_Renderer_Data* m_device;
    const HT_Rendition* m_rendition;
    std::int32_t m_z;
    bool m_spans;
    std::int64_t m_first_row, m_end_row;
    std::int64_t m_first_col = INT32_MIN, m_end_col = std::int64_t(INT32_MAX) + 1;
    HT_Span m_batch[256];
    int m_batched = 0;
};

// A triangle has two edges on every row it covers: the one from its lowest
// to its highest point, and one of the other two, the lower one up to the
// middle point and the upper one from there.
void fill_triangle(const HT_DCI_Point& p0, const HT_DCI_Point& p1, const HT_DCI_Point& p2, Fill_Output& out)
{
    const HT_DCI_Point* v[3] = {&p0, &p1, &p2};
    if (v[1]->y < v[0]->y)
        std::swap(v[0], v[1]);
    if (v[2]->y < v[1]->y)
        std::swap(v[1], v[2]);
    if (v[1]->y < v[0]->y)
        std::swap(v[0], v[1]);
    const HT_DCI_Point &low = *v[0], &middle = *v[1], &high = *v[2];
    const std::int64_t first = out.first_row(), end = out.end_row();
    if (first >= end)
        return;
    Edge_Walk tall, side;
    tall.start(Edge{low.x, low.y, high.x, high.y, low.y, high.y}, first);
    auto rows = [&](const HT_DCI_Point& a, const HT_DCI_Point& b, std::int64_t& y) {
        const std::int64_t stop = std::min<std::int64_t>(end, b.y);
        if (y >= stop)
            return;
        side.start(Edge{a.x, a.y, b.x, b.y, a.y, b.y}, y);
        out.between(tall, side, y, stop);
        y = stop;
    };
    std::int64_t y = first;
    rows(low, middle, y);
    if (y < end) {
        if (y > first)
            tall.next();
        rows(middle, high, y);
    }
}

}  // namespace

void HD_Fill_2DI_Polygon(HT_Renderer_Data* device, const HT_Rendition* rendition, int count, const HT_DCI_Point* points,
                         int stride, int, bool, bool)
{
    if (!device || !points || count < 3 || stride < 1 || !device->dot_action.usable())
        return;
    auto point = [points, stride](int i) {
        return points[static_cast<std::size_t>(i) * static_cast<std::size_t>(stride)];
    };
    if (count == 3) {
        const HT_DCI_Point a = point(0), b = point(1), c = point(2);
        Fill_Output out(device, rendition, a.z, std::min({a.y, b.y, c.y}), std::max({a.y, b.y, c.y}));
        fill_triangle(a, b, c, out);
        out.flush();
        return;
    }
    // Polygons are mostly quadrilaterals: those stay on the stack.
    Edge local_edges[8];
    Edge_Walk local_walks[8];
    std::int64_t local_xs[8];
    std::vector<Edge> many_edges;
    std::vector<Edge_Walk> many_walks;
    std::vector<std::int64_t> many_xs;
    Edge* edges = local_edges;
    Edge_Walk* walks = local_walks;
    std::int64_t* xs = local_xs;
    if (count > 8) {
        many_edges.resize(static_cast<std::size_t>(count));
        many_walks.resize(static_cast<std::size_t>(count));
        many_xs.resize(static_cast<std::size_t>(count));
        edges = many_edges.data();
        walks = many_walks.data();
        xs = many_xs.data();
    }
    int edge_count = 0;
    std::int32_t ymin = points[0].y, ymax = points[0].y;
    for (int i = 0, j = count - 1; i < count; j = i++) {
        const HT_DCI_Point a = point(i), b = point(j);
        ymin = std::min(ymin, a.y);
        ymax = std::max(ymax, a.y);
        if (a.y != b.y)
            edges[edge_count++] = Edge{a.x, a.y, b.x, b.y, std::min(a.y, b.y), std::max(a.y, b.y)};
    }
    Fill_Output out(device, rendition, points[0].z, ymin, ymax);
    for (std::int64_t y = out.first_row(), end = out.end_row(); y < end; ++y) {
        int n = 0;
        for (int e = 0; e < edge_count; ++e) {
            const Edge& edge = edges[e];
            if (edge.low <= y && y < edge.high) {
                Edge_Walk& walk = walks[e];
                if (walk.started)
                    walk.next();
                else
                    walk.start(edge, y);
                const std::int64_t x = walk.column;
                // Insertion in order: rounding up keeps the order of the
                // crossings.
                int k = n++;
                for (; k > 0 && xs[k - 1] > x; --k)
                    xs[k] = xs[k - 1];
                xs[k] = x;
            }
        }
        for (int k = 0; k + 1 < n; k += 2)
            out.span(y, xs[k], xs[k + 1]);
    }
    out.flush();
}

void HD_Standard_Draw_DCI_Polytriangle(HT_Renderer_Data* device, const HT_Rendition* rendition, int count,
                                       const HT_DCI_Point* points)
{
    for (int k = 0; k + 2 < count; ++k)
        HD_Fill_2DI_Polygon(device, rendition, 3, points + k, 1, 1, false, false);
}

void HD_Standard_Draw_DCI_Bitonal_Image(HT_Renderer_Data* device, const HT_Rendition* rendition,
                                        const HT_DCI_Point* start, const HT_DCI_Point* end, int row_bytes,
                                        const unsigned char* rows, const HT_Bitonal_Format* format)
{
    if (!device || !start || !end || !rows || row_bytes <= 0 || !device->dot_action.usable())
        return;
    const std::int64_t x0 = std::min(start->x, end->x);
    const std::int64_t top = std::max(start->y, end->y);
    const std::int64_t width = std::min<std::int64_t>(std::int64_t(std::abs(std::int64_t(end->x) - start->x)) + 1,
                                                      std::int64_t(row_bytes) * 8);
    const std::int64_t height = std::abs(std::int64_t(end->y) - start->y) + 1;
    const bool clear_is_ink = format && *format == 3;
    for (std::int64_t i = 0; i < height; ++i) {
        const unsigned char* row = rows + i * row_bytes;
        for (std::int64_t j = 0; j < width; ++j) {
            const bool bit = (row[j >> 3] >> (7 - (j & 7))) & 1;
            if (bit != clear_is_ink)
                emit(device, rendition, static_cast<std::int32_t>(x0 + j), static_cast<std::int32_t>(top - i), start->z,
                     nullptr);
        }
    }
}

void HD_Standard_Draw_DCI_Image(HT_Renderer_Data* device, const HT_Rendition* rendition, const HT_DCI_Point* corner,
                                const HT_Shared_Image* image)
{
    if (!device || !corner || !image || image->format != HT_Shared_Image::format_rgb32 || image->width <= 0 ||
        image->height <= 0 || !device->dot_action.usable())
        return;
    const std::size_t w = static_cast<std::size_t>(image->width);
    if (image->pixels.size() < w * static_cast<std::size_t>(image->height))
        return;
    for (int i = 0; i < image->height; ++i)
        for (int j = 0; j < image->width; ++j)
            emit(device, rendition, corner->x + j, corner->y - i, corner->z,
                 &image->pixels[static_cast<std::size_t>(i) * w + static_cast<std::size_t>(j)]);
}
