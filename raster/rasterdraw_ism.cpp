// Shared-image drawing: images of format 9 are asked from their provider
// strip by strip, top first, at most 512 KiB of pixels a strip, and written
// into the page with the transparency rules of the colour system; other
// images go to the host's standard drawing.
#include "colour_rules.h"
#include "errors.h"
#include "raster.h"
#include "rasterdraw.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

const wchar_t kDrawIsm[] = L"raster_plotter_draw_dci_ism_image";
// A strip holds at most this many bytes of pixels, but always one row.
constexpr std::int64_t kStripBytes = 0x80000;
// Pixels that leave the page as it is: this colour in 32-bit strips (red
// 0x2A, green 0x4E, blue 0x57; red in the low byte) and this index in
// 8-bit strips.
constexpr std::uint32_t kTransparentColor = 0x574E2Au;
constexpr std::uint8_t kTransparentIndex = 254;
// The red, green and blue bytes of a 32-bit pixel or colour.
constexpr std::uint32_t kRgbBits = 0xFFFFFFu;

// How the provider is asked to deliver its rows.
enum class Format {
    index8,   // palette indexes, one byte a pixel
    rgb32,    // red, green, blue and a fourth byte
    packed1,  // one bit a pixel, the leftmost in the top bit
    values2,  // one byte a pixel: 1 ink, 2 and 3 paper, others transparent
};

// The first three bytes of a colour field: red, green, blue of a colour
// with red in the low byte.
void set_rgb(std::uint8_t (&field)[4], std::uint32_t color)
{
    field[0] = static_cast<std::uint8_t>(color);
    field[1] = static_cast<std::uint8_t>(color >> 8);
    field[2] = static_cast<std::uint8_t>(color >> 16);
}

// The first two bytes of a colour field as a 16-bit index.
void set_index(std::uint8_t (&field)[4], int index)
{
    field[0] = static_cast<std::uint8_t>(index);
    field[1] = static_cast<std::uint8_t>(index >> 8);
}

int clip_coordinate(float v) { return v >= 0 ? static_cast<int>(v + 0.5f) : static_cast<int>(v - 0.499999f); }

std::int64_t padded_to_4(std::int64_t bytes) { return (bytes + 3) & ~std::int64_t(3); }

// One drawing of a provider's image: the request it keeps up to date strip
// by strip, and what the strips' rows are written with. The request points
// into this object, which therefore stays where it is.
class Ism_Drawing {
public:
    Ism_Drawing(RASTER_Driver* device, const HT_Rendition* rendition, const HT_DCI_Point& bottom_left,
                ISM_Provider& provider);
    Ism_Drawing(const Ism_Drawing&) = delete;
    Ism_Drawing& operator=(const Ism_Drawing&) = delete;

    bool empty() const { return m_width <= 0 || m_height <= 0; }
    void fill_request();
    void choose_format();
    void plan_strips();
    void keep_clip_points_and_row_buffer();
    void draw_strips();

private:
    void next_serial();
    void set_format(Format format, int bits_per_pixel, int kind, std::int64_t row_bytes);
    void set_indexes(int background, int transparent, int foreground);
    void use_palette_indexes();
    void use_rgb();
    void use_black_and_white_table();
    void use_packed_bits();
    void use_bit_values();

    void ask_for_rows(std::int64_t rows_left, std::int64_t strip_rows, int number);
    ISM_Strip* next_strip();
    void give_back(ISM_Strip* strip);
    void draw_rows(const ISM_Strip& strip, std::int64_t rows_left, std::int64_t strip_rows);
    void draw_index8_row(Atil::ImageContext& page, int y, const std::uint8_t* src);
    void draw_rgb32_row(Atil::ImageContext& page, int y, const std::uint8_t* src);
    void draw_packed_row(Atil::ImageContext& page, int y, const std::uint8_t* src);
    void draw_values2_row(Atil::ImageContext& page, int y, const std::uint8_t* src);

    RASTER_Driver* const m_device;
    const HT_Rendition* const m_rendition;
    ISM_Provider& m_provider;
    // The bottom-left pixel on the page, and the image's size.
    const std::int64_t m_x, m_y, m_width, m_height;
    const bool m_clipped;
    // Opaque unless the image says it has transparent pixels or a clip
    // region leaves parts of it out.
    const bool m_opaque;
    // Pixels i in [m_first_col, m_end_col) land on the page.
    const std::int64_t m_first_col, m_end_col;

