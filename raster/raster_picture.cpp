// The page image and the start of a picture: progress, job name, grey
// option, page image, the presence of the printer-command module, the
// per-picture settings and the colour substitution of the palette system.
#include "raster.h"
#include "colour_rules.h"
#include "errors.h"
#include "media_size_table.h"
#include "plotter_model.h"
#include "printer_modules.h"

#include <cstring>
#include <cwchar>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

const wchar_t kBeginPicture[] = L"RASTER_Driver::begin_picture";

[[noreturn]] void fail_picture(unsigned string_id)
{
    std::wstring detail = string_id ? load_resource_string(string_id) : std::wstring();
    raise_severe_error(MSG_SEVERE_ERROR, kBeginPicture, detail.c_str(), kRasterRevision);
}

// The device's media configuration, or HT_Error 101 for the operation.
HT_Smart_Pointer<HT_Media_Configuration> media_configuration(const HT_Plotter_Definition* def, const wchar_t* operation)
{
    HT_Smart_Pointer<HT_Plotter_Configuration> config = def ? def->get_plotter_configuration() : nullptr;
    HT_Smart_Pointer<HT_Media_Configuration> media = config ? config->get_media_configuration() : nullptr;
    if (!media)
        raise_host_error(MSG_INTERNAL_ERROR, operation, kRasterSourcePath, kRasterRevision);
    return media;
}

// Whether the configured resolution/colour/memory entry is a grey one.
bool entry_is_grey(const HT_Plotter_Definition* def)
{
    HT_Smart_Pointer<HT_ResColorMem> entry = def ? configured_res_color_mem(*def) : nullptr;
    if (!entry)
        raise_host_error(MSG_INTERNAL_ERROR, kBeginPicture, kRasterSourcePath, kRasterRevision);
    return entry->get_colors() < 0;
}

// The printer-command module must be loadable; end_picture loads it.
void check_module_installed()
{
    std::wstring module = std::wstring(g_szModuleDir) + printer_modules::kCommandModule;
    HMODULE h = LoadLibraryW(module.c_str());
    if (!h) {
        wchar_t text[512];
        std::swprintf(text, 512, L"%ls has not been installed.", printer_modules::kCommandModule);
        MessageBoxW(nullptr, text, L"Serious AutoCAD error", MB_ICONERROR);
        fail_picture(0);
    }
    FreeLibrary(h);
}

}

// ---- page image ----

namespace {

// A count of bytes as the user reads it: in GB with two decimals, MB or kB
// with one, or in bytes, the largest unit that gives at least 1.
std::wstring memory_text(std::uint64_t bytes)
{
    static const struct {
        std::uint64_t unit;
        std::uint64_t scale;  // 10 to the decimals
        const wchar_t* name;
    } kUnits[] = {{1000000000, 100, L"GB"}, {1000000, 10, L"MB"}, {1000, 10, L"kB"}};
    wchar_t text[64];
    for (const auto& u : kUnits) {
        const std::uint64_t scaled = (bytes * u.scale + u.unit / 2) / u.unit;
        if (scaled >= u.scale) {
            std::swprintf(text, 64, u.scale == 100 ? L"%llu.%02llu %ls" : L"%llu.%llu %ls",
                          static_cast<unsigned long long>(scaled / u.scale),
                          static_cast<unsigned long long>(scaled % u.scale), u.name);
            return text;
        }
    }
    std::swprintf(text, 64, L"%llu bytes", static_cast<unsigned long long>(bytes));
    return text;
}

}

std::wstring page_memory_detail(const HT_Renderer_Data* device)
{
    const auto* d = static_cast<const RASTER_Driver*>(device);
    const Atil::Image* image = d ? d->m_raster.m_image : nullptr;
    if (!image)
        return L"page image strip";
    // The colour systems of fewer bits a pixel that could be chosen instead.
    const wchar_t* fewer_bits = image->bitsPerPixel() == 32  ? L", the palette or 1-bit colour system,"
                                : image->bitsPerPixel() == 8 ? L", the 1-bit colour system,"
                                                             : L"";
    wchar_t text[512];
    std::swprintf(text, 512,
                  L"%ls%d x %d pixels needs %ls of memory and did not fit. Choose a lower resolution%ls or a smaller "
                  L"paper.",
                  driver_messages::kPageMemoryLead, image->size().width, image->size().height,
                  memory_text(image->fullBytes()).c_str(), fewer_bits);
    return text;
}

