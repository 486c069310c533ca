// The host's renderer for plothost's drawings: each primitive of the
// drawing goes to the device through the action records it installed
// (polygons, images, shared images) or through the standard drawing
// functions that fall back to its dot action. A polygon is filled as its
// outline encloses it, by the nonzero winding rule. Colours reach the device as
// the host hands them over: the nearest palette index in the palette
// system, the 32-bit colour in the others.
#include "plot_render.h"

#include <colour_rules.h>

#include <ht_renderer.h>
#include <ht_shared_image.h>

#include <GL/glu.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace {

std::uint32_t host_color(int r, int g, int b)
{
    return std::uint32_t(b) | std::uint32_t(g) << 8 | std::uint32_t(r) << 16;
}

// What a 1-bit picture prints as ink.
bool dark(int r, int g, int b) { return grey_level(unsigned(r), unsigned(g), unsigned(b)) < 128; }

// Serves a P6 image strip by strip in the format the device asks for. A
// strip it has no memory for is no strip, which ends the device's drawing;
// the renderer then reports the image.
struct StripServer {
    const PnmImage* image = nullptr;
    ISM_Strip strip{};
    std::vector<std::uint8_t> pixels;
    bool out_of_memory = false;

    static ISM_Strip* serve(ISM_Request* r, void* user, std::int32_t*)
    {
        auto* self = static_cast<StripServer*>(user);
        try {
            return self->fill(r);
        } catch (const std::bad_alloc&) {
            self->out_of_memory = true;
            return nullptr;
        }
    }

    ISM_Strip* fill(const ISM_Request* r)
    {
        const PnmImage& im = *image;
        const int w = im.width;
        const int rows = r->last_row - r->first_row + 1;
        const int bits = r->bits_per_pixel;
        const std::size_t row_bytes = bits == 32  ? std::size_t(w) * 4
                                      : bits == 1 ? std::size_t((w + 31) / 32) * 4
                                                  : (std::size_t(w) + 3) & ~std::size_t(3);
        pixels.assign(row_bytes * std::size_t(rows), 0);
        for (int j = 0; j < rows; ++j) {
            // Strip row 0 is the highest provider row; provider row 0 is the
            // image's bottom row.
            const int image_row = im.height - 1 - (r->last_row - j);
            const std::uint8_t* src = im.data().data() + std::size_t(image_row) * im.row_bytes();
            std::uint8_t* dst = pixels.data() + std::size_t(j) * row_bytes;
            for (int i = 0; i < w; ++i) {
                const std::uint8_t* rgb = src + std::size_t(i) * 3;
                const bool ink = dark(rgb[0], rgb[1], rgb[2]);
                if (bits == 32) {
                    dst[i * 4] = rgb[0];
                    dst[i * 4 + 1] = rgb[1];
                    dst[i * 4 + 2] = rgb[2];
                    dst[i * 4 + 3] = 255;
                } else if (bits == 8) {
                    dst[i] = nearest(r->color_table, rgb);
                } else if (bits == 2) {
                    dst[i] = ink ? 1 : 2;
                } else if (ink) {
                    dst[i / 8] |= static_cast<std::uint8_t>(0x80u >> (i % 8));
                }
            }
        }
        strip.rows = pixels.data();
        strip.row_bytes = static_cast<std::int32_t>(row_bytes);
        return &strip;
    }

    static std::uint8_t nearest(const std::uint8_t* table, const std::uint8_t* rgb)
    {
        int best = 0;
        long best_d = LONG_MAX;
        for (int k = 0; table && k < 256; ++k) {
            const long d = long(table[k * 3] - rgb[0]) * (table[k * 3] - rgb[0]) +
                           long(table[k * 3 + 1] - rgb[1]) * (table[k * 3 + 1] - rgb[1]) +
                           long(table[k * 3 + 2] - rgb[2]) * (table[k * 3 + 2] - rgb[2]);
            if (d < best_d) {
                best_d = d;
                best = k;
            }
        }
        return static_cast<std::uint8_t>(best);
    }
};

