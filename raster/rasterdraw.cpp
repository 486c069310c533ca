// Drawing actions: dots, polytriangles, raster rows in the three colour
// systems with the user's colour substitution, and clearing. A host point
// (x, y) is page column x + m_origin_x and page row m_rows - (y + m_origin_y);
// nothing is ever written outside the page image.
#include "rasterdraw.h"
#include "errors.h"
#include "raster.h"

#include <algorithm>
#include <cstring>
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
// cancelled (the page image is then released) or the page is gone.
inline bool common_start(RASTER_Driver* d)
{
    d->RASTER_Driver::set_output_driver(d);
    if (d->m_progress && d->cancelled_now())
        return false;
    return d->m_raster.m_context != nullptr;
}

// The 1-bit page's ink for a host colour: on a non-black background black
// is ink, on a black background every other colour is.
inline int ink_bit(const RASTER_Driver* d, std::uint32_t color)
{
    const bool black = (color & 0xFFFFFFu) == 0;
    return (d->m_back_color & 0xFFFFFFu) ? black : !black;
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

bool raster_span(const RASTER_Driver* d, const HT_DCI_Point* start, const HT_DCI_Point* end, Raster_Span& s)
{
    const std::int64_t sy = std::int64_t(start->y) + d->m_origin_y;
    const std::int64_t sx = std::int64_t(start->x) + d->m_origin_x;
    if (sy < 0 || sy > d->m_rows || sx < 0 || sx > d->m_window_width)
        return false;
    const std::int64_t ex = std::int64_t(end->x) + d->m_origin_x;
    const std::int64_t fy0 = d->m_rows - sy;
    const std::int64_t fy1 = d->m_rows - (std::int64_t(end->y) + d->m_origin_y);
    s.x0 = std::min(sx, ex);
    s.width = std::max(sx, ex) - s.x0 + 1;
    s.y0 = std::min(fy0, fy1);
    const std::int64_t rows = std::max(fy0, fy1) - s.y0 + 1;
    s.first_row = std::max<std::int64_t>(0, -s.y0);
    s.end_row = std::min<std::int64_t>(rows, std::int64_t(d->m_rows) + 1 - s.y0);
    return s.first_row < s.end_row;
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
    Atil::ImageContext* ctx = d->m_raster.m_context;
    const int row = d->m_rows - y;
    switch (d->m_color_system) {
    case 0:
        ctx->put8(x, row, color ? static_cast<std::uint8_t>(*color) : rendition->color_index);
        break;
    case 1:
        ctx->put32(x, row, page_pixel_of(color ? *color : rendition->color));
        break;
    case 2:
        ctx->put1(x, row, ink_bit(d, color ? *color : rendition->color));
        break;
    default:
        fail_action(L"raster_plotter_draw_dci_dot", 116);
    }
}

namespace {

// The dot colour for the colour system: byte, converted colour or bit.
inline std::uint32_t dot_value(const RASTER_Driver* d, const HT_Rendition* rendition, const std::uint32_t* color)
{
    switch (d->m_color_system) {
    case 0:
        return color ? (*color & 0xFF) : rendition->color_index;
    case 1:
        return page_pixel_of(color ? *color : rendition->color);
    default:
        return static_cast<std::uint32_t>(ink_bit(d, color ? *color : rendition->color));
    }
}

inline void put_value(Atil::ImageContext* ctx, int color_system, int col, int row, std::uint32_t value)
{
    if (color_system == 0)
        ctx->put8(col, row, static_cast<std::uint8_t>(value));
    else if (color_system == 1)
        ctx->put32(col, row, value);
    else
        ctx->put1(col, row, static_cast<int>(value));
}

// The 4 x 4 blocks of the dots at columns X0 to X1 of flipped row F: the
// block columns run from the first dot's block to the last one's (they move
// by at most one column a dot), the rows are the same for all.
void put_blocks(RASTER_Driver* d, const HT_Rendition* rendition, std::int64_t X0, std::int64_t X1, int F,
                std::int32_t z, std::uint32_t value)
{
    const std::int64_t W = d->m_window_width;
    auto block_column = [W](std::int64_t X) { return X > W - 3 ? W - 3 : X > 0 ? X - 1 : 0; };
    const std::int64_t c0 = std::max<std::int64_t>(block_column(X0), 0);
    const std::int64_t c1 = std::min<std::int64_t>(block_column(X1) + 3, W);
    if (c0 > c1)
        return;
    const int r = std::max(0, std::min(F - 2, d->m_rows - 3));
    Atil::ImageContext* ctx = d->m_raster.m_context;
    const int system = d->m_color_system;
    for (int j = 0; j < 4; ++j) {
        const int row = r + j;
        if (row < 0 || row > d->m_rows)
            continue;
        if (!rendition->clip_region) {
            ctx->putRun(row, static_cast<int>(c0), static_cast<int>(c1 - c0 + 1), value);
            continue;
        }
        for (std::int64_t col = c0; col <= c1; ++col)
            if (rendition->clip_region->point_inside(HT_Point{float(col), float(d->m_rows - row), float(z)}))
                put_value(ctx, system, static_cast<int>(col), row, value);
    }
}

}  // namespace

void raster_plotter_draw_over400dpi_dci_dot(HT_Renderer_Data* device, const HT_Rendition* rendition,
                                            const HT_DCI_Point* point, const std::uint32_t* color)
{
    auto* d = static_cast<RASTER_Driver*>(device);
    if (!common_start(d))
        return;
    if (d->m_color_system < 0 || d->m_color_system > 2)
        fail_action(L"raster_plotter_draw_over400dpi_dci_dot", 116);
    const std::uint32_t value = dot_value(d, rendition, color);
    const std::int64_t X = std::int64_t(point->x) + d->m_origin_x;
    const int F = d->m_rows - (point->y + d->m_origin_y);
    put_blocks(d, rendition, X, X, F, point->z, value);
}

void raster_plotter_draw_dci_span(HT_Renderer_Data* device, const HT_Rendition* rendition, std::int32_t y,
                                  std::int32_t first, std::int32_t last, std::int32_t z)
{
    auto* d = static_cast<RASTER_Driver*>(device);
    const bool plain = d->dot_action.function == GUARDED_DRAWING_ACTION(raster_plotter_draw_dci_dot);
    const bool blocks = d->dot_action.function == GUARDED_DRAWING_ACTION(raster_plotter_draw_over400dpi_dci_dot);
    if ((!plain && !blocks) || d->m_color_system < 0 || d->m_color_system > 2) {
        // Dot by dot, as the dot action itself draws and fails.
        for (std::int64_t x = first; x <= last; ++x) {
            const HT_DCI_Point p{static_cast<std::int32_t>(x), y, z};
            d->dot_action.function(d->dot_action.owner, rendition, &p, nullptr);
        }
        return;
    }
    if (!common_start(d) || first > last)
        return;
    const std::uint32_t value = dot_value(d, rendition, nullptr);
    if (blocks) {
        put_blocks(d, rendition, std::int64_t(first) + d->m_origin_x, std::int64_t(last) + d->m_origin_x,
                   d->m_rows - (y + d->m_origin_y), z, value);
        return;
    }
    const int Y = y + d->m_origin_y;
    if (Y < 0 || Y > d->m_rows)
        return;
    const std::int64_t x0 = std::max<std::int64_t>(std::int64_t(first) + d->m_origin_x, 0);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t(last) + d->m_origin_x, d->m_window_width);
    if (x0 > x1)
        return;
    const int row = d->m_rows - Y;
    Atil::ImageContext* ctx = d->m_raster.m_context;
    if (!rendition->clip_region) {
        ctx->putRun(row, static_cast<int>(x0), static_cast<int>(x1 - x0 + 1), value);
        return;
    }
    for (std::int64_t X = x0; X <= x1; ++X) {
        const float px = float(X - d->m_origin_x);
        if (rendition->clip_region->point_inside(HT_Point{px, float(y), float(z)}))
            put_value(ctx, d->m_color_system, static_cast<int>(X), row, value);
    }
}

