// The drawing actions the raster device installs in its renderer's action
// records: each is called with the device and paints into its page image.
#pragma once

#include "colour_rules.h"
#include "export.h"

#include <ht_renderer.h>
#include <ht_shared_image.h>

#include <cstdint>

void raster_plotter_draw_dci_dot(HT_Renderer_Data* device, const HT_Rendition* rendition, const HT_DCI_Point* point,
                                 const std::uint32_t* color);
void raster_plotter_draw_over400dpi_dci_dot(HT_Renderer_Data* device, const HT_Rendition* rendition,
                                            const HT_DCI_Point* point, const std::uint32_t* color);
// Runs of dots, each of one row, as the installed dot action (of either
// kind) draws them one by one; the renderer's polygon fill hands over its
// spans.
void raster_plotter_draw_dci_span(HT_Renderer_Data* device, const HT_Rendition* rendition, int count,
                                  const HT_Span* spans, std::int32_t z);
void raster_plotter_draw_dci_polytriangle(HT_Renderer_Data* device, const HT_Rendition* rendition, int count,
                                          const HT_DCI_Point* points);
void raster_plotter_draw_dci_bitonal_image(HT_Renderer_Data* device, const HT_Rendition* rendition,
                                           const HT_DCI_Point* start, const HT_DCI_Point* end, int row_bytes,
                                           const unsigned char* rows, const HT_Bitonal_Format* format);
void raster_plotter_draw_index8_image(HT_Renderer_Data* device, const HT_Rendition* rendition,
                                      const HT_DCI_Point* start, const HT_DCI_Point* end, int row_bytes,
                                      const unsigned char* rows);
void raster_plotter_draw_rgb32_image(HT_Renderer_Data* device, const HT_Rendition* rendition, const HT_DCI_Point* start,
                                     const HT_DCI_Point* end, int row_bytes, const unsigned char* rows);
void raster_plotter_clear_drawing_buffer(HT_Renderer_Data* device);

class RASTER_Driver;
// Installs the dot action of the device's resolution (above 400 dpi the
// 4 x 4 dot) and keeps the shape of its dots for the spans and the held
// fills.
void raster_plotter_install_dot_action(RASTER_Driver* device);
// The polytriangle action holds fills back (held_fills.h); every other
// action, establish_configuration and end_picture draw the held fills
// first with this. A page strip or scratch it has no memory for raises
// Atil::MemoryException or std::bad_alloc, which the caller reports as its
// own allocation error.
extern "C" VELKO_EXPORT void raster_plotter_draw_held_fills(RASTER_Driver* device);

// Shared images (format 9 through its provider, others by the host).
void raster_plotter_draw_dci_image(HT_Renderer_Data* device, const HT_Rendition* rendition, const HT_DCI_Point* corner,
                                   const HT_Shared_Image* image);
void raster_plotter_draw_3d_image(HT_Renderer_Data* device, const HT_Rendition* rendition, const float* corner,
                                  const HT_Shared_Image* image);
void raster_plotter_draw_dci_ism_image(HT_Renderer_Data* device, const HT_Rendition* rendition,
                                       const HT_DCI_Point* bottom_left, ISM_Provider* provider);

// Revision tag of the drawing actions' source.
extern const wchar_t kRasterDrawRevision[];

// count bytes at columns x to x + count - 1 of page row y.
class RASTER_Driver;
void raster_plotter_put_byte_run(RASTER_Driver* device, int x, int y, int count, const std::uint8_t* bytes);

// A host colour (blue in the low byte) as a 32-bit page pixel: red, green,
// blue, fourth byte in memory order, with pure black and pure white
// exchanged.
inline std::uint32_t page_pixel_of(std::uint32_t host)
{
    const std::uint32_t red_first = (host & 0xFF00FF00u) | (host & 0xFF) << 16 | (host >> 16 & 0xFF);
    return black_white_exchanged(red_first);
}