// Whether a triangle strip 0, 1, n-1, 2, n-2, ... fills the polygon of the
// points (x, y, x, y, ...) as its outline encloses it: the polygon is
// convex, turning one way only and round once. Points along a side and
// repeated points are fine, and so is a polygon whose points all lie on
// one line (it has no area, and neither has the strip). Every product is
// exact in 64 bits: a difference of two coordinates within +-10^9 is
// within +-2 * 10^9.
bool strip_fills(const std::vector<std::int32_t>& numbers)
{
    using Point = OutlinePoint;
    const std::vector<Point> points = outline_points(numbers);
    const std::size_t n = points.size();
    if (n < 4)
        return true;
    const auto side = [&](std::size_t i) {  // from point i to the next
        const Point &a = points[i], &b = points[(i + 1) % n];
        return Point{b.x - a.x, b.y - a.y};
    };
    // The turn at each point: the cross product of the sides that meet
    // there; a side that goes straight back bends too.
    int left = 0, right = 0;
    bool back = false;
    for (std::size_t i = 0; i < n; ++i) {
        const Point in = side((i + n - 1) % n), out = side(i);
        const std::int64_t cross = in.x * out.y - in.y * out.x;
        left += cross > 0;
        right += cross < 0;
        back = back || (cross == 0 && in.x * out.x + in.y * out.y < 0);
    }
    if (left == 0 && right == 0)
        return true;
    if ((left > 0 && right > 0) || back)
        return false;
    // Turning one way throughout, a polygon that winds round more than once
    // (a star) crosses itself: its sides change between going left and
    // going right more than twice.
    int changes = 0, first = 0, last = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t dx = side(i).x;
        const int heading = dx > 0 ? 1 : dx < 0 ? -1 : 0;
        if (heading == 0)
            continue;
        if (first == 0)
            first = heading;
        else if (heading != last)
            ++changes;
        last = heading;
    }
    if (first != last)
        ++changes;  // from the last side round to the first
    return changes <= 2;
}

// The triangles that fill a polygon as its outline encloses it by the
// nonzero winding rule, from the GLU tessellator. Its arithmetic is in
// doubles, exact for whole dots; where sides cross it makes a point of its
// own, rounded here to the nearest dot.
class Tessellation {
public:
    // Three points a triangle; false when there was no memory for them.
    static bool triangles(const std::vector<HT_DCI_Point>& outline, std::vector<HT_DCI_Point>& out)
    {
        GLUtesselator* const tess = gluNewTess();
        if (!tess)
            return false;
        Tessellation self(out);
        gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&begin));
        gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&vertex));
        gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(&end));
        // With an edge flag callback every primitive is a plain triangle,
        // never a fan or a strip.
        gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(&edge_flag));
        // Without it a polygon whose sides cross is given up.
        gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&combine));
        gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(&error));
        gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
        gluTessProperty(tess, GLU_TESS_BOUNDARY_ONLY, GL_FALSE);
        gluTessProperty(tess, GLU_TESS_TOLERANCE, 0);
        // The plane is known: a polygon on one line has no normal to find.
        gluTessNormal(tess, 0, 0, 1);
        try {
            for (const HT_DCI_Point& p : outline)
                self.m_vertices.push_back(Vertex{{double(p.x), double(p.y), 0}, p});
        } catch (const std::bad_alloc&) {
            gluDeleteTess(tess);
            return false;
        }
        gluTessBeginPolygon(tess, &self);
        gluTessBeginContour(tess);
        for (Vertex& v : self.m_vertices)
            gluTessVertex(tess, v.xyz, &v);
        gluTessEndContour(tess);
        gluTessEndPolygon(tess);
        gluDeleteTess(tess);
        out.resize(out.size() / 3 * 3);
        return !self.m_failed;
    }

