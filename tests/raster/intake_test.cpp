// Creation, error handler and plotter definition hand-over, and the
// settings intake into the device's members.
#include "device_fixture.h"

#include <plotcfg_testing.h>
#include <raster_records.h>
#include <win32_host.h>

#include <unistd.h>

#include <string>

namespace {

using Intake = DeviceFixture;

// Expected red, green and blue, checked against the three bytes of a stored device colour in that
// order.
struct Rgb {
    int r, g, b;
};

void expect_rgb(const std::uint8_t (&c)[3], Rgb e, const char* what)
{
    EXPECT_EQ(c[0], e.r) << what;
    EXPECT_EQ(c[1], e.g) << what;
    EXPECT_EQ(c[2], e.b) << what;
}

// A plot from a definition without items, on a fresh device, as the
// printer-command module's records show it: the first Device_ID, whose
// tables lack A0, so the name matches no row and a first picture without a
// row is user-defined; gamma "1.8" and ink densities of 0 (factor 1024) at
// either resolution; no printer status, as no printer answers.
class WithoutItems : public DeviceFixture, public ::testing::WithParamInterface<int> {};

TEST_P(WithoutItems, APlotTakesTheStartingValues)
{
    HostSetup s;
    // The parameter, 300 or 600, sets both directions; the expectations below are the same at
    // either.
    s.dpi_x = s.dpi_y = float(GetParam());
    s.media_name = L"A0_Roll_Paper_Portrait";
    start(s);
    begin();
    // The colour flag comes from the colour value of 256 that HostSetup holds by default.
    ASSERT_EQ(dev->m_is_color, 1);
    Job_Settings job{};
    dev->fill_job_settings(&job);
    EXPECT_EQ(job.paper_code, 256);
    Ink_Density_Settings ink{};
    dev->fill_ink_density(&ink);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ink.factor[i], 1024) << i;
    Page_Settings page{};
    dev->fill_page_settings(&page);
    // The gamma text 1.8 is held as 1.8 × 100 = 180.
    EXPECT_EQ(page.gamma, 180);
    EXPECT_EQ(page.hc_info, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, WithoutItems, ::testing::Values(300, 600),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "dpi"; });

TEST_F(Intake, ConstructionSetsRendererOptionsAndActions)
{
    // The device is created and handed the error handler, with no plotter definition yet.
    create();
    const HT_Renderer_Options* o = dev->get_renderer_options();
    EXPECT_EQ(o->buffer_depth(), 8);
    EXPECT_EQ(o->pixel_aspect(), 1.0f);
    // 32767 is the window size before any definition. start narrows it, for example to 2489 x 3508
    // for an A4 page at 300 dpi.
    EXPECT_EQ(o->window_width(), 32767);
    EXPECT_EQ(o->window_height(), 32767);
    for (const auto* rec : {&dev->dot_action.owner, &dev->polytriangle_action.owner, &dev->image_3d_action.owner,
                            &dev->dci_image_action.owner, &dev->clear_action.owner})
        EXPECT_EQ(*rec, dev);
    EXPECT_EQ(dev->clear_action.enabled, 1);
    EXPECT_EQ(dev->clear_action.data, 0);
    // The index image action is not usable until a definition picks the colour system.
    EXPECT_FALSE(dev->index8_image_action.usable());
    EXPECT_EQ(dev->zero_query(), 0);
}

TEST_F(Intake, BackgroundAndLongKeys)
{
    HostSetup s;
    // Long values are taken as stored, negatives included; only the background is changed on the
    // way in.
    s.longs = {{L"RASTER_RGB_Back_Color", 0x00336699},
               {L"Device_ID", 2},
               {L"PaperKindMode_mk_color", 3},
               {L"PaperKindMode_pk_mono", 5},
               {L"ColorCorrectMode", 1},
               {L"CartrigeOpt", 7},
               {L"Color4Mode", 8},
               {L"GammaMode_Speed", 1},
               {L"GammaMode_Quality", 2},
               {L"InkDensity2_Quality", -4},
               {L"BothSideProcess_Speed", 1}};
    start(s);
    // The background's top byte is set, so 0x00336699 is held as 0xFF336699.
    EXPECT_EQ(dev->m_back_color, 0xFF336699u);
    EXPECT_EQ(dev->m_device_id, 2);
    EXPECT_EQ(dev->m_paper_kind_mk_color, 3);
    EXPECT_EQ(dev->m_paper_kind_pk_mono, 5);
    EXPECT_EQ(dev->m_color_correct_mode, 1);
    EXPECT_EQ(dev->m_cartridge_opt, 7);
    EXPECT_EQ(dev->m_color4_mode, 8);
    EXPECT_EQ(dev->m_gamma_mode_speed, 1);
    EXPECT_EQ(dev->m_gamma_mode_quality, 2);
    EXPECT_EQ(dev->m_ink_density2_quality, -4);
    EXPECT_EQ(dev->m_both_side_process_speed, 1);
}