void raster_plotter_draw_dci_polytriangle(HT_Renderer_Data* device, const HT_Rendition* rendition, int count,
                                          const HT_DCI_Point* points)
{
    auto* d = static_cast<RASTER_Driver*>(device);
    if (!common_start(d))
        return;
    if (rendition->clip_region || rendition->mode == 64) {
        HD_Standard_Draw_DCI_Polytriangle(device, rendition, count, points);
        return;
    }
    const float factor = rendition->scale_factor > 0 ? rendition->scale_factor : 1.0f;
    const int width = std::max(1, static_cast<int>(static_cast<float>(d->m_dpi) * 0.1f * factor));
    for (int k = 0; k + 2 < count; ++k) {
        const HT_DCI_Point* t = points + k;
        const int min_x = std::min({t[0].x, t[1].x, t[2].x}), max_x = std::max({t[0].x, t[1].x, t[2].x});
        const int min_y = std::min({t[0].y, t[1].y, t[2].y}), max_y = std::max({t[0].y, t[1].y, t[2].y});
        HD_Fill_2DI_Polygon(device, rendition, 3, t, 1, width,
                            std::int64_t(max_x) - min_x > std::int64_t(max_y) - min_y, false);
        if (!d->m_raster.m_context)
            return;
    }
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
    Raster_Span s;
    if (row_bytes <= 0 || !rows || !raster_span(d, start, end, s))
        return;
    // A source row holds row_bytes * 8 pixels at most; the page clips the
    // columns of the packed row.
    const std::int64_t count = std::min<std::int64_t>(s.width, std::int64_t(row_bytes) * 8);
    std::int64_t first_col, end_col;
    s.columns(count, std::int64_t(d->m_window_width) + 1, first_col, end_col);
    if (first_col >= end_col)
        return;
    for (std::int64_t i = s.first_row; i < s.end_row; ++i)
        d->m_raster.m_context->putRow(static_cast<int>(s.y0 + i), static_cast<int>(s.x0 + first_col - first_col % 8),
                                      static_cast<int>(end_col - (first_col - first_col % 8)),
                                      rows + std::size_t(i) * std::size_t(row_bytes) + std::size_t(first_col / 8));
}