private:
    struct Vertex {
        GLdouble xyz[3];
        HT_DCI_Point point;
    };

    explicit Tessellation(std::vector<HT_DCI_Point>& out) : m_out(out) {}

    static void begin(GLenum, void*) {}
    static void end(void*) {}
    static void edge_flag(GLboolean, void*) {}

    // Nothing may be thrown through the tessellator.
    static void vertex(void* vertex, void* self)
    {
        auto* t = static_cast<Tessellation*>(self);
        try {
            t->m_out.push_back(static_cast<const Vertex*>(vertex)->point);
        } catch (const std::bad_alloc&) {
            t->m_failed = true;
        }
    }

    // A point where sides cross, or where points coincide: within the
    // polygon's extent, so within the coordinates' range.
    static void combine(const GLdouble xyz[3], void* from[4], const GLfloat*, void** made, void* self)
    {
        auto* t = static_cast<Tessellation*>(self);
        const HT_DCI_Point p{static_cast<std::int32_t>(std::llround(xyz[0])),
                             static_cast<std::int32_t>(std::llround(xyz[1])), 0};
        try {
            t->m_vertices.push_back(Vertex{{xyz[0], xyz[1], 0}, p});
            *made = &t->m_vertices.back();
        } catch (const std::bad_alloc&) {
            t->m_failed = true;
            *made = from[0];
        }
    }

    // Only its memory can fail the tessellator: the callbacks it needs are
    // given and the coordinates are far within its bounds.
    static void error(GLenum, void* self) { static_cast<Tessellation*>(self)->m_failed = true; }

    std::vector<HT_DCI_Point>& m_out;
    std::deque<Vertex> m_vertices;  // where the tessellator holds them
    bool m_failed = false;
};

// The host renderer: calls the device's actions, or draws through its dot
// action what the device has no action for.
class Renderer {
public:
    explicit Renderer(HT_Plotter_Device_Data& device)
        : m_device(device), m_system(device.current_options().color_system())
    {
        // The 1-bit device inks black on a light background and any other
        // colour on a black one (bitonal format 1).
        if (device.current_options().bitonal_format() == 1)
            std::swap(m_ink, m_paper);
        const HT_Palette& palette = m_device.get_renderer_options()->palette();
        for (int k = 0; k < 256; ++k) {
            m_table[k * 3] = palette.entry(k).r;
            m_table[k * 3 + 1] = palette.entry(k).g;
            m_table[k * 3 + 2] = palette.entry(k).b;
        }
    }

    void clear()
    {
        if (m_device.clear_action.usable())
            m_device.clear_action.function(m_device.clear_action.owner);
    }

    void draw(const Primitive& p)
    {
        const bool image = p.kind == Primitive::image8 || p.kind == Primitive::image32 || p.kind == Primitive::image1 ||
                           p.kind == Primitive::shared;
        if (!image) {
            draw_shape(p);
            return;
        }
        // Every row read from the image is indexed by its header's sizes.
        if (!p.image.whole())
            throw std::length_error(describe(p.image) + " does not hold its pixels");
        try {
            draw_image(p);
        } catch (const NotEnoughMemory&) {
            throw;
        } catch (const std::bad_alloc&) {
            throw NotEnoughMemory(describe(p.image));
        }
    }

private:
    void draw_shape(const Primitive& p)
    {
        const auto& n = p.numbers;
        switch (p.kind) {
        case Primitive::color:
            set_color(n[0], n[1], n[2]);
            break;
        case Primitive::rect:
            fill({{n[0], n[1], 0}, {n[2], n[1], 0}, {n[2], n[3], 0}, {n[0], n[3], 0}});
            break;
        case Primitive::polygon:
            polygon(n);
            break;
        case Primitive::line:
            line(n[0], n[1], n[2], n[3], n[4]);
            break;
        default:
            break;
        }
    }

    void draw_image(const Primitive& p)
    {
        const auto& n = p.numbers;
        switch (p.kind) {
        case Primitive::image8:
            image8(n[0], n[1], p.image);
            break;
        case Primitive::image32:
            image32(n[0], n[1], p.image);
            break;
        case Primitive::image1:
            image1(n[0], n[1], p.image);
            break;
        case Primitive::shared:
            shared(n[0], n[1], p.image);
            break;
        default:
            break;
        }
    }

    void set_color(int r, int g, int b)
    {
        m_rendition.color = m_system == 2 ? dot_color(host_color(r, g, b)) : host_color(r, g, b);
        m_rendition.color_index = nearest_index(host_color(r, g, b));
    }

    std::uint8_t nearest_index(std::uint32_t color)
    {
        const auto known = m_nearest.find(color);
        if (known != m_nearest.end())
            return known->second;
        const std::uint8_t rgb[] = {std::uint8_t(color >> 16), std::uint8_t(color >> 8), std::uint8_t(color)};
        const std::uint8_t index = StripServer::nearest(m_table, rgb);
        m_nearest.emplace(color, index);
        return index;
    }

