// The raster device: creation, the hand-over of error handler and plotter
// definition, the settings intake, and the device's small operations.
#include "raster.h"
#include "errors.h"
#include "rasterapp.h"
#include "rasterdraw.h"
#include "settings_keys.h"

#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

const wchar_t kRasterRevision[] = L"$Workfile: raster $ $Revision: 37 $";
const wchar_t kRasterSourcePath[] = L"raster\\raster";

// Filled by set_plotter_definition with the drv folder beside the host program, ending in a
// backslash; empty when the program path cannot be split.
wchar_t g_szModuleDir[1024];
// Set through set_output_driver; the destructor clears it only when it still points at the device
// being destroyed.
RASTER_Driver* g_pOutputDriver = nullptr;
char g_szJobName[97];
char g_szUtf8Buffer[260];
int g_bGreyOutput = 0;
int g_bGreyPalette = 0;
// One red, green and blue triple for each of the 256 palette indices.
int palette_output_table[256][3];

namespace {

const wchar_t kSetPlotterDefinition[] = L"RASTER_Driver::set_plotter_definition";

// A host colour setting as the colour it means: the stored 0 is white and
// 0xFFFFFF black (the dialog's convention), anything else its bytes.
void decode_setting_color(LONG value, std::uint8_t (&rgb)[3])
{
    // Converting to unsigned keeps the comparisons exact for the two special values; the top byte
    // never reaches rgb.
    const std::uint32_t v = static_cast<std::uint32_t>(value);
    if (v == 0) {
        rgb[0] = rgb[1] = rgb[2] = 255;
    } else if (v == 0xFFFFFFu) {
        rgb[0] = rgb[1] = rgb[2] = 0;
    } else {
        // Any other value is read as low byte red, then green, then blue, so 0x0000FF gives red
        // (255, 0, 0).
        rgb[0] = static_cast<std::uint8_t>(v);
        rgb[1] = static_cast<std::uint8_t>(v >> 8);
        rgb[2] = static_cast<std::uint8_t>(v >> 16);
    }
}

// The copy a host piece makes of itself, owned until handed on.
template <class T>
std::unique_ptr<T> copy_or_fail(const HT_Smart_Pointer<T>& piece)
{
    // Both a missing piece and a failed clone end in the same internal error.
    T* copy = piece ? piece->clone() : nullptr;
    if (!copy)
        raise_host_error(MSG_INTERNAL_ERROR, kSetPlotterDefinition, L"raster", kRasterRevision);
    return std::unique_ptr<T>(copy);
}

}

std::wstring load_resource_string(unsigned id)
{
    std::unique_ptr<wchar_t[]> text(new wchar_t[4096]);
    // A failed load gives a count of 0 or less, which becomes an empty string.
    int n = LoadStringW(GetResDllHandle(), id, text.get(), 4096);
    return std::wstring(text.get(), n > 0 ? static_cast<std::size_t>(n) : 0);
}

// The caller owns the new device.
HT_Plotter_Device_Data* HD_Create_Plotter_Device() { return new RASTER_Driver; }

RASTER_Driver::RASTER_Driver()
{
    m_renderer_options.set_buffer_depth(8);
    m_renderer_options.set_pixel_aspect(1.0f);
    m_renderer_options.set_window_origin(0, 0);
    m_renderer_options.set_window_size(0x7fff, 0x7fff);

    // The standard actions go off first, so only the device's own actions below draw; the dot
    // action's installer also records the installed action and whether its dots are blocks.
    switch_standard_actions_off();
    raster_plotter_install_dot_action(this);
    span_action.install(this, GUARDED_DRAWING_ACTION(raster_plotter_draw_dci_span));
    polytriangle_action.install(this, GUARDED_DRAWING_ACTION(raster_plotter_draw_dci_polytriangle));
    image_3d_action.install(this, GUARDED_DRAWING_ACTION(raster_plotter_draw_3d_image));
    dci_image_action.install(this, GUARDED_DRAWING_ACTION(raster_plotter_draw_dci_image));
    clear_action.install(this, GUARDED_DRAWING_ACTION(raster_plotter_clear_drawing_buffer));
}

RASTER_Driver::~RASTER_Driver()
{
    // The device owns the definition built by set_plotter_definition; the page image and the
    // global output pointer go with it.
    delete m_plotter_definition;
    m_raster.release();
    if (g_pOutputDriver == this)
        g_pOutputDriver = nullptr;
}

int RASTER_Driver::zero_query() { return 0; }
HT_Renderer_Options* RASTER_Driver::get_renderer_options() { return &m_renderer_options; }
const HT_Renderer_Options* RASTER_Driver::get_renderer_options() const { return &m_renderer_options; }
const HT_Option_Table* RASTER_Driver::get_option_table() const { return &m_option_table; }
void RASTER_Driver::update(const HT_Update_Rect*) {}
void RASTER_Driver::empty_hook() {}

