// The host renderer's side of a device: points, renditions, clip regions,
// renderer and plotter options, the action records through which the
// renderer draws, and the device base classes whose virtual operations the
// host calls in the order of their tables.
#pragma once

#include "ht_object.h"
#include "ht_palette.h"
#include "ht_string.h"

#include <cstdint>
#include <vector>

struct HT_DCI_Point {
    std::int32_t x, y, z;
};

struct HT_Point {
    float x, y, z;
};

// A clip region: closed contours, even-odd inside rule.
class HT_Contour_Set_Data {
public:
    // Adds one contour; fewer than three points are ignored.
    void add_contour(const std::vector<HT_Point>& points);
    bool point_inside(const HT_Point& p) const;

    int contour_count() const { return static_cast<int>(m_counts.size()); }
    const std::vector<HT_Point>& points() const { return m_points; }
    // Points per contour, in contour order.
    const std::vector<int>& points_per_contour() const { return m_counts; }

private:
    std::vector<HT_Point> m_points;
    std::vector<int> m_counts;
    float m_min_x = 0, m_max_x = -1, m_min_y = 0, m_max_y = -1;
    // One axis-aligned rectangle: the bounding box answers alone.
    bool m_is_rectangle = false;
};

// What the renderer knows about the primitive being drawn.
class HT_Rendition {
public:
    const HT_Contour_Set_Data* clip_region = nullptr;
    std::uint8_t color_index = 0;  // palette index, 8-bit colour system
    std::uint32_t color = 0;       // 32-bit colour, blue in the low byte
    float scale_factor = 0.0f;     // line weight scale; 0: none
    int mode = 0;                  // 64: the host fills the primitive itself
};

using HT_Bitonal_Format = int;

class HT_Renderer_Options {
public:
    void set_buffer_depth(int depth) { m_depth = depth; }
    void set_pixel_aspect(float aspect) { m_aspect = aspect; }
    void set_window_origin(int x, int y)
    {
        m_origin_x = x;
        m_origin_y = y;
    }
    void set_window_size(int width, int height)
    {
        m_width = width;
        m_height = height;
    }
    void set_color_system(int system) { m_color_system = system; }
    void set_pattern_scale(float scale) { m_pattern_scale = scale; }
    void set_bitonal_format(HT_Bitonal_Format format) { m_bitonal = format; }
    void set_palette(const HT_Palette& palette) { m_palette = palette; }

    int buffer_depth() const { return m_depth; }
    float pixel_aspect() const { return m_aspect; }
    int window_origin_x() const { return m_origin_x; }
    int window_origin_y() const { return m_origin_y; }
    int window_width() const { return m_width; }
    int window_height() const { return m_height; }
    int color_system() const { return m_color_system; }
    float pattern_scale() const { return m_pattern_scale; }
    HT_Bitonal_Format bitonal_format() const { return m_bitonal; }
    const HT_Palette& palette() const { return m_palette; }

private:
    int m_depth = 0;
    float m_aspect = 0;
    int m_origin_x = 0, m_origin_y = 0, m_width = 0, m_height = 0;
    int m_color_system = 0;
    float m_pattern_scale = 0;
    HT_Bitonal_Format m_bitonal = 0;
    HT_Palette m_palette;
};

class HT_Plotter_Options {
public:
    void set_fat_dots_as_squares(bool on) { m_fat_dots_as_squares = on; }
    bool fat_dots_as_squares() const { return m_fat_dots_as_squares; }

private:
    bool m_fat_dots_as_squares = true;
};

// The options a device offers the host, by name.
class HT_Option_Table {
public:
    void add(const wchar_t* name) { m_names.emplace_back(name); }
    int count() const { return static_cast<int>(m_names.size()); }
    const HT_String& name(int i) const { return m_names.at(static_cast<std::size_t>(i)); }

private:
    std::vector<HT_String> m_names;
};