    // The colour the dot action takes for a pixel: the palette system writes
    // its low byte as the palette index, the 1-bit system inks by colour.
    std::uint32_t dot_color(std::uint32_t color)
    {
        if (m_system == 0)
            return nearest_index(color);
        if (m_system == 2)
            return dark(int(color >> 16 & 0xFF), int(color >> 8 & 0xFF), int(color & 0xFF)) ? m_ink : m_paper;
        return color;
    }

    // A convex polygon as a triangle strip, any other as the triangles the
    // tessellator finds, each a polytriangle of its own.
    void polygon(const std::vector<std::int32_t>& n)
    {
        std::vector<HT_DCI_Point> points;
        for (std::size_t i = 0; i + 1 < n.size(); i += 2)
            points.push_back({n[i], n[i + 1], 0});
        if (strip_fills(n)) {
            fill(points);
            return;
        }
        std::vector<HT_DCI_Point> triangles;
        if (!Tessellation::triangles(points, triangles))
            throw NotEnoughMemory("a polygon of " + std::to_string(points.size()) + " points");
        for (std::size_t k = 0; k + 2 < triangles.size(); k += 3)
            polytriangle(3, &triangles[k]);
    }

    // A convex polygon as a triangle strip: 0, 1, n-1, 2, n-2, ...
    void fill(const std::vector<HT_DCI_Point>& points)
    {
        std::vector<HT_DCI_Point> strip;
        std::size_t lo = 0, hi = points.size();
        strip.push_back(points[lo++]);
        while (lo < hi) {
            strip.push_back(points[lo++]);
            if (lo < hi)
                strip.push_back(points[--hi]);
        }
        polytriangle(static_cast<int>(strip.size()), strip.data());
    }

    void polytriangle(int count, const HT_DCI_Point* points)
    {
        if (m_device.polytriangle_action.usable())
            m_device.polytriangle_action.function(m_device.polytriangle_action.owner, &m_rendition, count, points);
        else
            HD_Standard_Draw_DCI_Polytriangle(&m_device, &m_rendition, count, points);
    }

