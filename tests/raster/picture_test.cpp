// The start of a picture: job name, UTF-8 helpers, page image, grey
// option, the module presence test and the substitution set-up of the
// palette system.
#include "device_fixture.h"

#include <atil_testing.h>
#include <win32_host.h>

#include <cstring>
#include <string>

namespace {

using Picture = DeviceFixture;

class JobName : public DeviceFixture, public ::testing::WithParamInterface<std::pair<const wchar_t*, const char*>> {};

TEST_P(JobName, IsTheFileNameWithDwg)
{
    start(HostSetup{});
    begin(GetParam().first);
    EXPECT_STREQ(job_name, GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Names, JobName,
                         ::testing::Values(std::make_pair(L"C:\\Drawings\\Site.dwg", "Site.dwg"),
                                           std::make_pair(L"Site", "Site.dwg"),
                                           std::make_pair(L"D:\\a\\Site.dxf", "Site.dwg"),
                                           std::make_pair(L"D:\\a\\Site.rev.dwg", "Site.rev.dwg"),
                                           std::make_pair(L"C:\\x\\Caf\u00e9.dwg", "Caf\xc3\xa9.dwg")));

TEST_F(Picture, LongNamesAreCutTo96Bytes)
{
    start(HostSetup{});
    std::wstring hundred(100, L'n');
    begin((L"C:\\x\\" + hundred + L".dwg").c_str());
    EXPECT_EQ(std::string(job_name), std::string(96, 'n'));

    // 95 letters and an e-acute: the 1252 text is 96 bytes with ".dwg" cut
    // away, its UTF-8 form 97; the cut keeps the accented letter whole or
    // drops it.
    std::wstring name = std::wstring(95, L'a') + L"\u00e9";
    begin((L"C:\\x\\" + name + L".dwg").c_str());
    EXPECT_EQ(std::string(job_name), std::string(95, 'a'));
}

// Long paths and long names keep their name; a name is cut after its last
// whole character within 96 bytes.
struct LongName {
    const char* what;
    std::wstring document;
    std::string job_name;
};

class LongJobName : public DeviceFixture, public ::testing::WithParamInterface<LongName> {};

TEST_P(LongJobName, KeepsTheName)
{
    start(HostSetup{});
    begin(GetParam().document.c_str());
    EXPECT_EQ(std::string(job_name), GetParam().job_name);
}

const std::string kEuro = "\xe2\x82\xac";

std::string repeat(const std::string& text, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Names, LongJobName,
    ::testing::Values(LongName{"DeepFolder", L"C:\\" + std::wstring(300, L'f') + L"\\Site.dwg", "Site.dwg"},
                      LongName{"ManyFolders",
                               L"C:" +
                                   [] {
                                       std::wstring p;
                                       for (int i = 0; i < 40; ++i)
                                           p += L"\\folder" + std::to_wstring(i);
                                       return p;
                                   }() +
                                   L"\\Site.dwg",
                               "Site.dwg"},
                      LongName{"LongFileName", L"C:\\x\\" + std::wstring(300, L'n') + L".dwg", std::string(96, 'n')},
                      // 90 euro signs: 270 bytes in UTF-8; 32 whole ones fill 96 bytes.
                      LongName{"NinetyEuros", L"C:\\x\\" + std::wstring(90, L'\u20ac') + L".dwg", repeat(kEuro, 32)},
                      // 31 euro signs and ".dwg": 97 bytes, cut after ".dw".
                      LongName{"ThirtyOneEuros", L"C:\\x\\" + std::wstring(31, L'\u20ac'), repeat(kEuro, 31) + ".dw"},
                      // "ab" and 40 euro signs: the last whole one ends at byte 95.
                      LongName{"EuroAcrossTheLimit", L"C:\\x\\ab" + std::wstring(40, L'\u20ac'),
                               "ab" + repeat(kEuro, 31)}),
    [](const ::testing::TestParamInfo<LongName>& info) { return std::string(info.param.what); });

TEST_F(Picture, Utf8Conversion)
{
    start(HostSetup{});
    EXPECT_EQ(dev->to_utf8("abc"), 4);
    EXPECT_STREQ(utf8_buffer, "abc");
    // 0x80 is the euro sign, three bytes in UTF-8: 87 of them need 262.
    std::string euros(87, '\x80');
    EXPECT_EQ(dev->to_utf8(euros.c_str()), 262);
    EXPECT_STREQ(utf8_buffer, "");
    std::string long_text(300, 'a');
    EXPECT_EQ(dev->to_utf8(long_text.c_str()), 301);
}

TEST_F(Picture, TruncateCutsAtTheLimitOnACharacterBoundary)
{
    start(HostSetup{});
    char text[128];
    std::memset(text, 'x', 96);
    text[96] = 'y';
    text[97] = 0;
    dev->truncate_utf8(text, 96, 96);  // length not above the limit
    EXPECT_EQ(std::strlen(text), 97u);
    dev->truncate_utf8(text, 97, 96);
    EXPECT_EQ(std::strlen(text), 96u);

    // "ab" then a three-byte character at bytes 2 to 4: a limit of 3 or 4
    // drops the whole character.
    char mixed[] =
        "ab\xe2\x82\xac"
        "cd";
    dev->truncate_utf8(mixed, 7, 4);
    EXPECT_STREQ(mixed, "ab");
    char exact[] =
        "ab\xe2\x82\xac"
        "cd";
    dev->truncate_utf8(exact, 7, 5);
    EXPECT_STREQ(exact, "ab\xe2\x82\xac");
}

TEST_F(Picture, PageImageOfThePaletteSystemStartsAtIndexZero)
{
    HostSetup s;
    s.units = 1;
    s.area[1] = 210;
    s.area[3] = 297;
    start(s);
    begin();
    ASSERT_NE(dev->m_raster.m_image, nullptr);
    EXPECT_EQ(dev->m_raster.m_size.width, 2490);
    EXPECT_EQ(dev->m_raster.m_size.height, 3509);
    EXPECT_EQ(dev->m_raster.m_image->bitsPerPixel(), 8);
    EXPECT_EQ(pixel(0, 0), 0u);
    EXPECT_EQ(pixel(2489, 3508), 0u);
    EXPECT_EQ(dev->m_image_kind, 1);
    EXPECT_EQ(dev->m_image_serial, 2);
    EXPECT_EQ(*output_driver, nullptr);
}

TEST_F(Picture, SerialNumberSkipsZero)
{
    start(HostSetup{});
    dev->m_image_serial = -1;
    begin();
    EXPECT_EQ(dev->m_image_serial, 1);
}

TEST_F(Picture, GreyEntryMakesTheOutputTableGrey)
{
    HostSetup s;
    s.entry_colors = -256;
    start(s);
    dev->m_palette.set_entry(10, HT_RGBA{255, 0, 0, 255});
    dev->m_palette.set_entry(11, HT_RGBA{0, 255, 0, 255});
    dev->m_palette.set_entry(12, HT_RGBA{0, 0, 255, 255});
    dev->m_palette.set_entry(13, HT_RGBA{128, 128, 128, 255});
    begin();
    EXPECT_EQ(*grey_palette, 1);
    const int expected[][2] = {{10, 76}, {11, 150}, {12, 28}, {13, 128}};
    for (const auto& e : expected)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(output_table[e[0]][c], e[1]) << e[0];
}

TEST_F(Picture, GreyEntryInTheRgbSystemSetsTheGreyOutput)
{
    HostSetup s;
    s.color_system = 1;
    s.entry_colors = -256;
    start(s);
    begin();
    EXPECT_EQ(*grey_output, 1);
    EXPECT_EQ(dev->m_raster.m_image->bitsPerPixel(), 32);
}

TEST_F(Picture, MissingModuleIsReportedAfterTheImageIsMade)
{
    start(HostSetup{});
    std::wcscpy(module_dir, L"D:\\nowhere\\");
    try {
        begin();
        FAIL() << "no error";
    } catch (const HT_Severe_Error& e) {
        EXPECT_EQ(e.message_id(), 102);
        EXPECT_EQ(e.location().str(), L"RASTER_Driver::begin_picture");
        EXPECT_EQ(e.detail().str(), L"");
    }
    auto boxes = win32::message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"X_RMOD01.DLL has not been installed.");
    EXPECT_EQ(boxes[0].caption, L"Serious AutoCAD error");
    EXPECT_EQ(boxes[0].type & MB_ICONERROR, MB_ICONERROR);
    EXPECT_NE(dev->m_raster.m_image, nullptr);
    EXPECT_STREQ(job_name, "Site.dwg");
}

TEST_F(Picture, DocumentInfoReachesTheOutputObject)
{
    start(HostSetup{});
    dev->m_write_failed = true;
    begin(L"C:\\d\\Plan.dwg");
    EXPECT_EQ(dev->m_plotter_io->document_name().str(), L"C:\\d\\Plan.dwg");
    EXPECT_FALSE(dev->m_write_failed);
    EXPECT_EQ(dev->m_progress, &progress);
}

// Substitution in the palette system. Palette index 37 is (51, 0, 0), and
// the grey ramp puts (7, 7, 7) at 218.
HostSetup substitution(LONG compare, LONG replacement)
{
    HostSetup s;
    s.bools = {{L"RASTER_ChangeColor", true}, {L"RASTER_ConvertColor1", true}};
    s.longs = {{L"RASTER_RGB_Compare1_IndexColor", compare}, {L"RASTER_RGB_Swap1_IndexColor", replacement}};
    return s;
}

TEST_F(Picture, ReplacementAlreadyInTheTableIsUsed)
{
    start(substitution(0x000033, 0x070707));
    begin();
    EXPECT_EQ(dev->m_compare_index[0], 37);
    EXPECT_EQ(dev->m_swap_index[0], 218);
    EXPECT_EQ(output_table[37][0], 51);
}

TEST_F(Picture, ReplacementMissingFromTheTableTakesTheCompareEntry)
{
    start(substitution(0x000033, 0x1E140A));  // (10, 20, 30)
    begin();
    EXPECT_EQ(dev->m_compare_index[0], 37);
    EXPECT_EQ(dev->m_swap_index[0], 37);
    EXPECT_EQ(output_table[37][0], 10);
    EXPECT_EQ(output_table[37][1], 20);
    EXPECT_EQ(output_table[37][2], 30);
    // The next picture keeps the replacement in the table.
    begin();
    EXPECT_EQ(output_table[37][0], 10);
}

TEST_F(Picture, CompareColourOutsideThePaletteLeavesTheRowOff)
{
    start(substitution(0x030201, 0x070707));
    begin();
    EXPECT_EQ(dev->m_compare_index[0], -1);
}

TEST_F(Picture, WhiteAndBlackMeanWhiteAndBlackInThePaletteSystem)
{
    // Background white at index 0; "White" compare selects the cube's white
    // at index 216, "Black" replacement is the cube's black at index 1.
    HostSetup s = substitution(0, 0xFFFFFF);
    s.longs.push_back({L"RASTER_RGB_Back_Color", 0xFFFFFF});
    start(s);
    begin();
    EXPECT_EQ(dev->m_compare_index[0], 216);
    EXPECT_EQ(dev->m_swap_index[0], 1);

    // "White" replacement of red: prints white.
    HostSetup w = substitution(0x0000FF, 0);
    auto second = make_host_definition(w, &progress);
    dev->set_plotter_definition(second.get());
    begin();
    const int red = 1 + 5 * 36;
    EXPECT_EQ(dev->m_compare_index[0], red);
    EXPECT_EQ(dev->m_swap_index[0], 216);
    EXPECT_EQ(output_table[216][0], 255);
}

// The background entry 0 is never a compare entry and never rewritten.
TEST_F(Picture, WhiteCompareLeavesTheBackgroundEntry)
{
    HostSetup s = substitution(0, 0x1E140A);  // "White" to (10, 20, 30)
    s.longs.push_back({L"RASTER_RGB_Back_Color", 0xFFFFFF});
    start(s);
    begin();
    EXPECT_EQ(dev->m_compare_index[0], 216);
    EXPECT_EQ(dev->m_swap_index[0], 216);
    EXPECT_EQ(output_table[216][0], 10);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(output_table[0][c], 255) << c;
    begin();
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(output_table[0][c], 255) << c;

    // A palette whose only white is the background: the row has no entry.
    dev->m_palette.set_entry(216, HT_RGBA{1, 1, 1, 255});
    dev->m_palette.set_entry(254, HT_RGBA{2, 2, 2, 255});
    dev->m_palette.set_entry(255, HT_RGBA{3, 3, 3, 255});
    begin();
    EXPECT_EQ(dev->m_compare_index[0], -1);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(output_table[0][c], 255) << c;
}

TEST_F(Picture, DrawToBlackFindsTheFirstBlackEntry)
{
    HostSetup s;
    s.bools = {{L"RASTER_ChangeColor", true}, {L"RASTER_Draw2Black", true}};
    s.longs = {{L"RASTER_RGB_Back_Color", 0xFFFFFF}};
    start(s);
    begin();
    EXPECT_EQ(dev->m_black_index, 1);  // the cube's black; white background
    s.longs.clear();                   // black background at index 0
    auto second = make_host_definition(s, &progress);
    dev->set_plotter_definition(second.get());
    begin();
    EXPECT_EQ(dev->m_black_index, 0);
}

}

