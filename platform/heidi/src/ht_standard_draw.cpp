// The renderer's standard drawing: polygon fill and the fallbacks for
// polytriangles, bitonal rasters and images a device does not draw itself.
// Every pixel goes through the device's installed dot action.
#include "ht_renderer.h"
#include "ht_shared_image.h"

#include <algorithm>
#include <climits>
#include <cmath>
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

// std::ceil of a crossing, which lies between two 32-bit columns, without
// the library call.
inline std::int64_t ceiling(double x)
{
    const auto whole = static_cast<std::int64_t>(x);
    return whole < x ? whole + 1 : whole;
}

// An edge that crosses rows, from its point a back to the point before it,
// b; it covers rows [low, high).
struct Edge {
    std::int32_t ax, ay, bx, by, low, high;

    // Where the edge crosses row y, rounded up: the column where the
    // polygon's pixels start or stop on that row.
    std::int64_t crossing(std::int64_t y) const
    {
        return ceiling(ax + double(y - ay) * double(std::int64_t(bx) - ax) / double(std::int64_t(by) - ay));
    }
};

// The rounded-up crossing of an edge, row after row, in whole numbers:
// ax + ceil(p / q) where p = (y - ay) * (bx - ax) * sign(by - ay) grows by
// `step` a row and q = |by - ay|. With every coordinate within
// kExactLimit the crossing above is off the true value by less than 2^-28,
// and a crossing that is not whole is at least 1 / q >= 2^-23 from the next
// whole column, so both round up to the same column.
struct Edge_Walk {
    static constexpr std::int32_t kExactLimit = 1 << 22;

    std::int64_t column = 0;                  // ax + ceil(p / q)
    std::int64_t excess = 0;                  // ceil(p / q) * q - p, in [0, q)
    std::int64_t whole = 0, part = 0, q = 1;  // step = whole * q + part, part in [0, q)
    bool started = false;

    void start(const Edge& edge, std::int64_t y)
    {
        const std::int64_t sign = edge.by > edge.ay ? 1 : -1;
        q = (std::int64_t(edge.by) - edge.ay) * sign;
        const std::int64_t step = (std::int64_t(edge.bx) - edge.ax) * sign;
        whole = step / q;
        part = step % q;
        if (part < 0) {
            part += q;
            --whole;
        }
        const std::int64_t p = (y - edge.ay) * step;
        std::int64_t up = p / q;
        if (p % q > 0)
            ++up;
        excess = up * q - p;
        column = edge.ax + up;
        started = true;
    }
    void next()
    {
        column += whole;
        excess -= part;
        if (excess < 0) {
            excess += q;
            ++column;
        }
    }
};

}  // namespace

void HD_Fill_2DI_Polygon(HT_Renderer_Data* device, const HT_Rendition* rendition, int count, const HT_DCI_Point* points,
                         int stride, int, bool, bool)
{
    if (!device || !points || count < 3 || stride < 1 || !device->dot_action.usable())
        return;
    // Polygons are mostly triangles and quadrilaterals: those stay on the
    // stack.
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
    auto point = [points, stride](int i) {
        return points[static_cast<std::size_t>(i) * static_cast<std::size_t>(stride)];
    };
    int edge_count = 0;
    std::int32_t ymin = points[0].y, ymax = points[0].y;
    bool exact = true;
    for (int i = 0, j = count - 1; i < count; j = i++) {
        const HT_DCI_Point a = point(i), b = point(j);
        ymin = std::min(ymin, a.y);
        ymax = std::max(ymax, a.y);
        exact = exact && std::abs(std::int64_t(a.x)) <= Edge_Walk::kExactLimit &&
                std::abs(std::int64_t(a.y)) <= Edge_Walk::kExactLimit;
        if (a.y != b.y)
            edges[edge_count++] = Edge{a.x, a.y, b.x, b.y, std::min(a.y, b.y), std::max(a.y, b.y)};
    }
    const std::int32_t z = points[0].z;
    // Nothing outside the renderer's window is emitted.
    const HT_Renderer_Options& window = device->current_options();
    std::int64_t first_row = ymin, end_row = ymax;
    std::int64_t first_col = INT32_MIN, end_col = std::int64_t(INT32_MAX) + 1;
    if (window.window_width() > 0 && window.window_height() > 0) {
        first_row = std::max<std::int64_t>(first_row, 0);
        end_row = std::min<std::int64_t>(end_row, std::int64_t(window.window_height()) + 1);
        first_col = 0;
        end_col = std::int64_t(window.window_width()) + 1;
    }
    // Spans go out in batches: a device can then merge what neighbouring
    // rows share.
    const bool spans = device->span_action.usable();
    HT_Span batch[256];
    int batched = 0;
    auto flush = [&] {
        if (batched > 0)
            device->span_action.function(device->span_action.owner, rendition, batched, batch, z);
        batched = 0;
    };
    for (std::int64_t y = first_row; y < end_row; ++y) {
        int n = 0;
        for (int e = 0; e < edge_count; ++e) {
            const Edge& edge = edges[e];
            if (edge.low <= y && y < edge.high) {
                std::int64_t x;
                if (!exact) {
                    x = edge.crossing(y);
                } else {
                    Edge_Walk& walk = walks[e];
                    if (walk.started)
                        walk.next();
                    else
                        walk.start(edge, y);
                    x = walk.column;
                }
                // Insertion in order: rounding up keeps the order of the
                // crossings.
                int k = n++;
                for (; k > 0 && xs[k - 1] > x; --k)
                    xs[k] = xs[k - 1];
                xs[k] = x;
            }
        }
        for (int k = 0; k + 1 < n; k += 2) {
            const std::int64_t x0 = std::max(first_col, xs[k]);
            const std::int64_t x1 = std::min(end_col, xs[k + 1]);
            if (x0 >= x1)
                continue;
            if (spans) {
                batch[batched++] = HT_Span{static_cast<std::int32_t>(y), static_cast<std::int32_t>(x0),
                                           static_cast<std::int32_t>(x1 - 1)};
                if (batched == int(std::size(batch)))
                    flush();
                continue;
            }
            for (std::int64_t x = x0; x < x1; ++x)
                emit(device, rendition, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), z, nullptr);
        }
    }
    flush();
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
