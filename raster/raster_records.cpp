// Fills the records that describe the job and the page to the
// printer-command module, from the device's settings and the constant
// tables. The module keeps pointers into the process-wide text and path
// buffers below until the job ends; the next job rebuilds them.
#include "raster.h"
#include "raster_records.h"

#include "media_size_table.h"
#include "printer_modules.h"
#include "settings_tables.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

char g_szUserName[260];
char g_szComputerName[260];
char g_szDriverId[260];
char g_szOsText[260];
char g_szModulePath01[1024];
char g_szModulePath02[1024];
char g_szModulePath03[1024];
char g_szModulePath04[1024];
const char* g_pModule04List[2];

// The module folder in code page 1252 followed by `file` in the ANSI code
// page; a path that does not fit the buffer is left empty.
void build_module_path(char (&path)[1024], const char* file)
{
    path[0] = '\0';
    int folder = WideCharToMultiByte(1252, 0, g_szModuleDir, -1, path, sizeof path, nullptr, nullptr);
    if (folder <= 0) {
        path[0] = '\0';
        return;
    }
    const std::size_t used = std::strlen(path);
    if (!file)
        return;
    if (used + std::strlen(file) >= sizeof path) {
        path[0] = '\0';
        return;
    }
    std::strcpy(path + used, file);
}

// Media flags by source type, before the media Boolean's bit.
struct MediaFlagsRow {
    std::uint32_t flags;
    bool takes_flag_bit;
};
static const MediaFlagsRow kMediaFlags[] = {
    {0x80000000u, true},
    {0x80000801u, true},
    {0x80000411u, true},
    {0x80000010u, false},
};

// Added paper around a user-defined printable size, at 300 dpi (doubled at
// 600), by source type.
struct UserMarginRow {
    int width;
    int height;
};
static const UserMarginRow kUserMargins[] = {
    {84, 84},
    {84, 0},
    {-84, 0},
    {84, 240},
};

}  // namespace

void RASTER_Driver::fill_job_settings(Job_Settings* record)
{
    // Media size and Boolean from the host's media configuration. That
    // configuration carries no Boolean setting here, so the Boolean is false.
    float bounds[4] = {0, 0, 0, 0};
    const int media_flag = 0;
    if (m_plotter_definition) {
        HT_Smart_Pointer<HT_Plotter_Configuration> config = m_plotter_definition->get_plotter_configuration();
        HT_Smart_Pointer<HT_Media_Configuration> media = config ? config->get_media_configuration() : nullptr;
        if (media)
            media->get_printable_area(bounds[0], bounds[1], bounds[2], bounds[3]);
    }
    const float media_width = bounds[1] - bounds[0] + 1.0f;
    const float media_height = bounds[3] - bounds[2] + 1.0f;

    build_module_path(g_szModulePath01, printer_modules::kNames[0]);

    const PrintModeSet set = print_mode_set(m_is_color != 0, m_cartridge_opt != 0);
    m_print_mode_row =
        print_mode_row_index(set, m_cartridge_opt ? m_paper_kind_pk : m_paper_kind_mk, static_cast<float>(m_dpi));
    const PrintModeRow& row = print_mode_row(set, m_print_mode_row);

    std::memset(record, 0, sizeof *record);
    record->version = 8;
    record->mode_constant = row.constant;
    record->color_code = row.color_code;
    record->res_x = row.res_x;
    record->res_y = row.res_y;
    record->out_res_x = row.out_res_x;
    record->out_res_y = row.out_res_y;
    fill_paper_geometry(media_width, media_height, media_flag, record);
    record->media_code = row.media_code;
    record->print_mode = row.print_mode | (m_both_side_process ? 4 : 0);
    record->marker = 0xFFFF;
    record->color_code2 = row.color_code2;
    record->module_path = g_szModulePath01;
    record->borderless = nullptr;
}

void RASTER_Driver::fill_paper_geometry(float media_width, float media_height, int media_flag, Job_Settings* record)
{
    const int group = media_table_group(m_device_id);
    const Media_Size_Table table = media_size_table(group, m_media_source);
    if (!table.rows || table.count <= 0)
        return;
    const int source = m_media_source;
    // A row outside the table takes the first.
    const Media_Size_Row& row =
        table.rows[m_media_size_row >= 0 && m_media_size_row < table.count ? m_media_size_row : 0];
    const bool user_defined = row.name && std::wcscmp(row.name, L"UserDefined") == 0;

    if (m_dpi == 300 || m_dpi == 600) {
        const int scale = m_dpi / 300;
        if (user_defined) {
            const int pw = static_cast<int>(static_cast<double>(media_width) / 25.4 * m_dpi);
            const int ph = static_cast<int>(static_cast<double>(media_height) / 25.4 * m_dpi);
            record->paper_width = pw + kUserMargins[source].width * scale;
            record->paper_height = ph + kUserMargins[source].height * scale;
            record->printable_width = pw;
            record->printable_height = ph;
        } else {
            record->paper_width = row.paper_width * scale;
            record->paper_height = row.paper_height * scale;
            record->printable_width = row.printable_width * scale;
            record->printable_height = row.printable_height * scale;
        }
        record->printable_width2 = record->printable_width;
        record->printable_height2 = record->printable_height;
        record->reserved34 = 0;
        record->margin = source == 0 || source == 3 ? 35 * scale : 0;
        record->borderless_extension = source == 2 ? 42 * scale : 0;
    }
    record->paper_code = user_defined ? 256 : row.paper_code;
    const MediaFlagsRow& flags = kMediaFlags[source];
    record->media_flags = flags.flags | (flags.takes_flag_bit && media_flag ? 0x20u : 0u);
    record->source_code = m_media_source_code;
}

