// The job and page records for the printer-command module: every field of a
// colour and a monochrome job, the paper geometry cases, the ink density
// factors and the job texts, worked out by hand from the tables.
#include "device_fixture.h"

#include <raster_records.h>
#include <win32_host.h>

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A length in millimetres as dots at a resolution: the media tables hold
// sheet sizes rounded to the nearest dot, a user-defined size is cut.
constexpr int sheet_dots(double mm, int dpi) { return static_cast<int>(mm / 25.4 * dpi + 0.5); }
constexpr int cut_dots(double mm, int dpi) { return static_cast<int>(mm / 25.4 * dpi); }

class Records : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        setenv("USERNAME", "plotter", 1);
        setenv("COMPUTERNAME", "DRAFTING-07", 1);
    }
    void TearDown() override
    {
        unsetenv("USERNAME");
        unsetenv("COMPUTERNAME");
        DeviceFixture::TearDown();
    }

    // A configured device whose record inputs the test then sets.
    RASTER_Driver* device(float width_mm = 210, float height_mm = 297)
    {
        HostSetup s;
        s.units = 1;
        s.area[0] = 0;
        s.area[1] = width_mm - 1;
        s.area[2] = 0;
        s.area[3] = height_mm - 1;
        start(s);
        std::wcscpy(module_dir, L"D:\\Pl\u00e4ne\\drv\\");
        return dev;
    }

    Job_Settings job{};
    Ink_Density_Settings ink{};
    Job_Info info{};
    Module_Paths paths{};
    Page_Settings page{};
};

// Only the named bytes of a record may be nonzero.
template <typename Record>
void expect_zero_except(const Record& record, std::initializer_list<std::pair<std::size_t, std::size_t>> set)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    for (std::size_t i = 0; i < sizeof record; ++i) {
        bool named = false;
        for (const auto& [offset, size] : set)
            named = named || (i >= offset && i < offset + size);
        if (!named) {
            EXPECT_EQ(bytes[i], 0) << "byte " << i;
        }
    }
}

#define FIELD(record, field)                                    \
    {                                                           \
        offsetof(decltype(record), field), sizeof(record.field) \
    }

