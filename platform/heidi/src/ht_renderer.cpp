// Clip regions and the renderer's device base classes.
#include "ht_renderer.h"

#include <algorithm>

void HT_Contour_Set_Data::add_contour(const std::vector<HT_Point>& points)
{
    // Contours of fewer than 3 points are dropped; the bounding box starts at the first kept point
    // and grows with each contour.
    if (points.size() < 3)
        return;
    if (m_counts.empty()) {
        m_min_x = m_max_x = points.front().x;
        m_min_y = m_max_y = points.front().y;
    }
    for (const HT_Point& p : points) {
        m_min_x = std::min(m_min_x, p.x);
        m_max_x = std::max(m_max_x, p.x);
        m_min_y = std::min(m_min_y, p.y);
        m_max_y = std::max(m_max_y, p.y);
    }
    m_points.insert(m_points.end(), points.begin(), points.end());
    m_counts.push_back(static_cast<int>(points.size()));

    // A lone contour of four corners on the bounding box is its rectangle.
    m_is_rectangle = false;
    // Only the first contour can mark the set a rectangle; adding any further contour clears the
    // flag.
    if (m_counts.size() == 1 && points.size() == 4) {
        m_is_rectangle = true;
        // Each corner must lie on a vertical and on a horizontal side of the box, as (0,0), (5,0),
        // (5,3), (0,3) does.
        for (const HT_Point& p : points)
            if ((p.x != m_min_x && p.x != m_max_x) || (p.y != m_min_y && p.y != m_max_y))
                m_is_rectangle = false;
        // Neighbouring corners must share x or y, which rejects the crossed order (0,0), (5,3),
        // (5,0), (0,3).
        for (std::size_t i = 0; i < 4 && m_is_rectangle; ++i) {
            const HT_Point& a = points[i];
            const HT_Point& b = points[(i + 1) % 4];
            if (a.x != b.x && a.y != b.y)
                m_is_rectangle = false;
        }
    }
}

bool HT_Contour_Set_Data::point_inside(const HT_Point& p) const
{
    // Points outside the box are rejected without walking edges, and for a rectangle the box is
    // the whole answer, border included.
    if (m_counts.empty() || p.x < m_min_x || p.x > m_max_x || p.y < m_min_y || p.y > m_max_y)
        return false;
    if (m_is_rectangle)
        return true;
    // Even-odd crossings of a ray towards +x; a point on an edge is inside.
    bool inside = false;
    std::size_t start = 0;
    for (int count : m_counts) {
        // j trails i, so each (a, b) is one edge, including the closing edge from the contour's
        // last point back to its first.
        for (int i = 0, j = count - 1; i < count; j = i++) {
            const HT_Point& a = m_points[start + static_cast<std::size_t>(i)];
            const HT_Point& b = m_points[start + static_cast<std::size_t>(j)];
            const double cross = (double(b.x) - a.x) * (double(p.y) - a.y) - (double(b.y) - a.y) * (double(p.x) - a.x);
            // A zero cross product means p is on the edge's line; the box test keeps it to the
            // segment itself.
            if (cross == 0 && p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) && p.y >= std::min(a.y, b.y) &&
                p.y <= std::max(a.y, b.y))
                return true;
            // The half-open test counts a vertex shared by two edges once and skips horizontal
            // edges, so the division below never divides by zero.
            if ((a.y > p.y) != (b.y > p.y)) {
                const double x = a.x + (double(p.y) - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y);
                if (p.x < x)
                    inside = !inside;
            }
        }
        // Crossings are counted over all contours together, so a contour inside another makes a
        // hole.
        start += static_cast<std::size_t>(count);
    }
    return inside;
}

HT_Renderer_Data::HT_Renderer_Data()
{
    // Only these three actions get standard fallbacks; switch_standard_actions_off resets them and
    // the other four.
    polytriangle_action.install(this, HD_Standard_Draw_DCI_Polytriangle);
    dci_image_action.install(this, HD_Standard_Draw_DCI_Image);
    bitonal_image_action.install(this, HD_Standard_Draw_DCI_Bitonal_Image);
}

HT_Renderer_Data::~HT_Renderer_Data() = default;

void HT_Renderer_Data::switch_standard_actions_off()
{
    polytriangle_action.reset();
    image_3d_action.reset();
    dci_image_action.reset();
    clear_action.reset();
    index8_image_action.reset();
    rgb32_image_action.reset();
    bitonal_image_action.reset();
}

// The base has nothing to tune; the _all methods below just forward to this device's own hooks.
int HT_Renderer_Data::optimize_current_renderer_options() { return 0; }
int HT_Renderer_Data::establish_all() { return establish_configuration(); }
void HT_Renderer_Data::begin_picture_all(const HT_Document_Info* info) { begin_picture(info); }
void HT_Renderer_Data::end_picture_all() { end_picture(); }
void HT_Renderer_Data::update_all(const HT_Update_Rect* rect) { update(rect); }

int HT_Device_Data::optimize_current_options() { return optimize_current_renderer_options(); }

// Plotter defaults: no banding, no preplot pass, no alpha blending and no text to triangles; only
// the transparency flag is kept.
int HT_Plotter_Device_Data::get_banding_requirements() { return 0; }
bool HT_Plotter_Device_Data::get_banding_rectangle(HT_Update_Rect*) { return false; }
bool HT_Plotter_Device_Data::is_preplot_pass() { return false; }
bool HT_Plotter_Device_Data::can_alpha_blend() { return false; }
bool HT_Plotter_Device_Data::truetype_text_info(int*) { return false; }
void HT_Plotter_Device_Data::set_true_bounds(const HT_Update_Rect*) {}
void HT_Plotter_Device_Data::set_current_viewport_bounds(const HT_Update_Rect*) {}
bool HT_Plotter_Device_Data::get_tessellate_text_to_triangles() { return false; }
void HT_Plotter_Device_Data::set_plot_transparency(bool on) { m_transparency = on; }
bool HT_Plotter_Device_Data::get_plot_transparency() { return m_transparency; }