void raster_plotter_draw_index8_image(HT_Renderer_Data* device, const HT_Rendition*, const HT_DCI_Point* start,
                                      const HT_DCI_Point* end, int row_bytes, const unsigned char* rows)
{
    auto* d = static_cast<RASTER_Driver*>(device);
    if (!common_start(d))
        return;
    Raster_Span s;
    if (!rows || !raster_span(d, start, end, s))
        return;
    // Rows are row_bytes apart (packed when 0 or less) and hold at most that.
    const std::size_t stride = row_bytes > 0 ? std::size_t(row_bytes) : std::size_t(s.width);
    const std::int64_t count = row_bytes > 0 ? std::min<std::int64_t>(s.width, row_bytes) : s.width;
    std::int64_t first_col, end_col;
    s.columns(count, std::int64_t(d->m_window_width) + 1, first_col, end_col);
    if (first_col >= end_col)
        return;
    const int x = static_cast<int>(s.x0 + first_col);
    const int n = static_cast<int>(end_col - first_col);
    if (d->m_change_color == 0) {
        for (std::int64_t i = s.first_row; i < s.end_row; ++i)
            raster_plotter_put_byte_run(d, x, static_cast<int>(s.y0 + i), n,
                                        rows + std::size_t(i) * stride + std::size_t(first_col));
        return;
    }
    std::unique_ptr<std::uint8_t[]> scratch(new (std::nothrow) std::uint8_t[std::size_t(n)]);
    if (!scratch)
        fail_action(L"raster_plotter_draw_index8_image", 100);
    std::uint8_t map[256];
    for (int b = 0; b < 256; ++b) {
        map[b] = static_cast<std::uint8_t>(b);
        if (d->m_draw_to_black == 1) {
            map[b] = b ? static_cast<std::uint8_t>(d->m_black_index) : 0;
            continue;
        }
        for (int r = 0; r < 3; ++r)
            if (d->m_compare_index[r] != -1 && d->m_compare_index[r] == b) {
                map[b] = static_cast<std::uint8_t>(d->m_swap_index[r]);
                break;
            }
    }
    for (std::int64_t i = s.first_row; i < s.end_row; ++i) {
        const unsigned char* src = rows + std::size_t(i) * stride + std::size_t(first_col);
        for (int k = 0; k < n; ++k)
            scratch[std::size_t(k)] = map[src[k]];
        raster_plotter_put_byte_run(d, x, static_cast<int>(s.y0 + i), n, scratch.get());
    }
}