    ISM_Request m_request;
    std::uint8_t m_colors[256 * 3] = {};  // red, green, blue
    Format m_format = Format::rgb32;
    std::int64_t m_row_bytes = 0;
    std::int64_t m_rows_per_strip = 0;
    std::vector<std::int32_t> m_clip_points, m_clip_counts;
    std::vector<std::uint32_t> m_row_buffer;  // 32-bit rows, exchanged before they are written
};

Ism_Drawing::Ism_Drawing(RASTER_Driver* device, const HT_Rendition* rendition, const HT_DCI_Point& bottom_left,
                         ISM_Provider& provider)
    : m_device(device),
      m_rendition(rendition),
      m_provider(provider),
      m_x(std::int64_t(bottom_left.x) + device->m_origin_x),
      m_y(std::int64_t(bottom_left.y) + device->m_origin_y),
      m_width(std::int64_t(provider.x1) - provider.x0 + 1),
      m_height(std::int64_t(provider.y1) - provider.y0 + 1),
      m_clipped(rendition && rendition->clip_region),
      m_opaque(provider.transparent != 1 && !m_clipped),
      m_first_col(std::max<std::int64_t>(0, -m_x)),
      m_end_col(std::min<std::int64_t>(m_width, std::int64_t(device->m_window_width) + 1 - m_x))
{
    std::memset(&m_request, 0, sizeof m_request);
}

// Bounds, the provider's values and the colour fields as the 32-bit format
// has them.
void Ism_Drawing::fill_request()
{
    m_request.x0 = m_provider.x0;
    m_request.x1 = m_provider.x1;
    m_request.passed_value = m_provider.passed_value;
    m_request.passed_word = static_cast<std::uint16_t>(m_provider.passed_word);
    std::memcpy(m_request.passed_block, m_provider.passed_block, sizeof m_request.passed_block);
    set_rgb(m_request.background, m_device->m_back_color);
    set_rgb(m_request.transparent, kTransparentColor);
    for (int i = 0; i < 3; ++i)
        m_request.foreground[i] = static_cast<std::uint8_t>(m_provider.foreground[i]);
    m_request.scale = 1.0;
    next_serial();
}

void Ism_Drawing::next_serial()
{
    if (++m_device->m_image_serial == 0)
        m_device->m_image_serial = 1;
    m_request.serial = m_device->m_image_serial;
}

void Ism_Drawing::choose_format()
{
    switch (m_device->m_color_system) {
    case COLOR_SYSTEM_PALETTE:
        use_palette_indexes();
        break;
    case COLOR_SYSTEM_RGB:
        use_rgb();
        break;
    case COLOR_SYSTEM_BITONAL:
        if ((m_device->m_back_color & kRgbBits) != 0 && m_provider.transparent == 0 && m_clipped)
            use_packed_bits();
        else
            use_bit_values();
        break;
    default: {
        const std::wstring detail = load_resource_string(DETAIL_COLOR_SYSTEM);
        raise_severe_error(MSG_SEVERE_ERROR, kDrawIsm, detail.c_str(), kRasterDrawRevision);
    }
    }
}

void Ism_Drawing::set_format(Format format, int bits_per_pixel, int kind, std::int64_t row_bytes)
{
    m_format = format;
    m_request.bits_per_pixel = static_cast<std::uint16_t>(bits_per_pixel);
    m_request.kind = kind;
    m_row_bytes = row_bytes;
}

// The indexed formats keep the third byte of each colour field.
void Ism_Drawing::set_indexes(int background, int transparent, int foreground)
{
    set_index(m_request.background, background);
    set_index(m_request.transparent, transparent);
    set_index(m_request.foreground, foreground);
}

void Ism_Drawing::use_palette_indexes()
{
    for (int i = 0; i < 256; ++i) {
        const HT_RGBA& c = m_device->m_palette.entry(i);
        m_colors[i * 3] = c.r;
        m_colors[i * 3 + 1] = c.g;
        m_colors[i * 3 + 2] = c.b;
    }
    m_request.color_table = m_colors;
    set_format(Format::index8, 8, IMAGE_KIND_INDEX8, padded_to_4(m_width));
    next_serial();
    set_indexes(0, kTransparentIndex, m_rendition ? m_rendition->color_index : 0);
}

