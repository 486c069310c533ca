// Shared-image drawing: images of format 9 are asked from their provider
// strip by strip, top first, at most 512 KiB of pixels a strip, and written
// into the page with the transparency rules of the colour system; other
// images go to the host's standard drawing.
#include "errors.h"
#include "raster.h"
#include "rasterdraw.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

const wchar_t kDrawIsm[] = L"raster_plotter_draw_dci_ism_image";
constexpr std::int64_t kStripBytes = 0x80000;

void next_serial(RASTER_Driver* d, ISM_Request& request)
{
    if (++d->m_image_serial == 0)
        d->m_image_serial = 1;
    request.serial = d->m_image_serial;
}

// The first two bytes of a colour field as a 16-bit index.
void set_index(std::uint8_t (&field)[4], int index)
{
    field[0] = static_cast<std::uint8_t>(index);
    field[1] = static_cast<std::uint8_t>(index >> 8);
}

int clip_coordinate(float v) { return v >= 0 ? static_cast<int>(v + 0.5f) : static_cast<int>(v - 0.499999f); }

enum class Format { index8, rgb32, packed1, values2 };

}

void raster_plotter_draw_dci_image(HT_Renderer_Data* device, const HT_Rendition* rendition, const HT_DCI_Point* corner,
                                   const HT_Shared_Image* image)
{
    auto* d = static_cast<RASTER_Driver*>(device);
    d->RASTER_Driver::set_output_driver(d);
    if (!image)
        return;
    if (image->format == HT_Shared_Image::format_provider) {
        const HT_DCI_Point bottom_left{corner->x, corner->y - image->height + 1, corner->z};
        raster_plotter_draw_dci_ism_image(device, rendition, &bottom_left, image->provider);
        return;
    }
    HD_Standard_Draw_DCI_Image(device, rendition, corner, image);
}

void raster_plotter_draw_3d_image(HT_Renderer_Data* device, const HT_Rendition* rendition, const float* corner,
                                  const HT_Shared_Image* image)
{
    const HT_DCI_Point p{static_cast<std::int32_t>(corner[0]), static_cast<std::int32_t>(corner[1]),
                         static_cast<std::int32_t>(corner[2])};
    raster_plotter_draw_dci_image(device, rendition, &p, image);
}