namespace {

TEST_F(Picture, ImagesThatCannotBeMadeAreReported)
{
    start(HostSetup{});
    begin();
    dev->m_window_width = Atil::Image::max_dimension + 5;
    try {
        begin();
        FAIL() << "no error";
    } catch (const HT_Severe_Error& e) {
        EXPECT_EQ(e.message_id(), 102);
        EXPECT_EQ(e.detail().str(), L"Image Engine main image creation failure");
    }
    EXPECT_EQ(dev->m_raster.m_image, nullptr);
}

// The imaging library has no memory for a part of the page image: the
// severe error of an image that cannot be made, and nothing of it is kept.
struct CreationFailure {
    const char* name;
    int color_system;
    int made;  // parts made before the one that fails: model, image, context
    const wchar_t* detail;
};

class PageImageCreation : public DeviceFixture, public ::testing::WithParamInterface<CreationFailure> {
protected:
    void TearDown() override
    {
        Atil::testing::clear_faults();
        DeviceFixture::TearDown();
    }
};

TEST_P(PageImageCreation, WithoutMemoryIsTheSevereError)
{
    HostSetup s;
    s.color_system = GetParam().color_system;
    start(s);
    begin();
    Atil::testing::fail_creation_after(GetParam().made);
    try {
        begin();
        FAIL() << "no error";
    } catch (const HT_Severe_Error& e) {
        EXPECT_EQ(e.message_id(), 102);
        EXPECT_EQ(e.location().str(), L"RASTER_Driver::begin_picture");
        EXPECT_EQ(e.detail().str(), GetParam().detail);
    }
    EXPECT_EQ(dev->m_raster.m_data_model, nullptr);
    EXPECT_EQ(dev->m_raster.m_image, nullptr);
    EXPECT_EQ(dev->m_raster.m_context, nullptr);
    // With memory again the next picture has its page image.
    begin();
    ASSERT_NE(dev->m_raster.m_context, nullptr);
    EXPECT_EQ(pixel(0, 0), 0u);
}

const wchar_t kNoImage[] = L"Image Engine main image creation failure";
const wchar_t kNoContext[] = L"Image Engine make write context failure";

INSTANTIATE_TEST_SUITE_P(
    Parts, PageImageCreation,
    ::testing::Values(CreationFailure{"PaletteModel", 0, 0, kNoImage}, CreationFailure{"PaletteImage", 0, 1, kNoImage},
                      CreationFailure{"PaletteContext", 0, 2, kNoContext}, CreationFailure{"RgbModel", 1, 0, kNoImage},
                      CreationFailure{"RgbImage", 1, 1, kNoImage}, CreationFailure{"RgbContext", 1, 2, kNoContext},
                      CreationFailure{"BitonalImage", 2, 1, kNoImage}),
    [](const ::testing::TestParamInfo<CreationFailure>& info) { return std::string(info.param.name); });

TEST_F(Picture, UnknownColourSystemLeavesTheEarlierImage)
{
    start(HostSetup{});
    begin();
    Atil::Image* image = dev->m_raster.m_image;
    dev->m_color_system = 4;
    try {
        begin();
        FAIL() << "no error";
    } catch (const HT_Severe_Error& e) {
        EXPECT_EQ(e.detail().str(), L"Invalid color system or palette depth");
    }
    EXPECT_EQ(dev->m_raster.m_image, image);
}

TEST_F(Picture, ShortWriteIsReportedOnceAndTheRestDropped)
{
    start(HostSetup{});
    begin();
    ASSERT_TRUE(dev->m_plotter_io->open());
    dev->m_plotter_io->set_write_limit(3);
    EXPECT_EQ(dev->write_output("abcde", 5), 1);
    EXPECT_TRUE(dev->m_write_failed);
    EXPECT_EQ(dev->write_output("fg", 2), 0);
    EXPECT_EQ(progress.statuses(), std::vector<int>{2});
    EXPECT_EQ(dev->m_plotter_io->memory().size(), 3u);
}

}