void Ism_Drawing::use_rgb() { set_format(Format::rgb32, 32, IMAGE_KIND_RGB32, 4 * m_width); }

// Entries 0 white, 1 black; the 2-bit form adds two more whites.
void Ism_Drawing::use_black_and_white_table()
{
    for (int i = 0; i < 4; ++i)
        std::memset(m_colors + i * 3, i == 1 ? 0 : 255, 3);
    m_request.color_table = m_colors;
}

void Ism_Drawing::use_packed_bits()
{
    use_black_and_white_table();
    set_format(Format::packed1, 1, IMAGE_KIND_BITONAL, 4 * ((m_width + 31) / 32));
    set_indexes(0, 0, 1);
}

void Ism_Drawing::use_bit_values()
{
    use_black_and_white_table();
    set_format(Format::values2, 2, IMAGE_KIND_INDEX8, padded_to_4(m_width));
    next_serial();
    const bool back_not_black = (m_device->m_back_color & kRgbBits) != 0;
    set_indexes(back_not_black ? 2 : 1, 0, back_not_black ? 1 : 2);
}

void Ism_Drawing::plan_strips()
{
    m_rows_per_strip = std::max<std::int64_t>(1, std::min<std::int64_t>(m_height, kStripBytes / m_row_bytes));
    m_request.strip_count = static_cast<std::uint16_t>((m_height + m_rows_per_strip - 1) / m_rows_per_strip);
}

// Both live until the drawing ends: the provider reads the clip points with
// every strip.
void Ism_Drawing::keep_clip_points_and_row_buffer()
{
    try {
        if (m_clipped) {
            const HT_Contour_Set_Data& region = *m_rendition->clip_region;
            for (const HT_Point& p : region.points()) {
                m_clip_points.push_back(clip_coordinate(p.x));
                m_clip_points.push_back(clip_coordinate(p.y));
            }
            m_clip_counts.assign(region.points_per_contour().begin(), region.points_per_contour().end());
            m_request.clip_points = m_clip_points.data();
            m_request.clip_contours = region.contour_count();
            m_request.clip_counts = m_clip_counts.data();
        }
        if (m_format == Format::rgb32)
            m_row_buffer.resize(static_cast<std::size_t>(m_width));
    } catch (const std::bad_alloc&) {
        const std::wstring detail = load_resource_string(MSG_MEMORY_ALLOCATION);
        raise_host_error(MSG_MEMORY_ALLOCATION, kDrawIsm, detail.c_str(), kRasterDrawRevision);
    }
}

// From the top down; each strip is given back before the next is asked for.
void Ism_Drawing::draw_strips()
{
    int number = 1;
    for (std::int64_t rows_left = m_height; rows_left > 0;) {
        const std::int64_t strip_rows = std::min(m_rows_per_strip, rows_left);
        ask_for_rows(rows_left, strip_rows, number);
        // A cancel stops the drawing; what was drawn stays.
        if (m_device->RASTER_Driver::is_cancelled())
            return;
        ISM_Strip* strip = next_strip();
        ++number;
        if (!strip)
            return;
        const bool usable = strip->status[0] == 0 && strip->status[1] == 0;
        if (usable) {
            try {
                draw_rows(*strip, rows_left, strip_rows);
            } catch (...) {
                // The strip goes back to its provider whatever stops the drawing.
                give_back(strip);
                throw;
            }
        }
        give_back(strip);
        if (!usable)
            return;
        rows_left -= strip_rows;
    }
}

// The strip_rows highest provider rows of those not drawn yet.
void Ism_Drawing::ask_for_rows(std::int64_t rows_left, std::int64_t strip_rows, int number)
{
    m_request.first_row = static_cast<std::int32_t>(m_provider.y0 + rows_left - strip_rows);
    m_request.last_row = static_cast<std::int32_t>(m_provider.y0 + rows_left - 1);
    m_request.bounds[0] = m_request.x0;
    m_request.bounds[1] = m_request.first_row;
    m_request.bounds[2] = m_request.x1;
    m_request.bounds[3] = m_request.last_row;
    m_request.strip_number = static_cast<std::uint16_t>(number);
    std::memset(m_request.cleared_per_strip, 0, sizeof m_request.cleared_per_strip);
}