    // A band `width` dots across (at least one), as a parallelogram that
    // is thick along the minor axis: a thin line still has an area to fill.
    void line(int x0, int y0, int x1, int y1, int width)
    {
        const double dx = double(x1) - x0, dy = double(y1) - y0, len = std::sqrt(dx * dx + dy * dy);
        if (len == 0)
            return;
        const bool flat = std::fabs(dx) >= std::fabs(dy);
        // Dots on the minor axis that make `width` across the slant.
        const std::int64_t thick =
            std::max<std::int64_t>(1, std::llround(std::max(width, 1) * len / (flat ? std::fabs(dx) : std::fabs(dy))));
        const std::int64_t low = -(thick / 2), high = low + thick;
        auto at = [](std::int64_t x, std::int64_t y) {
            auto clamp = [](std::int64_t v) { return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); };
            return HT_DCI_Point{clamp(x), clamp(y), 0};
        };
        if (flat)
            fill({at(x0, y0 + low), at(x1, y1 + low), at(x1, y1 + high), at(x0, y0 + high)});
        else
            fill({at(x0 + low, y0), at(x1 + low, y1), at(x1 + high, y1), at(x0 + high, y0)});
    }

    template <class Color>
    void dots(int x, int y, const PnmImage& im, Color color)
    {
        for (int j = 0; j < im.height; ++j)
            for (int i = 0; i < im.width; ++i) {
                const std::uint32_t c = dot_color(color(i, j));
                const HT_DCI_Point p{x + i, y - j, 0};
                m_device.dot_action.function(m_device.dot_action.owner, &m_rendition, &p, &c);
            }
    }

    // Grey levels: the palette system takes the nearest palette indexes as
    // 8-bit rows, the others get each pixel as a colour.
    void image8(int x, int y, const PnmImage& im)
    {
        if (m_system == 0 && m_device.index8_image_action.usable()) {
            std::uint8_t index[256];
            for (int v = 0; v < 256; ++v)
                index[v] = nearest_index(host_color(v, v, v));
            std::vector<std::uint8_t> rows(im.data().size());
            std::transform(im.data().begin(), im.data().end(), rows.begin(), [&](std::uint8_t v) { return index[v]; });
            const HT_DCI_Point start{x, y, 0}, end{x + im.width - 1, y - im.height + 1, 0};
            m_device.index8_image_action.function(m_device.index8_image_action.owner, &m_rendition, &start, &end,
                                                  im.width, rows.data());
            return;
        }
        dots(x, y, im, [&im](int i, int j) {
            const std::uint8_t v = im.data()[std::size_t(j) * im.row_bytes() + std::size_t(i)];
            return host_color(v, v, v);
        });
    }

    void image32(int x, int y, const PnmImage& im)
    {
        if (!m_device.rgb32_image_action.usable()) {
            dots(x, y, im, [&im](int i, int j) {
                const std::uint8_t* p = &im.data()[std::size_t(j) * im.row_bytes() + std::size_t(i) * 3];
                return host_color(p[0], p[1], p[2]);
            });
            return;
        }
        // Four bytes a pixel for the three read: in 64 bits, as a 32-bit
        // size_t may not hold them.
        const std::uint64_t count = std::uint64_t(im.width) * std::uint64_t(im.height);
        std::vector<std::uint32_t> pixels;
        if (count > pixels.max_size())
            throw NotEnoughMemory(describe(im));
        pixels.resize(static_cast<std::size_t>(count));
        for (std::size_t k = 0; k < pixels.size(); ++k)
            pixels[k] = host_color(im.data()[k * 3], im.data()[k * 3 + 1], im.data()[k * 3 + 2]);
        const HT_DCI_Point start{x, y, 0}, end{x + im.width - 1, y - im.height + 1, 0};
        m_device.rgb32_image_action.function(m_device.rgb32_image_action.owner, &m_rendition, &start, &end,
                                             im.width * 4, reinterpret_cast<const unsigned char*>(pixels.data()));
    }

    void image1(int x, int y, const PnmImage& im)
    {
        const HT_DCI_Point start{x, y, 0}, end{x + im.width - 1, y - im.height + 1, 0};
        const int row_bytes = static_cast<int>(im.row_bytes());
        if (m_device.bitonal_image_action.usable()) {
            // In the device's own format a set bit is ink, as in the file.
            const HT_Bitonal_Format format = m_device.current_options().bitonal_format();
            m_device.bitonal_image_action.function(m_device.bitonal_image_action.owner, &m_rendition, &start, &end,
                                                   row_bytes, im.data().data(), &format);
            return;
        }
        // Set bits as dots of the current colour.
        const HT_Bitonal_Format set_bits = 1;
        HD_Standard_Draw_DCI_Bitonal_Image(&m_device, &m_rendition, &start, &end, row_bytes, im.data().data(),
                                           &set_bits);
    }

    void shared(int x, int y, const PnmImage& im)
    {
        StripServer server;
        server.image = &im;
        ISM_Provider provider;
        std::memset(&provider, 0, sizeof provider);
        provider.x1 = im.width - 1;
        provider.y1 = im.height - 1;
        provider.strip = &StripServer::serve;
        provider.user = &server;
        HT_Shared_Image image;
        image.format = HT_Shared_Image::format_provider;
        image.width = im.width;
        image.height = im.height;
        image.provider = &provider;
        const HT_DCI_Point corner{x, y, 0};
        if (m_device.dci_image_action.usable())
            m_device.dci_image_action.function(m_device.dci_image_action.owner, &m_rendition, &corner, &image);
        if (server.out_of_memory)
            throw NotEnoughMemory(describe(im));
    }

    HT_Plotter_Device_Data& m_device;
    const int m_system;  // the colour system
    std::uint32_t m_ink = 0, m_paper = 0xFFFFFF;
    std::uint8_t m_table[256 * 3];  // the device's palette: red, green, blue
    std::unordered_map<std::uint32_t, std::uint8_t> m_nearest;
    HT_Rendition m_rendition;
};

}  // namespace

void render_drawing(HT_Plotter_Device_Data& device, const std::vector<Primitive>& drawing)
{
    Renderer renderer(device);
    renderer.clear();
    for (const Primitive& p : drawing)
        renderer.draw(p);
}