TEST_F(Records, ColourJobOnGlossPhotoAt600Dpi)
{
    device();
    dev->m_dpi = 600;
    dev->m_is_color = 1;
    dev->m_cartridge_opt = 0;
    dev->m_paper_kind_mk = 8;  // Gloss Photo Stock (170)
    dev->m_paper_kind_pk = 0;
    dev->m_both_side_process = 1;
    dev->m_device_id = 0;
    dev->m_media_source = 0;
    dev->m_media_source_code = 530;
    dev->m_media_size_row = 0;  // A4 roll paper, portrait
    dev->m_ink_density = -10;
    dev->m_ink_density2 = 20;
    dev->m_gamma_mode = 1;
    dev->m_color_correct_mode = 1;
    dev->m_color4_mode = 1;
    dev->m_hc_info_valid = 1;

    dev->fill_job_settings(&job);
    EXPECT_EQ(dev->m_print_mode_row, 17);
    EXPECT_EQ(job.version, 8);
    EXPECT_EQ(job.mode_constant, 7);
    EXPECT_EQ(job.color_code, 101);
    EXPECT_EQ(job.res_x, 600);
    EXPECT_EQ(job.res_y, 600);
    EXPECT_EQ(job.out_res_x, 2400);
    EXPECT_EQ(job.out_res_y, 1200);
    // A 210 x 297 mm sheet at 300 dpi, printable 70 dots less each way,
    // doubled at 600 dpi; the margin 35 dots, doubled.
    EXPECT_EQ(job.paper_width, 2 * sheet_dots(210, 300));
    EXPECT_EQ(job.paper_height, 2 * sheet_dots(297, 300));
    EXPECT_EQ(job.printable_width, 2 * (sheet_dots(210, 300) - 70));
    EXPECT_EQ(job.printable_height, 2 * (sheet_dots(297, 300) - 70));
    EXPECT_EQ(job.printable_width2, 2 * (sheet_dots(210, 300) - 70));
    EXPECT_EQ(job.printable_height2, 2 * (sheet_dots(297, 300) - 70));
    EXPECT_EQ(job.margin, 2 * 35);
    EXPECT_EQ(job.media_code, 363);
    EXPECT_EQ(job.print_mode, 5);
    EXPECT_EQ(job.media_flags, 0x80000000u);
    EXPECT_EQ(job.source_code, 530);
    EXPECT_EQ(job.paper_code, 9);
    EXPECT_EQ(job.marker, 0xFFFF);
    EXPECT_EQ(job.color_code2, 101);
    EXPECT_EQ(job.borderless, nullptr);
    EXPECT_STREQ(job.module_path, "D:\\Pl\xe4ne\\drv\\X_RMOD01.DLL");
    expect_zero_except(job, {FIELD(job, version),
                             FIELD(job, mode_constant),
                             FIELD(job, color_code),
                             FIELD(job, res_x),
                             FIELD(job, res_y),
                             FIELD(job, out_res_x),
                             FIELD(job, out_res_y),
                             FIELD(job, paper_width),
                             FIELD(job, paper_height),
                             FIELD(job, printable_width),
                             FIELD(job, printable_height),
                             FIELD(job, printable_width2),
                             FIELD(job, printable_height2),
                             FIELD(job, margin),
                             FIELD(job, media_code),
                             FIELD(job, print_mode),
                             FIELD(job, media_flags),
                             FIELD(job, source_code),
                             FIELD(job, paper_code),
                             FIELD(job, marker),
                             FIELD(job, color_code2),
                             FIELD(job, module_path)});

    // Row 28 (paper 8 + 20 for 600 dpi) has one density for all inks.
    dev->fill_ink_density(&ink);
    EXPECT_EQ(ink.version, 8);
    EXPECT_EQ(ink.flags, 0x00100000);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ink.factor[i], 921) << i;
    expect_zero_except(ink, {FIELD(ink, version), FIELD(ink, flags), FIELD(ink, factor)});

    dev->fill_module_paths(&paths);
    EXPECT_STREQ(paths.rmod02_path, "D:\\Pl\xe4ne\\drv\\X_RMOD02.DLL");
    EXPECT_STREQ(paths.rmod03_path, "D:\\Pl\xe4ne\\drv\\X_RMOD03.DLL");
    ASSERT_NE(paths.rmod04_list, nullptr);
    EXPECT_STREQ(paths.rmod04_list[0], "D:\\Pl\xe4ne\\drv\\X_RMOD04.DLL");
    EXPECT_EQ(paths.rmod04_list[1], nullptr);
    EXPECT_EQ(paths.one, 1);
    EXPECT_NE(paths.write_callback, nullptr);
    EXPECT_EQ(paths.reserved14, 0);

    // Row 17 leaves the colour value to the user's mode: "Charts and Graphs".
    dev->fill_page_settings(&page);
    EXPECT_EQ(page.version, 3);
    EXPECT_EQ(page.color_value, 12);
    EXPECT_EQ(page.sixteen, 16);
    EXPECT_EQ(page.gamma, 220);
    EXPECT_EQ(page.hc_info, dev->m_hc_info);
    expect_zero_except(page, {FIELD(page, version), FIELD(page, color_value), FIELD(page, sixteen), FIELD(page, gamma),
                              FIELD(page, hc_info)});
}