void RASTER_Driver::set_error_handler(HT_Smart_Pointer<HT_Error_Handler> handler)
{
    m_error_handler = handler;
    // The factory is needed only to make the output object and is freed right after that; a null
    // output object raises a second allocation error.
    std::unique_ptr<HT_Std_Plotter_Class_Factory> factory(new (std::nothrow) HT_Std_Plotter_Class_Factory);
    if (!factory)
        raise_host_error(MSG_MEMORY_ALLOCATION, L"raster", L"pCF", kRasterRevision);
    m_plotter_io = factory->HD_Create_Plotter_IO(m_error_handler);
    factory.reset();
    if (!m_plotter_io)
        raise_host_error(MSG_MEMORY_ALLOCATION, L"raster", L"m_plotter_io", kRasterRevision);
}

void RASTER_Driver::set_plotter_definition(const HT_Plotter_Definition* definition)
{
    // The output object comes from set_error_handler, which must come first.
    if (!m_plotter_io || !definition)
        raise_host_error(MSG_INTERNAL_ERROR, kSetPlotterDefinition, L"raster", kRasterRevision);

    delete m_plotter_definition;
    // The pointer is cleared before the new definition is built, so a failure in new leaves no
    // deleted definition for the destructor to delete again.
    m_plotter_definition = nullptr;
    m_plotter_definition = new HT_RASTER_Plotter_Definition(m_error_handler);

    // All three copies are made before any is handed over, each held by a unique_ptr, so a failure
    // in a later copy frees the earlier ones; release gives each copy up to its setter.
    std::unique_ptr<HT_Meta_Capabilities> meta = copy_or_fail(definition->get_meta_capabilities());
    std::unique_ptr<HT_Plotter_Capabilities> caps = copy_or_fail(definition->get_plotter_capabilities());
    std::unique_ptr<HT_Plotter_Configuration> config = copy_or_fail(definition->get_plotter_configuration());
    m_plotter_definition->set_meta_capabilities(meta.release());
    m_plotter_definition->set_plotter_capabilities(caps.release());
    m_plotter_definition->set_plotter_configuration(config.release());
    // The shoebox is passed on as the given definition's own object, not cloned.
    m_plotter_definition->set_shoebox(definition->get_shoebox().get());

    // read_settings reads the copied definition, so it has to follow the setters.
    read_settings();

    // The printer-command modules live in drv\ beside the host program. A
    // program path whose parts do not fit leaves the folder empty, so the
    // module is not found and the picture says so.
    wchar_t program[2048];
    // A return of 2048 means the path was cut short, so only n below 2048 is split; for example a
    // program at C:\App\host.exe gives C:\App\drv\.
    DWORD n = GetModuleFileNameW(nullptr, program, 2048);
    wchar_t drive[3] = L"", folder[256] = L"";
    g_szModuleDir[0] = L'\0';
    if (n > 0 && n < 2048 && _wsplitpath_s(program, drive, 3, folder, 256, nullptr, 0, nullptr, 0) == 0)
        std::swprintf(g_szModuleDir, 1024, L"%ls%lsdrv\\", drive, folder);

    // The printer information is queried first, then the output object gets the new definition,
    // and the palette is set up last.
    query_printer_hc_info();
    m_plotter_io->set_plotter_definition(m_plotter_definition);
    spd_initialize_palette();
}

