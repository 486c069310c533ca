// Colour systems, palette and page geometry: the device's drawing set-up
// from the plotter configuration.
#include "raster.h"
#include "driver_messages.h"
#include "errors.h"
#include "plotter_model.h"
#include "rasterdraw.h"

#include <cmath>

namespace {

const wchar_t kInitializePalette[] = L"RASTER_Driver::spd_initialize_palette";
using driver_messages::kEstablishConfiguration;

[[noreturn]] void fail_palette(unsigned string_id)
{
    std::wstring detail = load_resource_string(string_id);
    raise_severe_error(MSG_SEVERE_ERROR, kInitializePalette, detail.c_str(), kRasterRevision);
}

[[noreturn]] void missing_piece(const wchar_t* operation)
{
    raise_host_error(MSG_INTERNAL_ERROR, operation, kRasterSourcePath, kRasterRevision);
}

// A bound in whole dots: the nearest, a half rounded up (2.5 gives 3,
// -2.5 gives -2).
int round_bound(float v) { return v >= 0 ? static_cast<int>(v + 0.5f) : static_cast<int>(v - 0.499999f); }

}

void RASTER_Driver::spd_initialize_palette()
{
    HT_Smart_Pointer<HT_ResColorMem> entry =
        m_plotter_definition ? configured_res_color_mem(*m_plotter_definition) : nullptr;
    if (!entry)
        missing_piece(kInitializePalette);
    m_color_system = entry->get_color_system();
    current_options().set_color_system(m_color_system);

    // The background colour is unpacked with its low byte as red, the next as green and the byte
    // above as blue, and it is always fully opaque.
    const HT_RGBA background{static_cast<std::uint8_t>(m_back_color), static_cast<std::uint8_t>(m_back_color >> 8),
                             static_cast<std::uint8_t>(m_back_color >> 16), 255};
    auto grey_ramp = [this] {
        // The ramp fills entries 217 to 255 with greys in steps of 7, capped at 255: k=36 gives
        // 252, and k=37 and k=38 both give 255.
        for (int k = 0; k <= 38; ++k) {
            const std::uint8_t v = static_cast<std::uint8_t>(7 * k > 255 ? 255 : 7 * k);
            m_palette.set_entry(217 + k, HT_RGBA{v, v, v, 255});
        }
    };
    // One image action per colour system; the others go back to their start.
    index8_image_action.reset();
    // All three actions are reset before the switch, so an unknown colour system raises with none
    // of them installed.
    rgb32_image_action.reset();
    bitonal_image_action.reset();

    switch (m_color_system) {
    case COLOR_SYSTEM_PALETTE: {
        m_palette.set_entry(0, background);
        HT_Color_Cube cube(2, 2, 2, 1.0f, 0);
        // With 6 levels per channel from index 1, the cube's 216 entries take 1 to 216, between
        // the background at 0 and the grey ramp at 217.
        cube.set_levels(6, 6, 6);
        cube.set_first_index(1);
        if (!m_palette.install(cube))
            fail_palette(DETAIL_PALETTE_INSTALL);
        grey_ramp();
        // All 256 entries are copied, so the table holds the background, the cube and the ramp as
        // one RGB table.
        for (int i = 0; i < 256; ++i) {
            const HT_RGBA& c = m_palette.entry(i);
            palette_output_table[i][0] = c.r;
            palette_output_table[i][1] = c.g;
            palette_output_table[i][2] = c.b;
        }
        m_renderer_options.set_palette(m_palette);
        index8_image_action.install(this, GUARDED_DRAWING_ACTION(raster_plotter_draw_index8_image));
        break;
    }
    case COLOR_SYSTEM_RGB:
        rgb32_image_action.install(this, GUARDED_DRAWING_ACTION(raster_plotter_draw_rgb32_image));
        break;
    // Bitonal output gets the background and the grey ramp but no colour cube.
    case COLOR_SYSTEM_BITONAL:
        m_palette.set_entry(0, background);
        grey_ramp();
        m_renderer_options.set_palette(m_palette);
        bitonal_image_action.install(this, GUARDED_DRAWING_ACTION(raster_plotter_draw_dci_bitonal_image));
        break;
    default:
        // fail_palette never returns, so the switch has no fall-through past it.
        fail_palette(DETAIL_COLOR_SYSTEM);
    }
}

