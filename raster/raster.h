// The raster device: RASTER_Driver, the plotter device that the host drives
// picture by picture, its page image Raster_Buffer, and the process-wide
// state it shares with the drawing actions and the job output.
#pragma once

#include "export.h"
#include "held_fills.h"
#include "rasterpldef.h"
#include "row_runs.h"

#include <afxwin.h>
#include <atil.h>
#include <ht_palette.h>
#include <ht_renderer.h>
#include <plotcfg.h>

#include <cstdint>

struct Job_Settings;
struct Ink_Density_Settings;
struct Job_Info;
struct Module_Paths;
struct Page_Settings;

// How the page image holds a pixel; the colour system of the configured
// resolution/colour/memory entry.
enum Color_System : int {
    COLOR_SYSTEM_PALETTE = 0,  // 8-bit index into the device's palette
    COLOR_SYSTEM_RGB = 1,      // 32-bit red, green, blue and a fourth byte
    COLOR_SYSTEM_BITONAL = 2,  // 1 bit, a set bit is ink
};

// The depth of a page image that Raster_Buffer::create makes.
enum Image_Kind : int {
    IMAGE_KIND_BITONAL = 0,  // 1 bit per pixel
    IMAGE_KIND_INDEX8 = 1,   // 8 bits per pixel
    IMAGE_KIND_RGB32 = 3,    // 32 bits per pixel
};

// The page image: an image of the imaging library and the context through
// which pixels are written, both owned.
class Raster_Buffer {
public:
    Raster_Buffer() = default;
    Raster_Buffer(const Raster_Buffer&) = delete;
    Raster_Buffer& operator=(const Raster_Buffer&) = delete;
    virtual ~Raster_Buffer();

    // An image of the kind's depth, cleared to zero. Replaces any earlier
    // image.
    void create(int width, int height, int kind, int data_type);
    // The 8-bit image over a palette of `count` colours.
    void create_with_palette(int width, int height, const Atil::RgbColor* colors, int count);
    // Deletes context and image; again does nothing.
    void release();

    Atil::Size m_size;
    Atil::DataModel* m_data_model = nullptr;
    Atil::Image* m_image = nullptr;
    Atil::ImageContext* m_context = nullptr;
    // Polytriangles not yet drawn into the image (held_fills.h); they go
    // with it.
    Held_Fills m_held_fills;

private:
    void make(int width, int height);
    void given_up();
};

class RASTER_Driver : public HT_Plotter_Device_Data {
public:
    RASTER_Driver();
    ~RASTER_Driver() override;

    int zero_query() override;
    HT_Renderer_Options* get_renderer_options() override;
    const HT_Renderer_Options* get_renderer_options() const override;
    const HT_Option_Table* get_option_table() const override;
    int establish_configuration() override;
    void begin_picture(const HT_Document_Info* info) override;
    void end_picture() override;
    void update(const HT_Update_Rect* rect) override;
    void empty_hook() override;
    void set_plotter_definition(const HT_Plotter_Definition* definition) override;
    void set_error_handler(HT_Smart_Pointer<HT_Error_Handler> handler) override;
    HT_Plotter_Definition* get_plotter_definition() override;

    virtual void spd_initialize_palette();
    virtual int is_cancelled();
    virtual void set_output_driver(RASTER_Driver* device);
    virtual int write_output(const void* data, int length);
    virtual void read_color_mode();
    virtual void read_media_source();
    virtual void read_media_size();
    virtual void read_copies();
    // The printer-command module's records (raster_records.h).
    virtual void fill_job_settings(Job_Settings* record);
    virtual void fill_paper_geometry(float media_width, float media_height, int media_flag, Job_Settings* record);
    virtual void fill_ink_density(Ink_Density_Settings* record);
    virtual int to_utf8(const char* text);
    virtual void truncate_utf8(char* text, int length, int limit);
    virtual void fill_job_info(Job_Info* record);
    virtual void fill_module_paths(Module_Paths* record);
    // After fill_job_settings of the same job: reads m_print_mode_row.
    virtual void fill_page_settings(Page_Settings* record);

    // The printer's information block (printer status query).
    void get_driver_and_port_names(CString& model, CString& port);
    void query_printer_hc_info();

