// The renderer side: clip regions, the colour cube in a palette, the
// scanline fill's edge rule and the standard bitonal drawing, each seen
// through a device whose dot action records the pixels.
#include <ht_palette.h>
#include <ht_renderer.h>

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

class Recorder : public HT_Plotter_Device_Data {
public:
    Recorder()
    {
        dot_action.install(this, &Recorder::dot);
        current_options().set_window_size(100, 100);
    }
    int zero_query() override { return 0; }
    HT_Renderer_Options* get_renderer_options() override { return &current_options(); }
    const HT_Renderer_Options* get_renderer_options() const override { return &current_options(); }
    const HT_Option_Table* get_option_table() const override { return nullptr; }
    int establish_configuration() override { return 0; }
    void begin_picture(const HT_Document_Info*) override {}
    void end_picture() override {}
    void update(const HT_Update_Rect*) override {}
    void empty_hook() override {}
    void set_plotter_definition(const HT_Plotter_Definition*) override {}
    void set_error_handler(HT_Smart_Pointer<HT_Error_Handler>) override {}
    HT_Plotter_Definition* get_plotter_definition() override { return nullptr; }

    std::vector<std::pair<int, int>> pixels;
    std::set<std::pair<int, int>> set() const { return {pixels.begin(), pixels.end()}; }

private:
    static void dot(HT_Renderer_Data* d, const HT_Rendition*, const HT_DCI_Point* p, const std::uint32_t*)
    {
        static_cast<Recorder*>(d)->pixels.emplace_back(p->x, p->y);
    }
};

using Pixels = std::set<std::pair<int, int>>;

TEST(ContourSet, RectangleAndPolygonInsideTests)
{
    HT_Contour_Set_Data rect;
    rect.add_contour({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {0, 5, 0}});
    EXPECT_TRUE(rect.point_inside({0, 0, 0}));
    EXPECT_TRUE(rect.point_inside({10, 5, 0}));
    EXPECT_FALSE(rect.point_inside({10.5f, 2, 0}));

    // An L shape: the bounding box holds (8, 8) but the shape does not.
    HT_Contour_Set_Data l;
    l.add_contour({{0, 0, 0}, {10, 0, 0}, {10, 4, 0}, {4, 4, 0}, {4, 10, 0}, {0, 10, 0}});
    EXPECT_TRUE(l.point_inside({2, 8, 0}));
    EXPECT_FALSE(l.point_inside({8, 8, 0}));
    EXPECT_TRUE(l.point_inside({4, 6, 0}));  // on an edge

    // A hole: even-odd.
    HT_Contour_Set_Data ring = rect;
    ring.add_contour({{2, 1, 0}, {4, 1, 0}, {4, 3, 0}, {2, 3, 0}});
    EXPECT_EQ(ring.contour_count(), 2);
    EXPECT_FALSE(ring.point_inside({3, 2, 0}));
    EXPECT_TRUE(ring.point_inside({6, 2, 0}));
}

TEST(ColorCube, SixLevelsFromIndexOne)
{
    HT_Color_Cube cube(2, 2, 2, 1.0f, 0);
    EXPECT_FALSE(cube.set_levels(7, 7, 7));  // 343 entries do not fit
    ASSERT_TRUE(cube.set_levels(6, 6, 6));
    cube.set_first_index(1);
    HT_Palette palette;
    ASSERT_TRUE(palette.install(cube));
    EXPECT_EQ(palette.entry(1), (HT_RGBA{0, 0, 0, 255}));
    EXPECT_EQ(palette.entry(2), (HT_RGBA{0, 0, 51, 255}));
    EXPECT_EQ(palette.entry(7), (HT_RGBA{0, 51, 0, 255}));
    EXPECT_EQ(palette.entry(37), (HT_RGBA{51, 0, 0, 255}));
    EXPECT_EQ(palette.entry(216), (HT_RGBA{255, 255, 255, 255}));
    EXPECT_EQ(palette.entry(217), (HT_RGBA{0, 0, 0, 255}));  // untouched
    cube.set_first_index(41);
    EXPECT_FALSE(palette.install(cube));
}

TEST(FillPolygon, RightTriangleFollowsTheHalfOpenRule)
{
    Recorder r;
    const HT_DCI_Point t[] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    HD_Fill_2DI_Polygon(&r, nullptr, 3, t, 1, 1, true, false);
    // Row y covers columns [0, 4 - y); row 4 (the apex) is excluded.
    const Pixels expected = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {0, 3}};
    EXPECT_EQ(r.set(), expected);
    EXPECT_EQ(r.pixels.size(), expected.size());
}

TEST(FillPolygon, TrianglesSharingAnEdgeFillEachPixelOnce)
{
    Recorder r;
    // A 6 x 3 rectangle as a strip of two triangles: 18 pixels, no repeats.
    const HT_DCI_Point strip[] = {{0, 0, 0}, {6, 0, 0}, {0, 3, 0}, {6, 3, 0}};
    HD_Standard_Draw_DCI_Polytriangle(&r, nullptr, 4, strip);
    EXPECT_EQ(r.pixels.size(), 18u);
    EXPECT_EQ(r.set().size(), 18u);
    EXPECT_EQ(*r.set().begin(), std::make_pair(0, 0));
    EXPECT_EQ(*r.set().rbegin(), std::make_pair(5, 2));
}

TEST(FillPolygon, StaysInsideTheWindow)
{
    Recorder r;
    r.current_options().set_window_size(3, 2);
    const HT_DCI_Point big[] = {{-1000, -1000, 0}, {1000, -1000, 0}, {1000, 1000, 0}, {-1000, 1000, 0}};
    HD_Fill_2DI_Polygon(&r, nullptr, 4, big, 1, 1, false, false);
    EXPECT_EQ(r.pixels.size(), 4u * 3u);  // columns 0..3, rows 0..2
}

TEST(StandardBitonal, FormatDecidesWhichBitIsForeground)
{
    const unsigned char rows[] = {0xA0, 0x40};  // row 0: 1 0 1, row 1: 0 1 0
    const HT_DCI_Point start{2, 5, 0}, end{4, 4, 0};
    Recorder one, three;
    HT_Bitonal_Format f1 = 1, f3 = 3;
    HD_Standard_Draw_DCI_Bitonal_Image(&one, nullptr, &start, &end, 1, rows, &f1);
    HD_Standard_Draw_DCI_Bitonal_Image(&three, nullptr, &start, &end, 1, rows, &f3);
    EXPECT_EQ(one.set(), (Pixels{{2, 5}, {4, 5}, {3, 4}}));
    EXPECT_EQ(three.set(), (Pixels{{3, 5}, {2, 4}, {4, 4}}));
}

TEST(RendererActions, SwitchingOffLeavesOnlyWhatTheDeviceInstalls)
{
    Recorder r;
    EXPECT_TRUE(r.polytriangle_action.usable());
    r.switch_standard_actions_off();
    EXPECT_FALSE(r.polytriangle_action.usable());
    EXPECT_FALSE(r.bitonal_image_action.usable());
    EXPECT_EQ(r.dci_image_action.owner, nullptr);
    EXPECT_TRUE(r.dot_action.usable());
}

}