void RASTER_Driver::fill_ink_density(Ink_Density_Settings* record)
{
    std::memset(record, 0, sizeof *record);
    record->version = 8;
    record->flags = 0x00100000;
    // Densities come from settings a user can edit: saturate rather than
    // overflow the 32-bit factor.
    auto factor = [](int density) {
        const double f = (density / 100.0 + 1.0) * 1024.0;
        return static_cast<std::int32_t>(std::min(std::max(f, -2147483648.0), 2147483647.0));
    };
    if (!m_is_color) {
        record->factor[0] = factor(m_ink_density);
        return;
    }
    const int paper = m_cartridge_opt ? m_paper_kind_pk : m_paper_kind_mk;
    const PaperSettingRow& row =
        paper_setting_row(paper_setting_row_index(true, static_cast<float>(m_dpi), m_cartridge_opt != 0, paper));
    const int colour_density = row.single_density ? m_ink_density : m_ink_density2;
    record->factor[0] = record->factor[1] = record->factor[2] = factor(colour_density);
    record->factor[3] = factor(m_ink_density);
}

namespace {

// A system text in code page 1252, cut at `limit` bytes; empty when the
// query failed.
void ansi_text(const wchar_t* wide, char* ansi, int limit)
{
    ansi[0] = '\0';
    if (!wide || WideCharToMultiByte(1252, 0, wide, -1, ansi, 260, nullptr, nullptr) <= 0)
        ansi[0] = '\0';
    if (static_cast<int>(std::strlen(ansi)) > limit)
        ansi[limit] = '\0';
}

}  // namespace

void RASTER_Driver::fill_job_info(Job_Info* record)
{
    std::memset(record, 0, sizeof *record);
    record->version = 6;

    // Each text goes to UTF-8, is cut within its limit and kept in its own
    // buffer, which the module may read until the job ends.
    auto put = [this](const char* ansi, int limit, char(&buffer)[260], const char*& text, std::int32_t& length) {
        to_utf8(ansi);
        truncate_utf8(g_szUtf8Buffer, static_cast<int>(std::strlen(g_szUtf8Buffer)), limit);
        std::strcpy(buffer, g_szUtf8Buffer);
        text = buffer;
        length = static_cast<std::int32_t>(std::strlen(buffer));
    };
    char ansi[260];

    wchar_t user[63] = {};
    DWORD size = 63;
    ansi_text(GetUserNameW(user, &size) ? user : nullptr, ansi, 48);
    put(ansi, 48, g_szUserName, record->user_name, record->user_name_length);

    record->job_name = g_szJobName;
    record->job_name_length = static_cast<std::int32_t>(std::strlen(g_szJobName));

    wchar_t computer[16] = {};
    size = 16;
    ansi_text(GetComputerNameW(computer, &size) ? computer : nullptr, ansi, 32);
    put(ansi, 32, g_szComputerName, record->computer_name, record->computer_name_length);

    put("VELKO HDI 1.00", 40, g_szDriverId, record->driver_id, record->driver_id_length);

    // The version query's answer: NT 4, 5 and 6 name their version; any other
    // answer stays "WinNT.", and a failed query leaves the text empty.
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof version;
    ansi[0] = '\0';
    if (GetVersionExW(&version)) {
        std::strcpy(ansi, "WinNT.");
        if (version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion >= 4 && version.dwMajorVersion <= 6)
            std::snprintf(ansi + 6, sizeof ansi - 6, "%u.%u", static_cast<unsigned>(version.dwMajorVersion),
                          static_cast<unsigned>(version.dwMinorVersion));
    }
    put(ansi, 40, g_szOsText, record->os_text, record->os_text_length);
}

void RASTER_Driver::fill_module_paths(Module_Paths* record)
{
    build_module_path(g_szModulePath02, printer_modules::kNames[1]);
    build_module_path(g_szModulePath03, printer_modules::kNames[2]);
    build_module_path(g_szModulePath04, m_color4_mode ? printer_modules::kNames[3] : nullptr);
    g_pModule04List[0] = g_szModulePath04;
    g_pModule04List[1] = nullptr;

    std::memset(record, 0, sizeof *record);
    record->rmod02_path = g_szModulePath02;
    record->rmod03_path = g_szModulePath03;
    record->rmod04_list = g_pModule04List;
    record->one = 1;
    record->write_callback = raster_write_callback;
}

void RASTER_Driver::fill_page_settings(Page_Settings* record)
{
    std::memset(record, 0, sizeof *record);
    record->version = 3;
    const bool color = m_is_color != 0;
    const std::int32_t listed = color_correct_value(color, m_color_correct_mode);
    if (color && m_cartridge_opt) {
        record->color_value = listed;
    } else {
        const PrintModeRow& row = print_mode_row(print_mode_set(color, m_cartridge_opt != 0), m_print_mode_row);
        record->color_value = row.color_mode_switch == 1 ? row.fixed_color_value : listed;
    }
    record->sixteen = 16;
    record->gamma = gamma_value(m_gamma_mode);
    record->hc_info = m_hc_info_valid == 1 ? m_hc_info : nullptr;
}