int RASTER_Driver::establish_configuration()
{
    if (!m_plotter_definition)
        missing_piece(kEstablishConfiguration);
    // The held fills are drawn in the geometry they were given in.
    raising_memory_errors(this, kEstablishConfiguration, kRasterRevision,
                          [this] { raster_plotter_draw_held_fills(this); });
    HT_Smart_Pointer<HT_Plotter_Capabilities> caps = m_plotter_definition->get_plotter_capabilities();
    HT_Smart_Pointer<HT_Plotter_Configuration> config = m_plotter_definition->get_plotter_configuration();
    HT_Smart_Pointer<HT_Media_Capabilities> media_caps = caps ? caps->get_media_capabilities() : nullptr;
    HT_Smart_Pointer<HT_Media_Configuration> media = config ? config->get_media_configuration() : nullptr;

    // Media description: the selected size's, else the default one.
    HT_String size_name;
    // media_caps and media are non-null only when caps and config are, so passing this check lets
    // caps and config be used below without their own null checks.
    if (!media_caps || !media || !media_caps->get_size_name(media->get_selected_size(), size_name))
        missing_piece(kEstablishConfiguration);
    HT_Smart_Pointer<HT_Media_Description> description;
    // The loop stops at the first description with the selected size's name, so of two with the
    // same name the earlier one is used.
    for (int i = 0; i < media_caps->get_description_count() && !description; ++i) {
        HT_Smart_Pointer<HT_Media_Description> d = media_caps->get_description(i);
        if (d && d->get_name() == size_name)
            description = d;
    }
    if (!description)
        description = media_caps->get_default_description();
    if (!description)
        missing_piece(kEstablishConfiguration);
    m_units_mm = static_cast<std::uint8_t>(description->get_units());

    // Resolution/colour/memory capabilities and configuration.
    HT_Smart_Pointer<HT_ResColorMem_Capabilities> rcm_caps = caps->get_res_color_mem_capabilities();
    HT_Smart_Pointer<HT_ResColorMem_Configuration> rcm = config->get_res_color_mem_configuration();
    if (!rcm_caps || !rcm)
        missing_piece(kEstablishConfiguration);

    // Resolution and printable area in dots.
    float area[4];
    media->get_printable_area(area[0], area[1], area[2], area[3]);
    // Outside millimetre units the area is already taken as dots, and the resolution stays at this
    // 100.
    int dpi = 100;
    if (m_units_mm == 1) {
        HT_Smart_Pointer<HT_ResColorMem> entry = rcm_caps->get_entry(rcm->get_selected_entry());
        float rx = 0, ry = 0;
        // The bound on rx keeps the conversion to int below within range.
        if (!entry || !entry->get_resolution(rcm->get_selected_resolution(), rx, ry) || !std::isfinite(rx) ||
            !std::isfinite(ry) || std::fabs(rx) >= 2147483520.0f)
            missing_piece(kEstablishConfiguration);
        dpi = static_cast<int>(rx);
        for (int i = 0; i < 4; ++i)
            area[i] = area[i] / 25.4f * (i < 2 ? rx : ry);
    }

    // Page size in whole dots; the page must be one the imaging library can
    // hold.
    for (float v : area)
        if (!std::isfinite(v) || std::fabs(v) > float(Atil::Image::max_dimension))
            missing_piece(kEstablishConfiguration);
    // Each bound is rounded before subtracting, so 0 and 4960.6 give 0 and 4961, a width of 4961.
    int w = round_bound(area[1]) - round_bound(area[0]);
    int h = round_bound(area[3]) - round_bound(area[2]);
    if (m_units_mm == 1) {
        // In millimetre units one dot comes off each side, so the 4961 of the example becomes w =
        // 4960 and a row width of 4961.
        --w;
        --h;
    }
    // Reversed bounds give a negative size here; the test asks for the widest row the driver uses,
    // one past the window width w + 10, and one more than the h + 1 rows.
    if (w < 0 || h < 0 || !Atil::Image::canHold(std::int64_t(w) + 11, std::int64_t(h) + 2, 32))
        missing_piece(kEstablishConfiguration);

    // Page geometry, set only once the whole configuration is known good.
    m_dpi = dpi;
    for (int i = 0; i < 4; ++i)
        m_bounds[i] = area[i];
    m_row_width = w + 1;
    m_rows = h + 1;
    m_window_width = w + 10;
    m_origin_x = m_origin_y = 0;

    // Dot action and the renderer's drawing options.
    raster_plotter_install_dot_action(this);
    // The pattern scale is half the resolution, 300 at 600 dpi.
    current_options().set_pattern_scale(static_cast<float>(m_dpi) * 0.5f);
    plotter_options().set_fat_dots_as_squares(false);
    // This reads m_color_system as spd_initialize_palette last set it.
    current_options().set_color_system(m_color_system);
    current_options().set_window_size(m_window_width, m_rows);
    if (m_color_system == COLOR_SYSTEM_BITONAL)
        current_options().set_bitonal_format((m_back_color & 0xFFFFFFu) ? 3 : 1);

    // Per-paper values of the resolution mode.
    const bool speed = uses_speed_values(m_dpi);
    m_gamma_mode = speed ? m_gamma_mode_speed : m_gamma_mode_quality;
    m_both_side_process = speed ? m_both_side_process_speed : m_both_side_process_quality;
    m_ink_density = speed ? m_ink_density_speed : m_ink_density_quality;
    m_ink_density2 = speed ? m_ink_density2_speed : m_ink_density2_quality;
    // Every failure raises instead of returning, so the only return value is 0.
    return 0;
}

// Without a plotter definition m_is_color is 0.
void RASTER_Driver::read_color_mode()
{
    // A configuration without its colour value counts as monochrome.
    m_is_color = m_plotter_definition && is_color_device(configured_colors(*m_plotter_definition)) ? 1 : 0;
}