TEST_F(Records, MonochromeCartridgeJobOnBorderlessA0)
{
    device();
    dev->m_dpi = 300;
    dev->m_is_color = 0;
    dev->m_cartridge_opt = 1;
    dev->m_paper_kind_pk = 0;
    dev->m_paper_kind_mk = 5;  // not the paper of a cartridge job
    dev->m_both_side_process = 0;
    dev->m_device_id = 2;
    dev->m_media_source = 2;
    dev->m_media_source_code = 531;
    dev->m_media_size_row = 3;  // A0 borderless, portrait
    dev->m_ink_density = 5;
    dev->m_ink_density2 = -30;
    dev->m_gamma_mode = 0;
    dev->m_color_correct_mode = 1;
    dev->m_color4_mode = 0;
    dev->m_hc_info_valid = 0;

    dev->fill_job_settings(&job);
    EXPECT_EQ(dev->m_print_mode_row, 0);
    EXPECT_EQ(job.version, 8);
    EXPECT_EQ(job.mode_constant, 7);
    EXPECT_EQ(job.color_code, 0);
    EXPECT_EQ(job.res_x, 300);
    EXPECT_EQ(job.res_y, 300);
    EXPECT_EQ(job.out_res_x, 600);
    EXPECT_EQ(job.out_res_y, 1200);
    // An 841 x 1189 mm sheet at 360 dpi, printable 84 dots more each way.
    EXPECT_EQ(job.paper_width, sheet_dots(841, 360));
    EXPECT_EQ(job.paper_height, sheet_dots(1189, 360));
    EXPECT_EQ(job.printable_width, sheet_dots(841, 360) + 84);
    EXPECT_EQ(job.printable_height, sheet_dots(1189, 360) + 84);
    EXPECT_EQ(job.printable_width2, sheet_dots(841, 360) + 84);
    EXPECT_EQ(job.printable_height2, sheet_dots(1189, 360) + 84);
    EXPECT_EQ(job.margin, 0);
    EXPECT_EQ(job.media_code, 281);
    EXPECT_EQ(job.print_mode, 1);
    EXPECT_EQ(job.media_flags, 0x80000411u);
    EXPECT_EQ(job.source_code, 531);
    EXPECT_EQ(job.paper_code, 605);
    EXPECT_EQ(job.marker, 0xFFFF);
    EXPECT_EQ(job.color_code2, 0);
    EXPECT_EQ(job.borderless_extension, 42);  // at 300 dpi
    EXPECT_STREQ(job.module_path, "D:\\Pl\xe4ne\\drv\\X_RMOD01.DLL");
    expect_zero_except(job, {FIELD(job, version),
                             FIELD(job, mode_constant),
                             FIELD(job, res_x),
                             FIELD(job, res_y),
                             FIELD(job, out_res_x),
                             FIELD(job, out_res_y),
                             FIELD(job, paper_width),
                             FIELD(job, paper_height),
                             FIELD(job, printable_width),
                             FIELD(job, printable_height),
                             FIELD(job, printable_width2),
                             FIELD(job, printable_height2),
                             FIELD(job, media_code),
                             FIELD(job, print_mode),
                             FIELD(job, media_flags),
                             FIELD(job, source_code),
                             FIELD(job, paper_code),
                             FIELD(job, marker),
                             FIELD(job, borderless_extension),
                             FIELD(job, module_path)});

    dev->fill_ink_density(&ink);
    EXPECT_EQ(ink.factor[0], 1075);
    expect_zero_except(ink, {FIELD(ink, version), FIELD(ink, flags), {offsetof(Ink_Density_Settings, factor), 4}});

    // Without the four-colour mode the list names the bare module folder.
    dev->fill_module_paths(&paths);
    EXPECT_STREQ(paths.rmod04_list[0], "D:\\Pl\xe4ne\\drv\\");
    EXPECT_EQ(paths.rmod04_list[1], nullptr);

    // Monochrome row 0 leaves the value to the monochrome list: "Standard".
    dev->fill_page_settings(&page);
    EXPECT_EQ(page.color_value, 13);
    EXPECT_EQ(page.gamma, 180);
    EXPECT_EQ(page.hc_info, nullptr);
}

struct GeometryCase {
    const char* what;
    int dpi;
    int device_id, source, source_code, row;
    float width_mm, height_mm;
    int paper_width, paper_height, printable_width, printable_height;
    int margin, extension, paper_code;
    std::uint32_t flags;
};