Raster_Buffer::~Raster_Buffer() { release(); }

void Raster_Buffer::release()
{
    m_held_fills.clear();
    delete m_context;
    m_context = nullptr;
    delete m_image;
    m_image = nullptr;
    delete m_data_model;
    m_data_model = nullptr;
}

void Raster_Buffer::make(int width, int height)
{
    m_size = Atil::Size(width, height);
    Atil::ImagePixel zero(m_data_model->bitsPerPixel());
    zero.setZero();
    if (Atil::Image::canHold(width, height, m_data_model->bitsPerPixel())) {
        m_image = new Atil::Image(m_size, m_data_model, zero, 5);
        m_image->setFillValue(zero);
        m_image->clear();
    }
    delete m_data_model;
    m_data_model = nullptr;
    if (m_image)
        m_context = m_image->createContext(1, 4);
}

void Raster_Buffer::create(int width, int height, int kind, int data_type)
{
    release();
    try {
        switch (kind) {
        case IMAGE_KIND_BITONAL:
            m_data_model = new Atil::DataModel(data_type, 0, 1);
            break;
        case IMAGE_KIND_INDEX8:
            m_data_model = new Atil::DataModel(data_type, 1, 8);
            break;
        default:
            m_data_model = new Atil::DataModel(data_type, 3, 32);
        }
        make(width, height);
    } catch (const std::bad_alloc&) {
        given_up();
    }
}

void Raster_Buffer::create_with_palette(int width, int height, const Atil::RgbColor* colors, int count)
{
    release();
    try {
        m_data_model = new Atil::RgbPaletteModel(count, colors);
        make(width, height);
    } catch (const std::bad_alloc&) {
        given_up();
    }
}

// A part that could not be had stays null, so that the caller finds the
// image or its context missing; the model is never kept.
void Raster_Buffer::given_up()
{
    delete m_data_model;
    m_data_model = nullptr;
}

// ---- picture start ----

void RASTER_Driver::begin_picture(const HT_Document_Info* info)
{
    read_progress();
    g_pOutputDriver = nullptr;
    make_job_name(info);
    choose_image_format();
    // A new picture's serial number, never 0.
    if (++m_image_serial == 0)
        m_image_serial = 1;
    create_page_image();
    check_module_installed();
    // The output learns of the document; nothing of it has failed yet.
    m_write_failed = false;
    m_plotter_io->start_document(info);
    read_picture_settings();
    prepare_color_substitution();
}

void RASTER_Driver::read_progress()
{
    m_progress = nullptr;
    if (!m_plotter_definition)
        return;
    HT_Smart_Pointer<HT_Shoebox> box = m_plotter_definition->get_shoebox();
    HT_Smart_Pointer<HT_AutoCAD_Shoebox> acad = box ? box->get_autocad_shoebox() : nullptr;
    if (acad)
        m_progress = acad->get_progress();
}

// The job name: the drawing's file name with ".dwg", 96 bytes at most.
void RASTER_Driver::make_job_name(const HT_Document_Info* info)
{
    // The parts get buffers as long as the path, so that no path is too long
    // for its name to be found.
    const wchar_t* path = info ? info->document_name.c_str() : L"";
    const std::size_t room = std::wcslen(path) + 1;
    std::vector<wchar_t> folder(room), name(room);
    wchar_t drive[3];
    if (_wsplitpath_s(path, drive, 3, folder.data(), room, name.data(), room, nullptr, 0) != 0)
        name[0] = L'\0';
    std::vector<char> ansi(2 * room + 5, '\0');
    if (WideCharToMultiByte(1252, 0, name.data(), -1, ansi.data(), static_cast<int>(ansi.size()), nullptr, nullptr) <=
        0)
        ansi[0] = '\0';
    std::strcat(ansi.data(), ".dwg");
    if (std::strlen(ansi.data()) > 96)
        ansi[96] = '\0';
    // A text whose UTF-8 form outgrows the conversion buffer loses its last
    // characters until it fits; what remains is still longer than the 96
    // bytes kept.
    for (std::size_t n = std::strlen(ansi.data()); n > 0 && to_utf8(ansi.data()) > 260;)
        ansi[--n] = '\0';
    truncate_utf8(g_szUtf8Buffer, static_cast<int>(std::strlen(g_szUtf8Buffer)), 96);
    std::strcpy(g_szJobName, g_szUtf8Buffer);
}