void RASTER_Driver::read_settings()
{
    const HT_Plotter_Definition& def = *m_plotter_definition;
    namespace key = settings_key;

    LONG back = 0;
    read_long_setting(def, key::RASTER_RGB_Back_Color, back);
    // A missing back colour stays 0; the top byte is always set, making the colour opaque.
    m_back_color = static_cast<std::uint32_t>(back) | 0xFF000000u;

    bool on = false;
    // When the switch is missing or off, every substitution row is cleared along with it.
    if (!read_bool_setting(def, key::RASTER_ChangeColor, on) || !on) {
        m_change_color = m_draw_to_black = 0;
        m_convert_color[0] = m_convert_color[1] = m_convert_color[2] = 0;
    } else {
        m_change_color = 1;
        bool black = false;
        // Drawing to black overrides the three substitution rows, which are all turned off.
        if (read_bool_setting(def, key::RASTER_Draw2Black, black) && black) {
            m_draw_to_black = 1;
            m_convert_color[0] = m_convert_color[1] = m_convert_color[2] = 0;
        } else {
            m_draw_to_black = 0;
            static const wchar_t* const kRowKeys[3][3] = {
                {key::RASTER_ConvertColor1, key::RASTER_RGB_Compare1_IndexColor, key::RASTER_RGB_Swap1_IndexColor},
                {key::RASTER_ConvertColor2, key::RASTER_RGB_Compare2_IndexColor, key::RASTER_RGB_Swap2_IndexColor},
                {key::RASTER_ConvertColor3, key::RASTER_RGB_Compare3_IndexColor, key::RASTER_RGB_Swap3_IndexColor},
            };
            for (int row = 0; row < 3; ++row) {
                bool convert = false;
                // A missing row switch, compare colour or swap colour turns that row off; a colour
                // that is present is still decoded even when the other one is missing.
                if (!read_bool_setting(def, kRowKeys[row][0], convert)) {
                    m_convert_color[row] = 0;
                    continue;
                }
                m_convert_color[row] = convert ? 1 : 0;
                LONG color = 0;
                if (read_long_setting(def, kRowKeys[row][1], color))
                    decode_setting_color(color, m_compare_color[row]);
                else
                    m_convert_color[row] = 0;
                if (read_long_setting(def, kRowKeys[row][2], color))
                    decode_setting_color(color, m_swap_color[row]);
                else
                    m_convert_color[row] = 0;
            }
            // With no row left active, colour substitution as a whole is switched off.
            if (!m_convert_color[0] && !m_convert_color[1] && !m_convert_color[2])
                m_change_color = 0;
        }
    }

    // Each key is tied to the member it fills, through a pointer to an int member.
    struct LongKey {
        const wchar_t* name;
        int RASTER_Driver::*member;
    };
    static const LongKey kLongKeys[] = {
        {key::Device_ID, &RASTER_Driver::m_device_id},
        {key::PaperKindMode_mk_color, &RASTER_Driver::m_paper_kind_mk_color},
        {key::PaperKindMode_mk_mono, &RASTER_Driver::m_paper_kind_mk_mono},
        {key::PaperKindMode_pk_color, &RASTER_Driver::m_paper_kind_pk_color},
        {key::PaperKindMode_pk_mono, &RASTER_Driver::m_paper_kind_pk_mono},
        {key::ColorCorrectMode, &RASTER_Driver::m_color_correct_mode},
        {key::CartrigeOpt, &RASTER_Driver::m_cartridge_opt},
        {key::Color4Mode, &RASTER_Driver::m_color4_mode},
        {key::GammaMode_Speed, &RASTER_Driver::m_gamma_mode_speed},
        {key::GammaMode_Quality, &RASTER_Driver::m_gamma_mode_quality},
        {key::BothSideProcess_Speed, &RASTER_Driver::m_both_side_process_speed},
        {key::BothSideProcess_Quality, &RASTER_Driver::m_both_side_process_quality},
        {key::InkDensity_Speed, &RASTER_Driver::m_ink_density_speed},
        {key::InkDensity_Quality, &RASTER_Driver::m_ink_density_quality},
        {key::InkDensity2_Speed, &RASTER_Driver::m_ink_density2_speed},
        {key::InkDensity2_Quality, &RASTER_Driver::m_ink_density2_quality},
    };
    for (const LongKey& k : kLongKeys) {
        LONG value = 0;
        // A missing key leaves its member as it was; a value found is narrowed from LONG to int.
        if (read_long_setting(def, k.name, value))
            this->*k.member = value;
    }
}

HT_Plotter_Definition* RASTER_Driver::get_plotter_definition()
{
    // Each call builds a new definition from the error handler alone, not a copy of the stored
    // one; the caller owns it.
    return new HT_RASTER_Plotter_Definition(m_error_handler);
}

// With no progress object there is never a cancel.
int RASTER_Driver::is_cancelled() { return m_progress && m_progress->abort_query(0) ? 1 : 0; }

bool RASTER_Driver::cancelled_now()
{
    if (!is_cancelled())
        return false;
    // The page image is released on the cancel path only.
    m_raster.release();
    return true;
}

// Sets the process-wide pointer to whatever device is passed, which may be other than this one or
// null.
void RASTER_Driver::set_output_driver(RASTER_Driver* device) { g_pOutputDriver = device; }

int RASTER_Driver::write_output(const void* data, int length)
{
    // Once a short write has been recorded, later calls write nothing and return 0, as does any
    // length of 0 or less.
    if (m_write_failed || length <= 0)
        return 0;
    DWORD written = m_plotter_io ? m_plotter_io->write(data, static_cast<DWORD>(length)) : 0;
    // A write counts as complete only when every byte was taken; without an output object the
    // count is 0.
    if (written >= static_cast<DWORD>(length))
        return 0;
    if (m_progress)
        m_progress->report_status(HT_Plot_Progress::status_short_write);
    // For example, 60 of 100 bytes written reports the short write once, sets the flag and returns
    // 1.
    m_write_failed = true;
    return 1;
}