void raster_plotter_draw_rgb32_image(HT_Renderer_Data* device, const HT_Rendition*, const HT_DCI_Point* start,
                                     const HT_DCI_Point* end, int row_bytes, const unsigned char* rows)
{
    auto* d = static_cast<RASTER_Driver*>(device);
    if (!common_start(d))
        return;
    Raster_Span s;
    if (!rows || !raster_span(d, start, end, s))
        return;
    // Pixels per row: what the row bytes hold, or the x extent read packed.
    const std::int64_t per_row = row_bytes > 0 ? row_bytes / 4 : s.width;
    std::int64_t first_col, end_col;
    s.columns(per_row, std::int64_t(d->m_window_width) + 1, first_col, end_col);
    if (first_col >= end_col)
        return;
    const int x = static_cast<int>(s.x0 + first_col);
    const int n = static_cast<int>(end_col - first_col);
    std::unique_ptr<std::uint32_t[]> scratch(new (std::nothrow) std::uint32_t[std::size_t(n)]);
    if (!scratch)
        fail_action(L"raster_plotter_draw_rgb32_image", 100);

    // Substitution keys and replacements in the page's form.
    std::uint32_t key[3], replacement[3];
    for (int r = 0; r < 3; ++r) {
        key[r] = page_form(d->m_compare_color[r]);
        replacement[r] = page_form(d->m_swap_color[r]);
    }
    const bool substitute = d->m_change_color == 1;
    const bool to_black = d->m_draw_to_black == 1;

    for (std::int64_t i = s.first_row; i < s.end_row; ++i) {
        const unsigned char* src = rows + (std::size_t(i) * std::size_t(per_row) + std::size_t(first_col)) * 4;
        for (int k = 0; k < n; ++k) {
            std::uint32_t host;
            std::memcpy(&host, src + std::size_t(k) * 4, 4);
            std::uint32_t p = page_pixel_of(host);
            if (substitute) {
                if (to_black) {
                    p |= 0xFFFFFFu;
                } else {
                    for (int r = 0; r < 3; ++r)
                        if (d->m_convert_color[r] == 1 && (p & 0xFFFFFFu) == key[r]) {
                            p = (p & 0xFF000000u) | replacement[r];
                            break;
                        }
                }
            }
            scratch[std::size_t(k)] = p;
        }
        d->m_raster.m_context->putRow(static_cast<int>(s.y0 + i), x, n, scratch.get());
    }
}

void raster_plotter_clear_drawing_buffer(HT_Renderer_Data* device)
{
    auto* d = static_cast<RASTER_Driver*>(device);
    d->RASTER_Driver::set_output_driver(d);
    if (d->m_color_system < 0 || d->m_color_system > 2)
        fail_action(L"raster_plotter_clear_drawing_buffer", 116);
    if (d->m_raster.m_image)
        d->m_raster.m_image->clear();
}