class Geometry : public Records, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(Geometry, FromTheMediaTable)
{
    const GeometryCase& c = GetParam();
    device(c.width_mm, c.height_mm);
    dev->m_dpi = c.dpi;
    dev->m_device_id = c.device_id;
    dev->m_media_source = c.source;
    dev->m_media_source_code = c.source_code;
    dev->m_media_size_row = c.row;
    dev->fill_job_settings(&job);
    EXPECT_EQ(job.paper_width, c.paper_width);
    EXPECT_EQ(job.paper_height, c.paper_height);
    EXPECT_EQ(job.printable_width, c.printable_width);
    EXPECT_EQ(job.printable_height, c.printable_height);
    EXPECT_EQ(job.printable_width2, c.printable_width);
    EXPECT_EQ(job.printable_height2, c.printable_height);
    EXPECT_EQ(job.reserved34, 0);
    EXPECT_EQ(job.margin, c.margin);
    EXPECT_EQ(job.borderless_extension, c.extension);
    EXPECT_EQ(job.paper_code, c.paper_code);
    EXPECT_EQ(job.media_flags, c.flags);
    EXPECT_EQ(job.source_code, c.source_code);
}

// A user-defined size prints pw x ph dots (the media cut to dots) on paper
// of pw + Mw by ph + Mh: roll paper adds 84 dots each way, borderless paper
// takes 84 off the width; both doubled at 600 dpi. Table rows hold sheets
// at 300 dpi (borderless ones at 360 dpi), printable 70 dots less each way
// (borderless: 84 more), doubled at 600 dpi. The margin is 35 dots at 300
// dpi on roll paper and manual feed, the borderless extension 42.
INSTANTIATE_TEST_SUITE_P(
    Cases, Geometry,
    ::testing::Values(
        // 420 x 594 mm media.
        GeometryCase{"user roll 300", 300, 0, 0, 530, 19, 420, 594, cut_dots(420, 300) + 84, cut_dots(594, 300) + 84,
                     cut_dots(420, 300), cut_dots(594, 300), 35, 0, 256, 0x80000000u},
        GeometryCase{"user roll 600", 600, 0, 0, 530, 19, 420, 594, cut_dots(420, 600) + 2 * 84,
                     cut_dots(594, 600) + 2 * 84, cut_dots(420, 600), cut_dots(594, 600), 2 * 35, 0, 256, 0x80000000u},
        GeometryCase{"user borderless 300", 300, 0, 2, 531, 6, 420, 594, cut_dots(420, 300) - 84, cut_dots(594, 300),
                     cut_dots(420, 300), cut_dots(594, 300), 0, 42, 256, 0x80000411u},
        // A1 borderless portrait, a 594 x 841 mm sheet.
        GeometryCase{"borderless 600", 600, 0, 2, 531, 1, 210, 297, 2 * sheet_dots(594, 360), 2 * sheet_dots(841, 360),
                     2 * (sheet_dots(594, 360) + 84), 2 * (sheet_dots(841, 360) + 84), 0, 2 * 42, 606, 0x80000411u},
        // A3 manual feed, a 297 x 420 mm sheet.
        GeometryCase{"manual A3 300", 300, 0, 3, 4, 1, 210, 297, sheet_dots(297, 300), sheet_dots(420, 300),
                     sheet_dots(297, 300) - 70, sheet_dots(420, 300) - 70, 35, 0, 8, 0x80000010u},
        // Row 0: A4 roll paper portrait, a 210 x 297 mm sheet.
        GeometryCase{"row outside the table", 300, 0, 0, 530, 99, 210, 297, sheet_dots(210, 300), sheet_dots(297, 300),
                     sheet_dots(210, 300) - 70, sheet_dots(297, 300) - 70, 35, 0, 9, 0x80000000u},
        GeometryCase{"720 dpi", 720, 0, 0, 530, 0, 210, 297, 0, 0, 0, 0, 0, 0, 9, 0x80000000u},
        GeometryCase{"unknown device", 300, 3, 0, 0, 0, 210, 297, 0, 0, 0, 0, 0, 0, 0, 0u}),
    [](const ::testing::TestParamInfo<GeometryCase>& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// Indexes past their tables read their first entry: colour paper 1 (at the
// configured resolution), gamma "1.8", the colour list's "VELKO Standard
// (sRGB)".
TEST_F(Records, IndexesOutOfRangeReadRowZero)
{
    device();
    dev->m_dpi = 600;
    dev->m_is_color = 1;
    dev->m_cartridge_opt = 0;
    dev->m_paper_kind_mk = 50;
    dev->m_gamma_mode = 9;
    dev->m_color_correct_mode = -3;
    dev->m_both_side_process = 0;
    dev->fill_job_settings(&job);
    EXPECT_EQ(dev->m_print_mode_row, 1);
    EXPECT_EQ(job.media_code, 1);
    EXPECT_EQ(job.res_x, 600);
    EXPECT_EQ(job.res_y, 600);
    EXPECT_EQ(job.out_res_x, 1200);
    EXPECT_EQ(job.out_res_y, 1200);
    EXPECT_EQ(job.print_mode, 1);
    EXPECT_EQ(job.color_code, 101);
    dev->fill_page_settings(&page);
    EXPECT_EQ(page.gamma, 180);
    EXPECT_EQ(page.color_value, 0);
}

// The media Boolean adds bit 0x20 for the roll sources, never for manual feed.
TEST_F(Records, MediaBooleanSetsItsFlagBit)
{
    device();
    dev->m_dpi = 600;
    dev->m_media_size_row = 0;
    static const struct {
        int source;
        std::uint32_t without, with;
    } kSources[] = {
        {0, 0x80000000u, 0x80000020u},
        {1, 0x80000801u, 0x80000821u},
        {2, 0x80000411u, 0x80000431u},
        {3, 0x80000010u, 0x80000010u},
    };
    for (const auto& s : kSources) {
        dev->m_media_source = s.source;
        for (int flag : {0, 1}) {
            std::memset(&job, 0, sizeof job);
            dev->fill_paper_geometry(210, 297, flag, &job);
            EXPECT_EQ(job.media_flags, flag ? s.with : s.without) << "source " << s.source << ", Boolean " << flag;
        }
    }
}

TEST_F(Records, ResolutionOutsideTheTwoUsesTheOtherRows)
{
    device();
    dev->m_dpi = 720;
    dev->m_is_color = 1;
    dev->m_paper_kind_mk = 1;
    dev->fill_job_settings(&job);
    EXPECT_EQ(dev->m_print_mode_row, 3);
    EXPECT_EQ(job.media_code, 332);
    EXPECT_EQ(job.res_x, 600);
}

struct DensityCase {
    int color, cartridge, dpi, paper_mk, paper_pk, density, density2;
    std::int32_t f1, f2, f3, f4;
};

class InkDensity : public Records, public ::testing::WithParamInterface<DensityCase> {};

TEST_P(InkDensity, Factors)
{
    const DensityCase& c = GetParam();
    device();
    dev->m_is_color = c.color;
    dev->m_cartridge_opt = c.cartridge;
    dev->m_dpi = c.dpi;
    dev->m_paper_kind_mk = c.paper_mk;
    dev->m_paper_kind_pk = c.paper_pk;
    dev->m_ink_density = c.density;
    dev->m_ink_density2 = c.density2;
    dev->fill_ink_density(&ink);
    EXPECT_EQ(ink.factor[0], c.f1);
    EXPECT_EQ(ink.factor[1], c.f2);
    EXPECT_EQ(ink.factor[2], c.f3);
    EXPECT_EQ(ink.factor[3], c.f4);
}

// Row 0 (colour paper 1, 300 dpi) keeps two densities; row 28 one.
INSTANTIATE_TEST_SUITE_P(Cases, InkDensity,
                         ::testing::Values(DensityCase{1, 0, 300, 0, 0, -10, 20, 1228, 1228, 1228, 921},
                                           DensityCase{1, 0, 600, 8, 0, 50, -50, 1536, 1536, 1536, 1536},
                                           DensityCase{1, 0, 300, 0, 0, 1, -1, 1013, 1013, 1013, 1034},
                                           DensityCase{0, 0, 300, 0, 0, -50, 50, 512, 0, 0, 0},
                                           // Densities far out of range saturate the factor.
                                           DensityCase{0, 0, 300, 0, 0, 300000000, 0, 2147483647, 0, 0, 0},
                                           DensityCase{0, 0, 300, 0, 0, -300000000, 0, -2147483647 - 1, 0, 0, 0},
                                           DensityCase{0, 1, 600, 3, 0, 0, 40, 1024, 0, 0, 0}));

TEST_F(Records, JobTexts)
{
    device();
    std::strcpy(job_name, "Site plan");
    dev->fill_job_info(&info);
    EXPECT_EQ(info.version, 6);
    EXPECT_STREQ(info.user_name, "plotter");
    EXPECT_EQ(info.user_name_length, 7);
    EXPECT_EQ(info.job_name, job_name);
    EXPECT_EQ(info.job_name_length, 9);
    EXPECT_STREQ(info.computer_name, "DRAFTING-07");
    EXPECT_EQ(info.computer_name_length, 11);
    EXPECT_EQ(info.unused_text, nullptr);
    EXPECT_EQ(info.unused_text_length, 0);
    EXPECT_STREQ(info.driver_id, "VELKO HDI 1.00");
    EXPECT_EQ(info.driver_id_length, 14);
    // The system answers version 6.2 on the NT platform.
    EXPECT_STREQ(info.os_text, "WinNT.6.2");
    EXPECT_EQ(info.os_text_length, 9);
    expect_zero_except(info, {FIELD(info, version), FIELD(info, user_name), FIELD(info, user_name_length),
                              FIELD(info, job_name), FIELD(info, job_name_length), FIELD(info, computer_name),
                              FIELD(info, computer_name_length), FIELD(info, driver_id), FIELD(info, driver_id_length),
                              FIELD(info, os_text), FIELD(info, os_text_length)});
}

TEST_F(Records, LongTextsAreCutAtACharacterWithinTheirLimit)
{
    device();
    // "a" and 49 x "É": 48 bytes in code page 1252 ("a" + 47 x É), 95 in
    // UTF-8, cut back to 47 at the character boundary before byte 48.
    std::string user = "a";
    for (int i = 0; i < 49; ++i)
        user += "\xc3\x89";
    setenv("USERNAME", user.c_str(), 1);
    // 16 characters do not fit the query's room; the name stays empty.
    setenv("COMPUTERNAME", "ABCDEFGHIJKLMNOP", 1);
    dev->fill_job_info(&info);
    EXPECT_EQ(info.user_name_length, 47);
    EXPECT_EQ(std::string(info.user_name), user.substr(0, 47));
    EXPECT_STREQ(info.computer_name, "");
    EXPECT_EQ(info.computer_name_length, 0);
}

struct OsCase {
    DWORD platform, major, minor;
    bool fails;
    const char* text;
};

class OsText : public Records, public ::testing::WithParamInterface<OsCase> {
protected:
    void TearDown() override
    {
        win32::reset_reported_version();
        Records::TearDown();
    }
};

TEST_P(OsText, NamesNtVersionsFourToSix)
{
    const OsCase& c = GetParam();
    device();
    win32::set_reported_version(c.platform, c.major, c.minor, 1);
    win32::fail_version_query(c.fails);
    dev->fill_job_info(&info);
    EXPECT_STREQ(info.os_text, c.text);
    EXPECT_EQ(info.os_text_length, static_cast<std::int32_t>(std::strlen(c.text)));
}

INSTANTIATE_TEST_SUITE_P(Versions, OsText,
                         ::testing::Values(OsCase{2, 4, 0, false, "WinNT.4.0"}, OsCase{2, 5, 1, false, "WinNT.5.1"},
                                           OsCase{2, 6, 1, false, "WinNT.6.1"}, OsCase{2, 6, 3, false, "WinNT.6.3"},
                                           OsCase{2, 10, 0, false, "WinNT."}, OsCase{2, 3, 51, false, "WinNT."},
                                           OsCase{1, 4, 10, false, "WinNT."}, OsCase{2, 6, 2, true, ""}));

TEST_F(Records, ModuleFolderTooLongLeavesThePathsEmpty)
{
    device();
    std::wstring folder = L"D:\\";
    folder.append(1010, L'x');
    folder += L"\\";
    std::wcscpy(module_dir, folder.c_str());
    dev->fill_job_settings(&job);
    dev->fill_module_paths(&paths);
    EXPECT_STREQ(job.module_path, "");
    EXPECT_STREQ(paths.rmod02_path, "");
    // The bare folder (1014 bytes) still fits.
    EXPECT_EQ(std::strlen(paths.rmod04_list[0]), 1014u);
}

}  // namespace