// The page image's kind and the grey options of the colour system; in the
// palette system also the output table.
void RASTER_Driver::choose_image_format()
{
    g_bGreyOutput = 0;
    g_bGreyPalette = 0;
    switch (m_color_system) {
    case COLOR_SYSTEM_BITONAL:
        m_image_kind = IMAGE_KIND_BITONAL;
        break;
    case COLOR_SYSTEM_RGB:
        m_image_kind = IMAGE_KIND_RGB32;
        g_bGreyOutput = entry_is_grey(m_plotter_definition) ? 1 : 0;
        break;
    case COLOR_SYSTEM_PALETTE: {
        const bool grey = entry_is_grey(m_plotter_definition);
        fill_palette_output_table(grey);
        g_bGreyPalette = grey ? 1 : 0;
        m_image_kind = IMAGE_KIND_INDEX8;
        break;
    }
    default:
        fail_picture(DETAIL_COLOR_SYSTEM);
    }
    m_image_data_type = 3;
}

// What each palette entry prints as: in a grey entry its grey level, else
// the entry itself; an entry of a compare colour keeps what it printed.
void RASTER_Driver::fill_palette_output_table(bool grey)
{
    for (int i = 0; i < 256; ++i) {
        const HT_RGBA& c = m_palette.entry(i);
        int* out = palette_output_table[i];
        if (grey) {
            out[0] = out[1] = out[2] = static_cast<int>(grey_level(c.r, c.g, c.b));
            continue;
        }
        // Entry 0 is the page background and always prints as itself.
        bool keep = false;
        if (i != 0 && m_change_color == 1 && m_draw_to_black == 0)
            for (int row = 0; row < 3; ++row)
                if (m_convert_color[row] == 1 && c.r == m_compare_color[row][0] && c.g == m_compare_color[row][1] &&
                    c.b == m_compare_color[row][2])
                    keep = true;
        if (!keep) {
            out[0] = c.r;
            out[1] = c.g;
            out[2] = c.b;
        }
    }
}

void RASTER_Driver::create_page_image()
{
    if (m_color_system == COLOR_SYSTEM_PALETTE) {
        Atil::RgbColor colors[256];
        for (int i = 0; i < 256; ++i) {
            const HT_RGBA& c = m_palette.entry(i);
            colors[i] = Atil::RgbColor{c.r, c.g, c.b, 255};
        }
        m_raster.create_with_palette(m_window_width + 1, m_rows + 1, colors, 256);
    } else {
        m_raster.create(m_window_width + 1, m_rows + 1, m_image_kind, m_image_data_type);
    }
    if (!m_raster.m_image) {
        m_raster.release();
        fail_picture(DETAIL_IMAGE_CREATION);
    }
    if (!m_raster.m_image->isValid()) {
        m_raster.release();
        fail_picture(DETAIL_IMAGE_INVALID);
    }
    if (!m_raster.m_context) {
        m_raster.release();
        fail_picture(DETAIL_IMAGE_CONTEXT);
    }
}

// Media source and size, colour flag, copies and the paper kinds of the
// colour flag.
void RASTER_Driver::read_picture_settings()
{
    read_media_source();
    read_media_size();
    read_color_mode();
    read_copies();
    if (m_is_color == 1) {
        m_paper_kind_mk = m_paper_kind_mk_color;
        m_paper_kind_pk = m_paper_kind_pk_color;
    } else {
        m_paper_kind_mk = m_paper_kind_mk_mono;
        m_paper_kind_pk = m_paper_kind_pk_mono;
    }
}