ISM_Strip* Ism_Drawing::next_strip()
{
    m_provider.busy = 1;
    return m_provider.strip ? m_provider.strip(&m_request, m_provider.user, &m_provider.cookie) : nullptr;
}

void Ism_Drawing::give_back(ISM_Strip* strip)
{
    m_provider.busy = 0;
    if (m_provider.release)
        m_provider.release(strip, m_provider.user, m_provider.cookie);
}

// Strip row 0 is the top row of the strip.
void Ism_Drawing::draw_rows(const ISM_Strip& strip, std::int64_t rows_left, std::int64_t strip_rows)
{
    Atil::ImageContext* page = m_device->m_raster.m_context;
    if (!page || m_first_col >= m_end_col)
        return;
    for (std::int64_t strip_row = 0; strip_row < strip_rows; ++strip_row) {
        const std::int64_t page_row = m_device->m_rows - m_y - rows_left + 1 + strip_row;
        if (page_row < 0 || page_row > m_device->m_rows)
            continue;
        const int y = static_cast<int>(page_row);
        const std::uint8_t* src = strip.rows + strip_row * std::int64_t(strip.row_bytes);
        switch (m_format) {
        case Format::index8:
            draw_index8_row(*page, y, src);
            break;
        case Format::rgb32:
            draw_rgb32_row(*page, y, src);
            break;
        case Format::packed1:
            draw_packed_row(*page, y, src);
            break;
        case Format::values2:
            draw_values2_row(*page, y, src);
            break;
        }
    }
}

void Ism_Drawing::draw_index8_row(Atil::ImageContext& page, int y, const std::uint8_t* src)
{
    if (m_opaque) {
        page.putRow(y, static_cast<int>(m_x + m_first_col), static_cast<int>(m_end_col - m_first_col),
                    src + m_first_col);
        return;
    }
    for (std::int64_t i = m_first_col; i < m_end_col; ++i)
        if (src[i] != kTransparentIndex)
            page.put8(static_cast<int>(m_x + i), y, src[i]);
}

void Ism_Drawing::draw_rgb32_row(Atil::ImageContext& page, int y, const std::uint8_t* src)
{
    std::memcpy(m_row_buffer.data(), src, static_cast<std::size_t>(m_width) * 4);
    for (std::int64_t i = m_first_col; i < m_end_col; ++i)
        m_row_buffer[static_cast<std::size_t>(i)] = black_white_exchanged(m_row_buffer[static_cast<std::size_t>(i)]);
    if (m_opaque) {
        page.putRow(y, static_cast<int>(m_x + m_first_col), static_cast<int>(m_end_col - m_first_col),
                    m_row_buffer.data() + m_first_col);
        return;
    }
    // A fourth byte of 0 is transparent too.
    for (std::int64_t i = m_first_col; i < m_end_col; ++i) {
        const std::uint32_t p = m_row_buffer[static_cast<std::size_t>(i)];
        if ((p >> 24) != 0 && (p & kRgbBits) != kTransparentColor)
            page.put32(static_cast<int>(m_x + i), y, p);
    }
}

// The row is written whole; the page drops what lies outside it.
void Ism_Drawing::draw_packed_row(Atil::ImageContext& page, int y, const std::uint8_t* src)
{
    page.putRow(y, static_cast<int>(m_x), static_cast<int>(m_width), src);
}

void Ism_Drawing::draw_values2_row(Atil::ImageContext& page, int y, const std::uint8_t* src)
{
    for (std::int64_t i = m_first_col; i < m_end_col; ++i) {
        if (src[i] == 1)
            page.put1(static_cast<int>(m_x + i), y, 1);
        else if (src[i] == 2 || src[i] == 3)
            page.put1(static_cast<int>(m_x + i), y, 0);
    }
}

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
    d->RASTER_Driver::set_output_driver(d);
    if (!provider || !d->m_raster.m_context)
        return;
    raster_plotter_draw_held_fills(d);
    Ism_Drawing drawing(d, rendition, *bottom_left, *provider);
    if (drawing.empty())
        return;
    drawing.fill_request();
    drawing.choose_format();
    drawing.plan_strips();
    drawing.keep_clip_points_and_row_buffer();
    drawing.draw_strips();
}