class HT_Renderer_Data;
class HT_Shared_Image;

using HT_Dot_Action = void (*)(HT_Renderer_Data*, const HT_Rendition*, const HT_DCI_Point*, const std::uint32_t*);
using HT_Polytriangle_Action = void (*)(HT_Renderer_Data*, const HT_Rendition*, int, const HT_DCI_Point*);
using HT_3D_Image_Action = void (*)(HT_Renderer_Data*, const HT_Rendition*, const float*, const HT_Shared_Image*);
using HT_DCI_Image_Action = void (*)(HT_Renderer_Data*, const HT_Rendition*, const HT_DCI_Point*,
                                     const HT_Shared_Image*);
using HT_Clear_Action = void (*)(HT_Renderer_Data*);
// start, end, bytes per source row, rows
using HT_Index8_Image_Action = void (*)(HT_Renderer_Data*, const HT_Rendition*, const HT_DCI_Point*,
                                        const HT_DCI_Point*, int, const unsigned char*);
using HT_RGB32_Image_Action = HT_Index8_Image_Action;
using HT_Bitonal_Image_Action = void (*)(HT_Renderer_Data*, const HT_Rendition*, const HT_DCI_Point*,
                                         const HT_DCI_Point*, int, const unsigned char*, const HT_Bitonal_Format*);
// Columns first to last of row y.
struct HT_Span {
    std::int32_t y, first, last;
};
// count spans, z: what the dot action would draw, with the rendition's
// colour, at each span's columns, span after span, left to right.
using HT_Span_Action = void (*)(HT_Renderer_Data*, const HT_Rendition*, int, const HT_Span*, std::int32_t);
// The rows, low to high, whose spans a fill hands to the span action; it
// skips the others. A device narrows them to fill a band of its page.
struct HT_Span_Rows {
    std::int32_t low = INT32_MIN, high = INT32_MAX;
};

// One kind of drawing action: whom to call, what, a data word, and whether
// the renderer uses it. The start state is all zero.
template <class F>
struct HT_Action {
    HT_Renderer_Data* owner = nullptr;
    F function = nullptr;
    long data = 0;
    int enabled = 0;

    void install(HT_Renderer_Data* o, F f) { *this = HT_Action{o, f, 0, 1}; }
    void reset() { *this = HT_Action{}; }
    bool usable() const { return enabled && function; }
};

struct HT_Update_Rect {
    int x0, y0, x1, y1;
};

class HT_Document_Info {
public:
    HT_String document_name;  // the drawing's path
};

class HT_Counted : public HT_Object {};

// The renderer: current options and action records. The first sixteen
// entries of the device's table of virtual operations start here.
class HT_Renderer_Data : public HT_Counted {
public:
    HT_Renderer_Data();
    ~HT_Renderer_Data() override;

    virtual int zero_query() = 0;
    virtual HT_Renderer_Options* get_renderer_options() = 0;
    virtual const HT_Renderer_Options* get_renderer_options() const = 0;
    virtual int optimize_current_options() = 0;
    virtual int optimize_current_renderer_options();
    virtual const HT_Option_Table* get_option_table() const = 0;
    virtual int establish_configuration() = 0;
    virtual int establish_all();
    virtual void begin_picture(const HT_Document_Info* info) = 0;
    virtual void begin_picture_all(const HT_Document_Info* info);
    virtual void end_picture() = 0;
    virtual void end_picture_all();
    virtual void update(const HT_Update_Rect* rect) = 0;
    virtual void update_all(const HT_Update_Rect* rect);
    virtual void empty_hook() = 0;

    // The standard actions draw through the dot action; a device that
    // paints itself switches them off.
    void switch_standard_actions_off();

    HT_Renderer_Options& current_options() { return m_current_options; }
    const HT_Renderer_Options& current_options() const { return m_current_options; }

