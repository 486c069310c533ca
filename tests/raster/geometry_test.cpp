// Colour systems, palette and page geometry.
#include "device_fixture.h"

namespace {

using Geometry = DeviceFixture;

TEST_F(Geometry, A4At300DpiInMillimetres)
{
    HostSetup s;
    s.units = 1;
    s.area[0] = 0;
    s.area[1] = 210;
    s.area[2] = 0;
    s.area[3] = 297;
    start(s);
    EXPECT_EQ(dev->m_dpi, 300);
    EXPECT_FLOAT_EQ(dev->m_bounds[1], 2480.315f);
    EXPECT_FLOAT_EQ(dev->m_bounds[3], 3507.874f);
    EXPECT_EQ(dev->m_row_width, 2480);
    EXPECT_EQ(dev->m_rows, 3508);
    EXPECT_EQ(dev->m_window_width, 2489);
    EXPECT_EQ(dev->current_options().window_width(), 2489);
    EXPECT_EQ(dev->current_options().window_height(), 3508);
    EXPECT_EQ(dev->current_options().pattern_scale(), 150.0f);
    EXPECT_FALSE(dev->plotter_options().fat_dots_as_squares());
}

// Each area edge is rounded as floor(x + 0.5), so -0.5 gives 0, 2.5 gives 3 and -1.5 gives -1. The
// row width is then 3 - 0 + 1 = 4 and the rows 3 - (-1) + 1 = 5, while m_bounds keeps the
// unrounded -0.5.
TEST_F(Geometry, BoundsRoundHalfUpAndOtherUnitsAreDots)
{
    HostSetup s;
    s.units = 2;
    s.area[0] = -0.5f;  // 0
    s.area[1] = 2.5f;   // 3
    s.area[2] = -1.5f;  // -1
    s.area[3] = 3.0f;   // 3
    s.longs = {{L"GammaMode_Speed", 1}, {L"GammaMode_Quality", 2}};
    start(s);
    EXPECT_EQ(dev->m_dpi, 100);
    EXPECT_EQ(dev->m_bounds[0], -0.5f);
    EXPECT_EQ(dev->m_row_width, 4);  // w = 3, nothing subtracted
    EXPECT_EQ(dev->m_rows, 5);       // h = 4
    EXPECT_EQ(dev->m_window_width, 13);
    // At 100 dpi the quality gamma value, 2, is the one taken.
    EXPECT_EQ(dev->m_gamma_mode, 2);
}

// One resolution case: the dpi given in both directions, whether the 4 x 4 dot is expected, and
// whether the speed ink densities (11, 33) are expected rather than the quality ones (22, 44).
struct DpiCase {
    float dpi;
    bool big_dot;
    bool speed;
};

class Resolution : public DeviceFixture, public ::testing::WithParamInterface<DpiCase> {};

TEST_P(Resolution, ChoosesTheDotAndTheResolutionMode)
{
    HostSetup s;
    s.units = 1;
    s.dpi_x = s.dpi_y = GetParam().dpi;
    s.area[1] = 20;
    s.area[3] = 20;
    s.longs = {{L"InkDensity_Speed", 11},
               {L"InkDensity_Quality", 22},
               {L"InkDensity2_Speed", 33},
               {L"InkDensity2_Quality", 44}};
    start(s);
    ASSERT_TRUE(dev->dot_action.usable());
    EXPECT_EQ(dev->dot_action.owner, dev);
    EXPECT_EQ(dev->m_ink_density, GetParam().speed ? 11 : 22);
    EXPECT_EQ(dev->m_ink_density2, GetParam().speed ? 33 : 44);
    // The 4 x 4 dot paints 16 pixels where the single dot paints one.
    begin();
    const HT_DCI_Point p{10, 10, 0};
    const std::uint32_t color = 5;
    HT_Rendition r;
    // The dot action is called directly with this device as owner, drawing colour 5 at host point
    // (10, 10) on the 20 mm square page.
    dev->dot_action.function(dev, &r, &p, &color);
    int painted = 0;
    for (const auto& row : page())
        for (std::uint32_t v : row)
            painted += v == 5;
    EXPECT_EQ(painted, GetParam().big_dot ? 16 : 1);
}

// Of these cases, only 300 dpi takes the speed values, and only 401 and 600 dpi take the big dot,
// so the dot changes between 400 and 401.
INSTANTIATE_TEST_SUITE_P(Dpi, Resolution,
                         ::testing::Values(DpiCase{300, false, true}, DpiCase{301, false, false},
                                           DpiCase{400, false, false}, DpiCase{401, true, false},
                                           DpiCase{600, true, false}));

TEST_F(Geometry, PaletteSystemWithWhiteBackground)
{
    HostSetup s;
    s.longs = {{L"RASTER_RGB_Back_Color", 0xFFFFFF}};
    start(s);
    EXPECT_EQ(dev->m_palette.entry(0), (HT_RGBA{255, 255, 255, 255}));
    // Rows are index, red, green, blue. Entries 217 to 253 step by 7 up from black, so 218 is 7
    // and 253 is (253 - 217) × 7 = 252.
    const int expected[][4] = {{0, 255, 255, 255}, {1, 0, 0, 0},         {216, 255, 255, 255}, {217, 0, 0, 0},
                               {218, 7, 7, 7},     {253, 252, 252, 252}, {254, 255, 255, 255}, {255, 255, 255, 255}};
    for (const auto& e : expected) {
        EXPECT_EQ(output_table[e[0]][0], e[1]) << e[0];
        EXPECT_EQ(output_table[e[0]][1], e[2]) << e[0];
        EXPECT_EQ(output_table[e[0]][2], e[3]) << e[0];
    }
    // On the palette system, only the 8-bit index image action is installed.
    EXPECT_TRUE(dev->index8_image_action.usable());
    EXPECT_FALSE(dev->rgb32_image_action.usable());
    EXPECT_EQ(dev->get_renderer_options()->palette().entry(0), (HT_RGBA{255, 255, 255, 255}));
    EXPECT_EQ(dev->current_options().color_system(), 0);
}

TEST_F(Geometry, EachColourSystemInstallsOnlyItsImageAction)
{
    HostSetup s;
    start(s);
    EXPECT_TRUE(dev->index8_image_action.usable());
    s.color_system = 1;
    // Each later definition comes from the same setup with only the colour system changed, so any
    // change in the actions comes from that value.
    auto second = make_host_definition(s, &progress);
    output_table[9][0] = 77;
    dev->set_plotter_definition(second.get());
    EXPECT_TRUE(dev->rgb32_image_action.usable());
    EXPECT_FALSE(dev->index8_image_action.usable());
    EXPECT_FALSE(dev->bitonal_image_action.usable());
    EXPECT_EQ(output_table[9][0], 77);  // system 1 leaves the table alone
    s.color_system = 2;
    auto third = make_host_definition(s, &progress);
    dev->set_plotter_definition(third.get());
    EXPECT_TRUE(dev->bitonal_image_action.usable());
    EXPECT_FALSE(dev->rgb32_image_action.usable());
}

TEST_F(Geometry, UnknownColourSystemIsASevereError)
{
    HostSetup s;
    s.color_system = 3;
    // The device has an error handler but no definition, so the hand-over below is the first to
    // see colour system 3.
    create();
    host_definition = make_host_definition(s, &progress);
    try {
        dev->set_plotter_definition(host_definition.get());
        FAIL() << "no error";
    } catch (const HT_Severe_Error& e) {
        EXPECT_EQ(e.message_id(), 102);
        EXPECT_EQ(e.location().str(), L"RASTER_Driver::spd_initialize_palette");
        EXPECT_EQ(e.detail().str(), L"Invalid color system or palette depth");
    }
    // The refused system stays recorded, in the device and in its current options, after the
    // throw.
    EXPECT_EQ(dev->m_color_system, 3);
    EXPECT_EQ(dev->current_options().color_system(), 3);
}

TEST_F(Geometry, BitonalFormatFollowsTheBackground)
{
    HostSetup s;
    s.color_system = 2;
    start(s);
    // With no background key the bitonal format is 1; background 0x000100 gives 3.
    EXPECT_EQ(dev->current_options().bitonal_format(), 1);
    s.longs = {{L"RASTER_RGB_Back_Color", 0x000100}};
    auto second = make_host_definition(s, &progress);
    dev->set_plotter_definition(second.get());
    // establish_configuration is called again for the second definition, as start did for the
    // first, before the options are read.
    dev->establish_configuration();
    EXPECT_EQ(dev->current_options().bitonal_format(), 3);
}

class ColourValue : public DeviceFixture, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(ColourValue, DecidesTheColourFlag)
{
    HostSetup s;
    s.colors = GetParam().first;
    start(s);
    dev->read_color_mode();
    EXPECT_EQ(dev->m_is_color, GetParam().second);
}

// Values 4 and 256 make the device colour; 2, 16 and -256 make it monochrome. entry_colors stays
// 256 in every case, so only the configuration's colour value varies.
INSTANTIATE_TEST_SUITE_P(Values, ColourValue,
                         ::testing::Values(std::make_pair(4, 1), std::make_pair(256, 1), std::make_pair(2, 0),
                                           std::make_pair(16, 0), std::make_pair(-256, 0)));

// A piece of the configuration missing: the internal error, named after
// the operation that found it.
template <typename Call>
void expect_missing_piece(Call call, const wchar_t* location)
{
    // Any HT_Error is caught here; message 101 and the operation's name in the location identify a
    // missing piece.
    try {
        call();
        FAIL() << "no error";
    } catch (const HT_Error& e) {
        EXPECT_EQ(e.message_id(), 101);
        EXPECT_EQ(e.location().str(), location);
    }
}

void expect_configuration_error(RASTER_Driver* dev)
{
    expect_missing_piece([dev] { dev->establish_configuration(); }, L"RASTER_Driver::establish_configuration");
}

TEST_F(Geometry, MissingOrImpossiblePiecesAreRefused)
{
    HostSetup s;
    start(s);
    // The row count is kept to show that the refused huge area leaves the last good
    // configuration's row count in place.
    const int rows = dev->m_rows;

    HostSetup no_media = s;
    // Each of the three definitions below is handed over without a throw; the refusal comes only
    // from establish_configuration.
    no_media.without_media = true;
    auto a = make_host_definition(no_media, &progress);
    dev->set_plotter_definition(a.get());
    expect_configuration_error(dev);
    expect_missing_piece([this] { dev->read_media_source(); }, L"RASTER_Driver::read_media_source");

    HostSetup negative = s;
    // A bottom edge of -2 under a top of 0 gives a negative height.
    negative.area[3] = -2;
    auto b = make_host_definition(negative, &progress);
    dev->set_plotter_definition(b.get());
    expect_configuration_error(dev);

    HostSetup huge = s;
    // 1e12 dots across is beyond what an int row width can hold.
    huge.area[1] = 1e12f;
    auto c = make_host_definition(huge, &progress);
    dev->set_plotter_definition(c.get());
    expect_configuration_error(dev);
    EXPECT_EQ(dev->m_rows, rows);
}

TEST_F(Geometry, MissingResolutionConfigurationAnswersMonochrome)
{
    HostSetup s;
    start(s);
    // Only the resolution, colour and memory configuration is left out of the second definition.
    s.without_rcm = true;
    auto second = make_host_definition(s, &progress);
    // The palette step finds no configured entry either.
    expect_missing_piece([&] { dev->set_plotter_definition(second.get()); }, L"RASTER_Driver::spd_initialize_palette");
    // After the refused definition, the colour mode reads monochrome rather than keeping the first
    // definition's colour.
    dev->read_color_mode();
    EXPECT_EQ(dev->m_is_color, 0);
    expect_configuration_error(dev);
}

}