    // The settings intake of set_plotter_definition.
    void read_settings();
    // Whether the plot was cancelled; on cancel the page image is released.
    bool cancelled_now();

    HT_RASTER_Plotter_Definition* m_plotter_definition = nullptr;
    HT_Smart_Pointer<HT_Error_Handler> m_error_handler;
    HT_Smart_Pointer<HT_Plotter_IO> m_plotter_io;
    HT_Plot_Progress* m_progress = nullptr;
    int m_image_serial = 1;
    std::uint8_t m_units_mm = 0;
    int m_dpi = 0;
    std::uint32_t m_back_color = 0;
    int m_image_kind = IMAGE_KIND_RGB32;
    int m_image_data_type = 3;
    int m_color_system = COLOR_SYSTEM_PALETTE;
    HT_Palette m_palette;
    float m_bounds[4] = {0, 0, 0, 0};
    int m_window_width = 0;
    int m_rows = 0;
    int m_origin_x = 0;
    int m_origin_y = 0;
    int m_row_width = 0;
    bool m_write_failed = false;
    int m_is_color = 0;
    int m_copies = 0;
    int m_color_correct_mode = 0;
    int m_paper_kind_mk = 0;
    int m_paper_kind_pk = 0;
    int m_cartridge_opt = 0;
    int m_color4_mode = 0;
    int m_device_id = 0;
    int m_media_source = 0;
    int m_media_size_row = -1;  // none until a picture selects one
    int m_print_mode_row = 0;
    int m_gamma_mode = 0;
    int m_both_side_process = 0;
    int m_ink_density = 0;
    int m_ink_density2 = 0;
    int m_media_source_code = 0;
    int m_gamma_mode_speed = 0, m_gamma_mode_quality = 0;
    int m_both_side_process_speed = 0, m_both_side_process_quality = 0;
    int m_ink_density_speed = 0, m_ink_density_quality = 0;
    int m_ink_density2_speed = 0, m_ink_density2_quality = 0;
    int m_paper_kind_mk_color = 0, m_paper_kind_mk_mono = 0, m_paper_kind_pk_color = 0, m_paper_kind_pk_mono = 0;
    int m_change_color = 0;
    int m_draw_to_black = 0;
    int m_convert_color[3] = {0, 0, 0};
    std::uint8_t m_compare_color[3][3] = {};  // true colours: red, green, blue
    std::uint8_t m_swap_color[3][3] = {};
    int m_compare_index[3] = {0, 0, 0};
    int m_swap_index[3] = {0, 0, 0};
    int m_black_index = 0;
    int m_hc_info_valid = 0;
    std::uint8_t m_hc_info[256] = {};
    Raster_Buffer m_raster;
    // The page runs of the spans being drawn (rasterdraw.cpp).
    Row_Runs m_row_runs;
    // The dot action the device installed, and whether its dots are 4 x 4
    // blocks (raster_plotter_install_dot_action).
    HT_Dot_Action m_own_dot_action = nullptr;
    bool m_block_dots = false;

private:
    // The steps of begin_picture.
    void read_progress();
    void make_job_name(const HT_Document_Info* info);
    void choose_image_format();
    void fill_palette_output_table(bool grey);
    void create_page_image();
    void read_picture_settings();
    void prepare_color_substitution();
    void find_substitution_entries(int row);

    HT_Renderer_Options m_renderer_options;
    HT_Option_Table m_option_table;
};

extern "C" VELKO_EXPORT HT_Plotter_Device_Data* HD_Create_Plotter_Device();

// Process-wide state of the device side: one plot at a time.
extern VELKO_EXPORT wchar_t g_szModuleDir[1024];
extern VELKO_EXPORT RASTER_Driver* g_pOutputDriver;
extern VELKO_EXPORT char g_szJobName[97];
extern VELKO_EXPORT char g_szUtf8Buffer[260];
extern VELKO_EXPORT int g_bGreyOutput;
extern VELKO_EXPORT int g_bGreyPalette;
extern VELKO_EXPORT int palette_output_table[256][3];

// Revision tag and source path of the device's source.
extern const wchar_t kRasterRevision[];
extern const wchar_t kRasterSourcePath[];

// A message of the resource module (4096 characters at most; empty when it
// cannot be loaded).
std::wstring load_resource_string(unsigned id);