void raster_plotter_draw_dci_ism_image(HT_Renderer_Data* device, const HT_Rendition* rendition,
                                       const HT_DCI_Point* bottom_left, ISM_Provider* provider)
{
    auto* d = static_cast<RASTER_Driver*>(device);
    const std::int64_t X = std::int64_t(bottom_left->x) + d->m_origin_x;
    const std::int64_t Y = std::int64_t(bottom_left->y) + d->m_origin_y;
    d->RASTER_Driver::set_output_driver(d);
    if (!provider || !d->m_raster.m_context)
        return;
    const std::int64_t W = std::int64_t(provider->x1) - provider->x0 + 1;
    const std::int64_t H = std::int64_t(provider->y1) - provider->y0 + 1;
    if (W <= 0 || H <= 0)
        return;

    ISM_Request request;
    std::memset(&request, 0, sizeof request);
    request.x0 = provider->x0;
    request.x1 = provider->x1;
    request.value20 = provider->value20;
    request.value24_low = static_cast<std::uint16_t>(provider->value24);
    std::memcpy(request.block50, provider->block28, sizeof request.block50);
    request.background[0] = static_cast<std::uint8_t>(d->m_back_color);
    request.background[1] = static_cast<std::uint8_t>(d->m_back_color >> 8);
    request.background[2] = static_cast<std::uint8_t>(d->m_back_color >> 16);
    request.transparent[0] = 0x2A;
    request.transparent[1] = 0x4E;
    request.transparent[2] = 0x57;
    for (int i = 0; i < 3; ++i)
        request.foreground[i] = static_cast<std::uint8_t>(provider->foreground[i]);
    request.scale = 1.0;
    next_serial(d, request);

    const bool clipped = rendition && rendition->clip_region;
    const bool non_black_back = (d->m_back_color & 0xFFFFFFu) != 0;
    std::uint8_t colors[256 * 3] = {};
    Format format;
    std::int64_t row_bytes;
    switch (d->m_color_system) {
    case 0:
        for (int i = 0; i < 256; ++i) {
            const HT_RGBA& c = d->m_palette.entry(i);
            colors[i * 3] = c.r;
            colors[i * 3 + 1] = c.g;
            colors[i * 3 + 2] = c.b;
        }
        request.color_table = colors;
        format = Format::index8;
        request.bits_per_pixel = 8;
        request.kind = 1;
        next_serial(d, request);
        set_index(request.background, 0);
        set_index(request.transparent, 254);
        set_index(request.foreground, rendition ? rendition->color_index : 0);
        row_bytes = (W + 3) & ~std::int64_t(3);
        break;
    case 1:
        format = Format::rgb32;
        request.bits_per_pixel = 32;
        request.kind = 3;
        row_bytes = 4 * W;
        break;
    case 2:
        // Entries 0 white, 1 black; the 2-bit form adds two more whites.
        for (int i = 0; i < 4; ++i)
            std::memset(colors + i * 3, i == 1 ? 0 : 255, 3);
        request.color_table = colors;
        if (non_black_back && provider->transparent == 0 && clipped) {
            format = Format::packed1;
            request.bits_per_pixel = 1;
            request.kind = 0;
            set_index(request.background, 0);
            set_index(request.transparent, 0);
            set_index(request.foreground, 1);
            row_bytes = 4 * ((W + 31) / 32);
        } else {
            format = Format::values2;
            request.bits_per_pixel = 2;
            request.kind = 1;
            next_serial(d, request);
            set_index(request.background, non_black_back ? 2 : 1);
            set_index(request.transparent, 0);
            set_index(request.foreground, non_black_back ? 1 : 2);
            row_bytes = (W + 3) & ~std::int64_t(3);
        }
        break;
    default: {
        std::wstring detail = load_resource_string(116);
        raise_severe_error(MSG_SEVERE_ERROR, kDrawIsm, detail.c_str(), kRasterDrawRevision);
    }
    }

    const std::int64_t S = std::max<std::int64_t>(1, std::min<std::int64_t>(H, kStripBytes / row_bytes));
    request.strip_count = static_cast<std::uint16_t>((H + S - 1) / S);

    std::vector<std::int32_t> clip_points, clip_counts;
    std::vector<std::uint32_t> row_buffer;
    try {
        if (clipped) {
            const HT_Contour_Set_Data& region = *rendition->clip_region;
            for (const HT_Point& p : region.points()) {
                clip_points.push_back(clip_coordinate(p.x));
                clip_points.push_back(clip_coordinate(p.y));
            }
            clip_counts.assign(region.points_per_contour().begin(), region.points_per_contour().end());
            request.clip_points = clip_points.data();
            request.clip_contours = region.contour_count();
            request.clip_counts = clip_counts.data();
        }
        if (format == Format::rgb32)
            row_buffer.resize(static_cast<std::size_t>(W));
    } catch (const std::bad_alloc&) {
        std::wstring detail = load_resource_string(100);
        raise_host_error(MSG_MEMORY_ALLOCATION, kDrawIsm, detail.c_str(), kRasterDrawRevision);
    }

    const bool opaque = provider->transparent != 1 && !clipped;
    const std::int64_t page_width = std::int64_t(d->m_window_width) + 1;
    // Pixels i in [first_col, end_col) land on the page.
    const std::int64_t first_col = std::max<std::int64_t>(0, -X);
    const std::int64_t end_col = std::min<std::int64_t>(W, page_width - X);

    std::int64_t R = H;
    int number = 1;
    while (R > 0) {
        const std::int64_t n = std::min(S, R);
        request.first_row = static_cast<std::int32_t>(provider->y0 + R - n);
        request.last_row = static_cast<std::int32_t>(provider->y0 + R - 1);
        request.bounds[0] = request.x0;
        request.bounds[1] = request.first_row;
        request.bounds[2] = request.x1;
        request.bounds[3] = request.last_row;
        request.strip_number = static_cast<std::uint16_t>(number);
        std::memset(request.zerob4, 0, sizeof request.zerob4);

        // A cancel stops the drawing; what was drawn stays.
        if (d->RASTER_Driver::is_cancelled())
            return;
        provider->busy = 1;
        ISM_Strip* strip = provider->strip ? provider->strip(&request, provider->user, &provider->cookie) : nullptr;
        ++number;
        if (!strip)
            return;
        const bool usable = strip->status0c == 0 && strip->status0e == 0;
        Atil::ImageContext* ctx = d->m_raster.m_context;
        for (std::int64_t j = 0; usable && ctx && j < n && first_col < end_col; ++j) {
            const std::int64_t page_row = d->m_rows - Y - R + 1 + j;
            if (page_row < 0 || page_row > d->m_rows)
                continue;
            const int y = static_cast<int>(page_row);
            const std::uint8_t* src = strip->rows + j * std::int64_t(strip->row_bytes);
            switch (format) {
            case Format::index8:
                if (opaque) {
                    ctx->putRow(y, static_cast<int>(X + first_col), static_cast<int>(end_col - first_col),
                                src + first_col);
                } else {
                    for (std::int64_t i = first_col; i < end_col; ++i)
                        if (src[i] != 254)
                            ctx->put8(static_cast<int>(X + i), y, src[i]);
                }
                break;
            case Format::rgb32: {
                std::memcpy(row_buffer.data(), src, static_cast<std::size_t>(W) * 4);
                for (std::int64_t i = first_col; i < end_col; ++i) {
                    std::uint32_t& p = row_buffer[static_cast<std::size_t>(i)];
                    if ((p & 0xFFFFFFu) == 0)
                        p |= 0xFFFFFFu;
                    else if ((p & 0xFFFFFFu) == 0xFFFFFFu)
                        p &= 0xFF000000u;
                }
                if (opaque) {
                    ctx->putRow(y, static_cast<int>(X + first_col), static_cast<int>(end_col - first_col),
                                row_buffer.data() + first_col);
                } else {
                    for (std::int64_t i = first_col; i < end_col; ++i) {
                        const std::uint32_t p = row_buffer[static_cast<std::size_t>(i)];
                        if ((p >> 24) != 0 && (p & 0xFFFFFFu) != 0x574E2Au)
                            ctx->put32(static_cast<int>(X + i), y, p);
                    }
                }
                break;
            }
            case Format::packed1:
                ctx->putRow(y, static_cast<int>(X), static_cast<int>(W), src);
                break;
            case Format::values2:
                for (std::int64_t i = first_col; i < end_col; ++i) {
                    if (src[i] == 1)
                        ctx->put1(static_cast<int>(X + i), y, 1);
                    else if (src[i] == 2 || src[i] == 3)
                        ctx->put1(static_cast<int>(X + i), y, 0);
                }
                break;
            }
        }
        provider->busy = 0;
        if (provider->release)
            provider->release(strip, provider->user, provider->cookie);
        if (!usable)
            return;
        R -= n;
    }
}