// The palette entries the drawing actions substitute: the first black
// entry when everything is drawn black, else each row's compare and
// replacement entries.
void RASTER_Driver::prepare_color_substitution()
{
    m_compare_index[0] = m_compare_index[1] = m_compare_index[2] = -1;
    if (m_color_system != COLOR_SYSTEM_PALETTE || m_change_color != 1)
        return;
    if (m_draw_to_black == 1) {
        m_black_index = 1;
        for (int i = 0; i < 256; ++i)
            if (palette_output_table[i][0] == 0 && palette_output_table[i][1] == 0 && palette_output_table[i][2] == 0) {
                m_black_index = i;
                break;
            }
        return;
    }
    m_swap_index[0] = m_swap_index[1] = m_swap_index[2] = -1;
    for (int row = 0; row < 3; ++row)
        if (m_convert_color[row] == 1)
            find_substitution_entries(row);
}

// The row's compare entry in the palette and its replacement entry in the
// output table; a replacement missing from the table takes the compare
// entry's place there.
void RASTER_Driver::find_substitution_entries(int row)
{
    const std::uint8_t* cmp = m_compare_color[row];
    const std::uint8_t* swp = m_swap_color[row];
    // Entry 0 is the page background, not drawn content: a white compare
    // colour must not turn the whole sheet into the replacement.
    for (int i = 1; i < 256 && m_compare_index[row] < 0; ++i) {
        const HT_RGBA& c = m_palette.entry(i);
        if (c.r == cmp[0] && c.g == cmp[1] && c.b == cmp[2])
            m_compare_index[row] = i;
    }
    if (m_compare_index[row] < 0)
        return;
    for (int j = 0; j < 256 && m_swap_index[row] < 0; ++j)
        if (palette_output_table[j][0] == swp[0] && palette_output_table[j][1] == swp[1] &&
            palette_output_table[j][2] == swp[2])
            m_swap_index[row] = j;
    if (m_swap_index[row] < 0) {
        m_swap_index[row] = m_compare_index[row];
        int* out = palette_output_table[m_compare_index[row]];
        out[0] = swp[0];
        out[1] = swp[1];
        out[2] = swp[2];
    }
}

void RASTER_Driver::read_copies()
{
    m_copies = media_configuration(m_plotter_definition, L"RASTER_Driver::read_copies")->get_copies();
}

int RASTER_Driver::to_utf8(const char* text)
{
    // Never leave an earlier text behind: a text that does not fit leaves
    // the buffer empty.
    g_szUtf8Buffer[0] = '\0';
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n > 260)
        return n;
    static wchar_t wide[260];
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 260);
    int m = WideCharToMultiByte(CP_UTF8, 0, wide, n, nullptr, 0, nullptr, nullptr);
    if (m > 260)
        return m;
    return WideCharToMultiByte(CP_UTF8, 0, wide, n, g_szUtf8Buffer, 260, nullptr, nullptr);
}

void RASTER_Driver::truncate_utf8(char* text, int length, int limit)
{
    if (!text || length <= limit || limit < 0)
        return;
    // Back over continuation bytes, so no character is cut in two.
    int cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    text[cut] = '\0';
}

// ---- media source and size ----

void RASTER_Driver::read_media_source()
{
    HT_Smart_Pointer<HT_Media_Configuration> media =
        media_configuration(m_plotter_definition, L"RASTER_Driver::read_media_source");
    const Media_Source source = media_source(media->get_source_name().str());
    m_media_source = source.type;
    m_media_source_code = source.code;
}

void RASTER_Driver::read_media_size()
{
    HT_Smart_Pointer<HT_Media_Configuration> media =
        media_configuration(m_plotter_definition, L"RASTER_Driver::read_media_size");
    const Media_Size_Table table = media_size_table(media_table_group(m_device_id), m_media_source);
    if (!table.rows)
        return;
    const int row = media_size_row(table, media->get_size_name().str());
    const bool matched = row >= 0;
    if (matched)
        m_media_size_row = row;
    // The row must lie in this table: a first picture without a match, or a
    // change of table since, takes "UserDefined".
    if (!matched && (m_media_size_row < 0 || m_media_size_row >= table.count))
        m_media_size_row = table.count - 1;
}
