// The renderer's standard drawing: polygon fill and the fallbacks for
// polytriangles, bitonal rasters and images a device does not draw itself.
// Every pixel goes through the device's installed dot action.
#include "ht_renderer.h"
#include "ht_shared_image.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

inline void emit(HT_Renderer_Data* device, const HT_Rendition* rendition, std::int32_t x, std::int32_t y,
                 std::int32_t z, const std::uint32_t* color)
{
    const HT_DCI_Point p{x, y, z};
    device->dot_action.function(device->dot_action.owner, rendition, &p, color);
}

}

void HD_Fill_2DI_Polygon(HT_Renderer_Data* device, const HT_Rendition* rendition, int count, const HT_DCI_Point* points,
                         int stride, int, bool, bool)
{
    if (!device || !points || count < 3 || stride < 1 || !device->dot_action.usable())
        return;
    std::vector<HT_DCI_Point> v(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        v[static_cast<std::size_t>(i)] = points[static_cast<std::size_t>(i) * static_cast<std::size_t>(stride)];
    std::int32_t ymin = v[0].y, ymax = v[0].y;
    for (const HT_DCI_Point& p : v) {
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    const std::int32_t z = v[0].z;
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
    std::vector<double> xs;
    for (std::int64_t y = first_row; y < end_row; ++y) {
        xs.clear();
        for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
            const HT_DCI_Point& a = v[i];
            const HT_DCI_Point& b = v[j];
            // Half-open in y: an edge covers rows [lower end, upper end).
            if ((a.y <= y) != (b.y <= y))
                xs.push_back(a.x + double(y - a.y) * double(b.x - a.x) / double(b.y - a.y));
        }
        std::sort(xs.begin(), xs.end());
        for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
            const std::int64_t x0 = std::max(first_col, static_cast<std::int64_t>(std::ceil(xs[k])));
            const std::int64_t x1 = std::min(end_col, static_cast<std::int64_t>(std::ceil(xs[k + 1])));
            for (std::int64_t x = x0; x < x1; ++x)
                emit(device, rendition, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), z, nullptr);
        }
    }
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