    HT_Action<HT_Dot_Action> dot_action;
    HT_Action<HT_Polytriangle_Action> polytriangle_action;
    HT_Action<HT_3D_Image_Action> image_3d_action;
    HT_Action<HT_DCI_Image_Action> dci_image_action;
    HT_Action<HT_Clear_Action> clear_action;
    HT_Action<HT_Index8_Image_Action> index8_image_action;
    HT_Action<HT_RGB32_Image_Action> rgb32_image_action;
    HT_Action<HT_Bitonal_Image_Action> bitonal_image_action;
    // A device that draws a run of dots at once installs this; the polygon
    // fill then hands it whole spans instead of single dots, many at a time.
    HT_Action<HT_Span_Action> span_action;
    HT_Span_Rows span_rows;

private:
    HT_Renderer_Options m_current_options;
};

class HT_Device_Data : public HT_Renderer_Data {
public:
    int optimize_current_options() override;
};

class HT_Plotter_Definition;
class HT_Error_Handler;

// A plotter device: the plotter definition and error handler, and ten
// operations of plotting that a driver usually inherits.
class HT_Plotter_Device_Data : public HT_Device_Data {
public:
    virtual void set_plotter_definition(const HT_Plotter_Definition* definition) = 0;
    virtual void set_error_handler(HT_Smart_Pointer<HT_Error_Handler> handler) = 0;
    virtual HT_Plotter_Definition* get_plotter_definition() = 0;
    virtual int get_banding_requirements();
    virtual bool get_banding_rectangle(HT_Update_Rect* rect);
    virtual bool is_preplot_pass();
    virtual bool can_alpha_blend();
    virtual bool truetype_text_info(int* flags);
    virtual void set_true_bounds(const HT_Update_Rect* rect);
    virtual void set_current_viewport_bounds(const HT_Update_Rect* rect);
    virtual bool get_tessellate_text_to_triangles();
    virtual void set_plot_transparency(bool on);
    virtual bool get_plot_transparency();

    HT_Plotter_Options& plotter_options() { return m_plotter_options; }

private:
    HT_Plotter_Options m_plotter_options;
    bool m_transparency = false;
};

// Standard drawing: what the renderer does for a device without its own
// action. Each draws its pixels through the device's dot action.

// Fills a polygon of `count` points taken every `stride` points, even-odd
// rule. Edge rule: a pixel (column x, row y, at integer coordinates) is
// filled when its centre lies inside; spans are half-open, columns
// [ceil(left), ceil(right)) on rows [ceil(lowest y), ceil(highest y)), so
// triangles sharing an edge never fill a pixel twice and leave no gap
// between them. `band`, `x_major` and `smooth` are the host's drawing hints;
// this renderer fills row by row, bottom up, spans left to right, and does
// not smooth edges. Spans go to the span action when the device has one.
void HD_Fill_2DI_Polygon(HT_Renderer_Data* device, const HT_Rendition* rendition, int count, const HT_DCI_Point* points,
                         int stride, int band, bool x_major, bool smooth);
void HD_Standard_Draw_DCI_Polytriangle(HT_Renderer_Data* device, const HT_Rendition* rendition, int count,
                                       const HT_DCI_Point* points);
// Format 1: a set bit is foreground (the rendition's colour); format 3: a
// clear bit is. Row 0 is the top row (start.y is the highest y).
void HD_Standard_Draw_DCI_Bitonal_Image(HT_Renderer_Data* device, const HT_Rendition* rendition,
                                        const HT_DCI_Point* start, const HT_DCI_Point* end, int row_bytes,
                                        const unsigned char* rows, const HT_Bitonal_Format* format);
// Draws the pixels an image holds itself (formats other than 9), top row at
// the corner, each through the dot action with its 32-bit colour.
void HD_Standard_Draw_DCI_Image(HT_Renderer_Data* device, const HT_Rendition* rendition, const HT_DCI_Point* corner,
                                const HT_Shared_Image* image);