TEST_F(Intake, SubstitutionWithAllRowsOffEndsOff)
{
    HostSetup s;
    s.bools = {{L"RASTER_ChangeColor", true},
               {L"RASTER_Draw2Black", false},
               {L"RASTER_ConvertColor1", false},
               {L"RASTER_ConvertColor2", false},
               {L"RASTER_ConvertColor3", false}};
    start(s);
    EXPECT_EQ(dev->m_change_color, 0);
}

TEST_F(Intake, DrawToBlackKeepsSubstitutionOnWithRowsOff)
{
    HostSetup s;
    // Row 1 is switched on with both its colours, yet with draw-to-black on the row ends off while
    // the change itself stays on.
    s.bools = {{L"RASTER_ChangeColor", true}, {L"RASTER_Draw2Black", true}, {L"RASTER_ConvertColor1", true}};
    s.longs = {{L"RASTER_RGB_Compare1_IndexColor", 0x0000FF}, {L"RASTER_RGB_Swap1_IndexColor", 0xFF0000}};
    start(s);
    EXPECT_EQ(dev->m_change_color, 1);
    EXPECT_EQ(dev->m_draw_to_black, 1);
    EXPECT_EQ(dev->m_convert_color[0], 0);
}

TEST_F(Intake, RowWithoutReplacementIsOffButItsCompareColourIsTaken)
{
    HostSetup s;
    // Row 1 has a compare colour but no replacement, row 2 has both, and row 3 is not switched on.
    s.bools = {{L"RASTER_ChangeColor", true}, {L"RASTER_ConvertColor1", true}, {L"RASTER_ConvertColor2", true}};
    s.longs = {{L"RASTER_RGB_Compare1_IndexColor", 0x00FFFF},
               {L"RASTER_RGB_Compare2_IndexColor", 0x0000FF},
               {L"RASTER_RGB_Swap2_IndexColor", 0xFF0000}};
    start(s);
    EXPECT_EQ(dev->m_convert_color[0], 0);
    // Stored 0x00FFFF decodes byte by byte from the low end: red 0xFF, green 0xFF, blue 0x00.
    expect_rgb(dev->m_compare_color[0], {255, 255, 0}, "row 1 compare");
    EXPECT_EQ(dev->m_convert_color[1], 1);
    EXPECT_EQ(dev->m_convert_color[2], 0);
    EXPECT_EQ(dev->m_change_color, 1);
}

// Stored colours decode into the colours they mean.
struct Decoding {
    // The LONG as it sits in the definition; meant is the red, green and blue it must decode to.
    LONG stored;
    Rgb meant;
};

class ColourDecoding : public DeviceFixture, public ::testing::WithParamInterface<Decoding> {};

TEST_P(ColourDecoding, CompareAndReplacementMeanTheSameColour)
{
    HostSetup s;
    // Row 3 gets the same stored value as both compare and replacement, so both decodings are
    // checked against one expectation.
    s.bools = {{L"RASTER_ChangeColor", true}, {L"RASTER_ConvertColor3", true}};
    s.longs = {{L"RASTER_RGB_Compare3_IndexColor", GetParam().stored},
               {L"RASTER_RGB_Swap3_IndexColor", GetParam().stored}};
    start(s);
    expect_rgb(dev->m_compare_color[2], GetParam().meant, "compare");
    expect_rgb(dev->m_swap_color[2], GetParam().meant, "replacement");
}

// Exactly 0 reads as white and exactly 0xFFFFFF as black. Otherwise the low byte is red, the next
// green and the third blue, and the top byte is dropped. So 0x12345678 gives 0x78, 0x56, 0x34, and
// 0x01000000 gives black, not white.
INSTANTIATE_TEST_SUITE_P(Values, ColourDecoding,
                         ::testing::Values(Decoding{0, {255, 255, 255}},            // "White"
                                           Decoding{0xFFFFFF, {0, 0, 0}},           // "Black"
                                           Decoding{0xFFFF00, {0x00, 0xFF, 0xFF}},  // "Cyan"
                                           Decoding{0x0000FF, {255, 0, 0}},         // "Red"
                                           Decoding{0x12345678, {0x78, 0x56, 0x34}}, Decoding{0x01000000, {0, 0, 0}}));

TEST_F(Intake, SecondDefinitionWithoutAnItemKeepsTheFirstValue)
{
    HostSetup s;
    s.longs = {{L"Device_ID", 1}};
    start(s);
    // The second setup has no longs at all, so Device_ID is absent rather than 0.
    HostSetup again;
    auto second = make_host_definition(again, &progress);
    dev->set_plotter_definition(second.get());
    EXPECT_EQ(dev->m_device_id, 1);
}

