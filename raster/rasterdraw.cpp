// Drawing actions: dots, polytriangles, raster rows in the three colour
// systems with the user's colour substitution, and clearing. A host point
// (x, y) is page column x + m_origin_x and page row m_rows - (y + m_origin_y);
// nothing is ever written outside the page image.
#include "rasterdraw.h"
#include "errors.h"
#include "page_dots.h"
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
// cancelled (the page image is then released) or the page is gone. What
// the action draws goes over the held fills, which are drawn first unless
// told otherwise.
inline bool common_start(RASTER_Driver* d, bool draw_held = true)
{
    d->RASTER_Driver::set_output_driver(d);
    if (d->m_progress && d->cancelled_now())
        return false;
    if (!d->m_raster.m_context)
        return false;
    if (draw_held && !d->m_raster.m_held_fills.empty())
        raster_plotter_draw_held_fills(d);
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

void raster_plotter_install_dot_action(RASTER_Driver* device)
{
    device->m_block_dots = device->m_dpi > 400;
    device->m_own_dot_action = device->m_block_dots ? GUARDED_DRAWING_ACTION(raster_plotter_draw_over400dpi_dci_dot)
                                                    : GUARDED_DRAWING_ACTION(raster_plotter_draw_dci_dot);
    device->dot_action.install(device, device->m_own_dot_action);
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
// last_column of host row y land: the block columns run from the first
// dot's block to the last one's (they move by at most one column a dot),
// the rows are the same for all.
struct Block_Area {
    int first_row = 0, last_row = -1;
    std::int64_t first_column = 0, last_column = -1;
    bool empty() const { return first_row > last_row || first_column > last_column; }
};

Block_Area block_area(const Dot_Page& page, std::int64_t first_column, std::int64_t last_column, std::int64_t y)
{
    Block_Area area;
    page.block_columns(first_column, last_column, area.first_column, area.last_column);
    area.first_row = static_cast<int>(page.block_row(y));
    area.last_row = static_cast<int>(std::min<std::int64_t>(area.first_row + 3, page.rows()));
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

Block_Area span_blocks(const RASTER_Driver* d, const HT_Span& span)
{
    if (span.first > span.last)
        return Block_Area{};
    const Dot_Page page(d);
    return block_area(page, page.column(span.first), page.column(span.last), span.y);
}

void put_clipped_span(RASTER_Driver* d, const HT_Rendition* rendition, const HT_Span& span, std::int32_t z,
                      std::uint32_t value)
{
    int row, first, last;
    if (!Dot_Page(d).span_on_page(span, row, first, last))
        return;
    for (int column = first; column <= last; ++column) {
        const float host_x = float(column - d->m_origin_x);
        if (rendition->clip_region->point_inside(HT_Point{host_x, float(span.y), float(z)}))
            put_value(d->m_raster.m_context, d->m_color_system, column, row, value);
    }
}

// Whether the spans of the device's span action are written as runs: the
// installed dot action is the one the device installed, in a colour system
// it knows. `blocks`: its dots are 4 x 4 blocks.
bool runs_for_dots(const RASTER_Driver* d, bool& blocks)
{
    blocks = d->m_block_dots;
    return d->dot_action.function == d->m_own_dot_action && known_color_system(d);
}

// Whether the renderer hands this device's fills to its own span action,
// whose runs a held fill is drawn with.
bool holds_fills(const RASTER_Driver* d, bool& blocks)
{
    return d->span_action.usable() && d->span_action.function == GUARDED_DRAWING_ACTION(raster_plotter_draw_dci_span) &&
           runs_for_dots(d, blocks);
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
    const Dot_Page page(d);
    const std::int64_t column = page.column(point->x);
    put_blocks(d, rendition, block_area(page, column, column, point->y), point->z, dot_value(d, rendition, color));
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
    const Dot_Page page(d);
    Row_Runs& runs = d->m_row_runs;
    if (runs.gathering()) {
        // Inside a polytriangle: its strip's rows are written when it ends.
        if (runs.value() == value) {
            page.gather_spans(blocks, count, spans, runs);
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
    Gathering gathering(runs);
    start_runs(d, blocks, value, page.rows_of(blocks, low, high), runs);
    page.gather_spans(blocks, count, spans, runs);
    runs.finish();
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
    if (!rendition->clip_region && rendition->mode != 64 && count >= 3 && holds_fills(d, blocks) &&
        d->m_raster.m_held_fills.hold(d, dot_value(d, rendition, nullptr), count, points, width, blocks))
        return;
    raster_plotter_draw_held_fills(d);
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
        start_runs(d, blocks, dot_value(d, rendition, nullptr), Dot_Page(d).rows_of(blocks, low, high), runs);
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
    // The held fills would be cleared at once.
    d->m_raster.m_held_fills.clear();
    if (d->m_raster.m_image)
        d->m_raster.m_image->clear();
}