TEST_F(Intake, EachPlotterDefinitionAskedForIsNew)
{
    start(HostSetup{});
    // The test takes ownership of each returned definition. Both are deleted by the unique_ptrs,
    // and neither is the device's own copy.
    std::unique_ptr<HT_Plotter_Definition> a(dev->get_plotter_definition());
    std::unique_ptr<HT_Plotter_Definition> b(dev->get_plotter_definition());
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    EXPECT_NE(a.get(), static_cast<HT_Plotter_Definition*>(dev->m_plotter_definition));
}

TEST_F(Intake, ModuleFolderIsTheHostProgramsDrvFolder)
{
    start(HostSetup{});
    char exe[4096];
    // The running test program's path is read from the /proc link, with one byte left for the
    // terminator. Its folder, in Windows form plus \drv\, must be the module folder.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    std::string path(exe, static_cast<std::size_t>(n));
    std::wstring folder = win32::windows_path(path.substr(0, path.find_last_of('/')));
    EXPECT_EQ(std::wstring(module_dir), folder + L"\\drv\\");
}

TEST_F(Intake, OutputObjectReceivesTheOwnDefinition)
{
    start(HostSetup{});
    // The output object holds the device's own copy of the definition, not the host's.
    EXPECT_EQ(dev->m_plotter_io->plotter_definition(), dev->m_plotter_definition);
}

TEST_F(Intake, DefinitionBeforeErrorHandlerIsRefused)
{
    // The device is created without the error handler, so the hand-over below is refused with 101.
    create(false);
    host_definition = make_host_definition(HostSetup{}, &progress);
    try {
        dev->set_plotter_definition(host_definition.get());
        FAIL() << "no error";
    } catch (const HT_Error& e) {
        EXPECT_EQ(e.message_id(), 101);
        EXPECT_EQ(e.location().str(), L"RASTER_Driver::set_plotter_definition");
    }
}

struct FactoryFailure {
    const char* creator;
    const wchar_t* detail;
};

class ErrorHandlerFailure : public DeviceFixture, public ::testing::WithParamInterface<FactoryFailure> {};

TEST_P(ErrorHandlerFailure, RaisesAllocationErrorNamingWhatIsMissing)
{
    create();
    // The named creator fails at its next call, which set_error_handler makes.
    plotcfg::fail_creator(GetParam().creator);
    try {
        dev->set_error_handler(handler);
        FAIL() << "no error";
    } catch (const HT_Error& e) {
        EXPECT_EQ(e.message_id(), 100);
        EXPECT_EQ(e.location().str(), L"raster");
        EXPECT_EQ(e.detail().str(), GetParam().detail);
        EXPECT_EQ(e.message().str(), L"INTERNAL ERROR - Memory allocation");
    }
    // The handler stays set after the throw.
    EXPECT_EQ(dev->m_error_handler.get(), handler.get());
}

INSTANTIATE_TEST_SUITE_P(Creators, ErrorHandlerFailure,
                         ::testing::Values(FactoryFailure{"factory", L"pCF"},
                                           FactoryFailure{"HD_Create_Plotter_IO", L"m_plotter_io"}));

class CopyFailure : public DeviceFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(CopyFailure, RaisesDefinitionErrorAndKeepsTheSettings)
{
    HostSetup s;
    // Device_ID 2 from the first definition must survive the second, which asks for 0.
    s.longs = {{L"Device_ID", 2}};
    start(s);
    HostSetup other;
    other.longs = {{L"Device_ID", 0}};
    auto second = make_host_definition(other, &progress);
    plotcfg::fail_creator(GetParam());
    try {
        dev->set_plotter_definition(second.get());
        FAIL() << "no error";
    } catch (const HT_Error& e) {
        EXPECT_EQ(e.message_id(), 101);
        EXPECT_EQ(e.location().str(), L"RASTER_Driver::set_plotter_definition");
        EXPECT_EQ(e.detail().str(), L"raster");
    }
    // A failed copy of any capability or configuration piece leaves the previous definition and
    // its settings in place.
    EXPECT_NE(dev->m_plotter_definition, nullptr);
    EXPECT_EQ(dev->m_device_id, 2);
}

// Each case makes one clone fail during the hand-over, and every case gives the same error.
INSTANTIATE_TEST_SUITE_P(Pieces, CopyFailure,
                         ::testing::Values("HT_Meta_Capabilities::clone", "HT_Plotter_Capabilities::clone",
                                           "HT_Plotter_Configuration::clone"));

}
