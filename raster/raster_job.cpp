// The end of a picture: the page image goes row by row, in bands of 64
// rows, through the printer-command module X_RMOD01.DLL, whose data comes
// back through raster_write_callback to the plot's output. Copies to a
// device record the first copy's data in the spool file "velko.cpy", chunk
// by chunk, and replay it for the further copies.
#include "raster.h"
#include "errors.h"
#include "rasterapp.h"
#include "raster_output.h"
#include "printer_modules.h"
#include "raster_records.h"
#include "rasterdraw.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

const wchar_t kEndPicture[] = L"RASTER_Driver::end_picture";

// The module takes the rows in bands of this many.
constexpr int kBandRows = 64;

// The status window's templates by where the plot goes, and the labels
// above its bars.
enum : int {
    IDD_STATUS_PRINTER = 112,
    IDD_STATUS_PLOT_FILE = 116,
    IDD_STATUS_EMPTY_PICTURE = 117,  // nothing drawn: the job has no output
    IDC_COPIES_LABEL = 1041,
    IDC_PAGE_LABEL = 1042,
};

// The copies spool: the open file, and the byte count of each chunk of
// module output in it. Counts and offsets are 64-bit.
HANDLE g_hSpoolFile = nullptr;
std::int64_t* g_pChunkBytes = nullptr;
int g_nChunkIndex = 0;
std::int64_t g_nMaxChunkBytes = 0;
std::int64_t g_nTotalChunkBytes = 0;
// A write to the spool failed: the further copies cannot be made.
bool g_bSpoolFailed = false;
// The system's reason for the spool's failure, which the host finds as the
// last error when the further copies fail.
DWORD g_dwSpoolError = ERROR_SUCCESS;

// The status window, its two bars and their ranges.
HWND g_hSpoolStatusDlg = nullptr;
HWND g_hCopiesProgress = nullptr;
HWND g_hPageProgress = nullptr;
int g_nCopiesRange = 0;
int g_nPageRange = 0;
HMODULE g_hSpoolResInst = nullptr;

// The plot file's folder (with its drive) and whether the path names a
// file. The parts get buffers as long as the path, so a long path still
// counts as a named file.
struct PlotFileParts {
    std::wstring folder;
    bool has_name = false;
};

PlotFileParts split_plot_file(const std::wstring& path)
{
    PlotFileParts parts;
    if (path.empty())
        return parts;
    const std::size_t room = path.size() + 1;
    std::vector<wchar_t> folder(room), name(room), ext(room);
    wchar_t drive[3] = {};
    if (_wsplitpath_s(path.c_str(), drive, 3, folder.data(), room, name.data(), room, ext.data(), room) != 0)
        return parts;
    parts.folder = std::wstring(drive) + folder.data();
    parts.has_name = name[0] != L'\0';
    return parts;
}

// The plot file the host named in its shoebox; empty when the plot goes
// to a device.
std::wstring plot_file_name(const HT_Plotter_Definition* definition)
{
    if (!definition)
        return std::wstring();
    HT_Smart_Pointer<HT_Shoebox> box = definition->get_shoebox();
    HT_Smart_Pointer<HT_AutoCAD_Shoebox> acad = box ? box->get_autocad_shoebox() : nullptr;
    return acad ? std::wstring(acad->get_plot_file_name().c_str()) : std::wstring();
}

// The page image's bits per pixel as the row conversion reads them.
int source_bits(int color_system)
{
    switch (color_system) {
    case COLOR_SYSTEM_RGB:
        return 24;
    case COLOR_SYSTEM_BITONAL:
        return 1;
    default:
        return 8;
    }
}

// The bars' steps: the page bar once per row or chunk, the copies bar once
// per `threshold` of them.
struct Status_Bars {
    double threshold = 0;
    int counter = 0;
    bool copies = false;

    void step()
    {
        SendMessageW(g_hPageProgress, PBM_STEPIT, 0, 0);
        if (++counter >= threshold) {
            counter = 0;
            if (copies)
                SendMessageW(g_hCopiesProgress, PBM_STEPIT, 0, 0);
        }
    }
};

void destroy_status_window()
{
    if (g_hSpoolStatusDlg)
        DestroyWindow(g_hSpoolStatusDlg);
    g_hSpoolStatusDlg = g_hCopiesProgress = g_hPageProgress = nullptr;
}

void close_chunk()
{
    if (!g_pChunkBytes)
        return;
    g_nTotalChunkBytes += g_pChunkBytes[g_nChunkIndex];
    ++g_nChunkIndex;
    g_pChunkBytes[g_nChunkIndex] = 0;
}

void close_spool_file()
{
    if (g_hSpoolFile) {
        CloseHandle(g_hSpoolFile);
        g_hSpoolFile = nullptr;
    }
}

void free_chunk_table()
{
    delete[] g_pChunkBytes;
    g_pChunkBytes = nullptr;
}

using InitJobProc = int (*)(int* job, Job_Settings* settings, Module_Paths* paths);
using InitPageProc = int (*)(int job, Page_Settings* settings);
using BandOutProc = int (*)(int job, Band_Rect* rect, Band_Buffer* buffer, void* unused, Band_Position* position,
                            Band_Reserved* reserved);
using TerminatePageExProc = int (*)(int job, Terminate_Info* info);
using DestroyJobProc = int (*)(int job);
using TerminatePageProc = int (*)(int job);
using ResetJobProc = int (*)(int job);

// The module and its five entry points, and the two older ones, which are
// looked up when present but never called; unloaded with the binding.
struct Module_Binding {
    HMODULE module = nullptr;
    InitJobProc init_job = nullptr;
    InitPageProc init_page = nullptr;
    BandOutProc band_out = nullptr;
    TerminatePageExProc terminate_page_ex = nullptr;
    DestroyJobProc destroy_job = nullptr;
    TerminatePageProc terminate_page = nullptr;
    ResetJobProc reset_job = nullptr;

    // The name of the first entry point that is missing; null when all are
    // bound.
    const wchar_t* bind()
    {
        module = LoadLibraryW((std::wstring(g_szModuleDir) + printer_modules::kCommandModule).c_str());
        if (!module)
            return printer_modules::kCommandModule;
        static const struct {
            const char* name;
            const wchar_t* wide;
            // clang-format off
        } kEntries[] = {
            {"InitJob", L"InitJob"},
            {"InitPage", L"InitPage"},
            {"BandOut", L"BandOut"},
            {"TerminatePageEx", L"TerminatePageEx"},
            {"DestroyJob", L"DestroyJob"},
        };
        // clang-format on
        FARPROC found[5];
        for (int i = 0; i < 5; ++i) {
            found[i] = GetProcAddress(module, kEntries[i].name);
            if (!found[i])
                return kEntries[i].wide;
        }
        init_job = reinterpret_cast<InitJobProc>(found[0]);
        init_page = reinterpret_cast<InitPageProc>(found[1]);
        band_out = reinterpret_cast<BandOutProc>(found[2]);
        terminate_page_ex = reinterpret_cast<TerminatePageExProc>(found[3]);
        destroy_job = reinterpret_cast<DestroyJobProc>(found[4]);
        terminate_page = reinterpret_cast<TerminatePageProc>(GetProcAddress(module, "TerminatePage"));
        reset_job = reinterpret_cast<ResetJobProc>(GetProcAddress(module, "ResetJob"));
        return nullptr;
    }
    void unload()
    {
        if (module)
            FreeLibrary(module);
        module = nullptr;
    }
    ~Module_Binding() { unload(); }
};

[[noreturn]] void module_error(int result)
{
    std::wstring text;
    GetModuleErrorText(result, text);
    raise_host_error(MSG_MODULE_FAILURE, kEndPicture, text.c_str(), kRasterRevision);
}

// Reads `size` bytes from the spool file; false on a fault or a short read,
// with the reason kept.
bool read_spool(HANDLE file, std::uint8_t* buffer, std::int64_t size)
{
    while (size > 0) {
        const DWORD part = size > 0x40000000 ? 0x40000000u : static_cast<DWORD>(size);
        DWORD read = 0;
        const BOOL ok = ReadFile(file, buffer, part, &read, nullptr);
        if (!ok || read != part) {
            g_dwSpoolError = ok ? ERROR_READ_FAULT : GetLastError();
            return false;
        }
        buffer += part;
        size -= part;
    }
    return true;
}

bool seek_spool(HANDLE file, std::int64_t offset)
{
    LONG high = static_cast<LONG>(offset >> 32);
    const DWORD low = SetFilePointer(file, static_cast<LONG>(offset & 0xFFFFFFFF), &high, FILE_BEGIN);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != 0) {
        g_dwSpoolError = GetLastError();
        return false;
    }
    return true;
}

// The records the module reads while the job runs.
struct Job_Records {
    Job_Settings job_settings{};
    Ink_Density_Settings ink_density{};
    Job_Info job_info{};
    Borderless_Settings borderless{0x00020001u, {0, 0}};
    Module_Paths module_paths{};
    Page_Settings page_settings{};
    Band_Reserved band_reserved{{0, 0, 0}};
};

// One picture's job through the printer-command module: the steps of
// end_picture and what they share. A step that fails gives back what the
// job holds and raises the host error.
class Picture_Job {
public:
    explicit Picture_Job(RASTER_Driver& device)
        : d(device),
          progress(device.m_progress),
          bits(source_bits(device.m_color_system)),
          plot_parts(split_plot_file(plot_file_name(device.m_plotter_definition)))
    {
    }
    Picture_Job(const Picture_Job&) = delete;
    Picture_Job& operator=(const Picture_Job&) = delete;

    void open_output();
    void prepare_rows();
    void open_spool();
    void bind_module();
    void start_job();
    void open_status_window();
    void send_bands();
    void end_page_and_job();
    void replay_copies();
    void finish();

private:
    // Frees the chunk table, closes the output and gives up the page image.
    void end();
    [[noreturn]] void fail(int result);
    int band_out(int top, int rows);
    // The further copies from the open spool file; false when it could not
    // be read back.
    bool replay(HANDLE file);

    RASTER_Driver& d;
    // Without progress from the host, a short write is the plot's error.
    HT_Plot_Progress* const progress;
    const int bits;
    const PlotFileParts plot_parts;
    std::optional<Atil::RowReader> reader;
    std::optional<Row_Conversion> conversion;
    std::unique_ptr<std::uint8_t[]> band;
    bool copies_failed = false;
    Job_Records records;
    Module_Binding module;
    int module_job = 0;
    Status_Bars bars;
    int cancelled = 0;
    HANDLE spool = nullptr;
    // The failed end of the page or job, else 0.
    int ending = 0;
};

}  // namespace

intptr_t SpoolStatusDlgProc(HWND window, UINT message, uintptr_t, intptr_t)
{
    g_hSpoolStatusDlg = window;
    if (message != WM_INITDIALOG)
        return FALSE;
    auto bar = [window](int y, int range) {
        HWND h = CreateWindowExW(0, L"msctls_progress32", nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, 15, y, 300, 20,
                                 window, nullptr, g_hSpoolResInst, nullptr);
        SendMessageW(h, PBM_SETRANGE32, 0, range);
        SendMessageW(h, PBM_SETSTEP, 1, 0);
        return h;
    };
    g_hCopiesProgress = nullptr;
    if (g_nCopiesRange) {
        g_hCopiesProgress = bar(25, g_nCopiesRange);
        g_hPageProgress = bar(75, g_nPageRange);
    } else {
        g_hPageProgress = bar(25, g_nPageRange);
    }
    return TRUE;
}

int raster_write_callback(void*, const void* data, int length)
{
    if (g_pOutputDriver)
        g_pOutputDriver->write_output(data, length);
    if (g_hSpoolFile && length > 0 && !g_bSpoolFailed) {
        DWORD written = 0;
        if (!WriteFile(g_hSpoolFile, data, static_cast<DWORD>(length), &written, nullptr)) {
            g_bSpoolFailed = true;
            g_dwSpoolError = GetLastError();
        } else if (written != static_cast<DWORD>(length)) {
            g_bSpoolFailed = true;
            g_dwSpoolError = ERROR_DISK_FULL;
        }
        if (g_pChunkBytes) {
            g_pChunkBytes[g_nChunkIndex] += length;
            if (g_pChunkBytes[g_nChunkIndex] > g_nMaxChunkBytes)
                g_nMaxChunkBytes = g_pChunkBytes[g_nChunkIndex];
        }
    }
    return 1;
}

void RASTER_Driver::end_picture()
{
    // Cancelled before any output: nothing is sent.
    if (m_progress && m_progress->abort_query(0)) {
        m_progress = nullptr;
        m_raster.release();
        return;
    }
    // The held fills, before the page is read. Failing, the picture is
    // given up as a failed output is.
    try {
        raising_memory_errors(this, kEndPicture, kRasterRevision, [this] { raster_plotter_draw_held_fills(this); });
    } catch (...) {
        m_raster.release();
        m_progress = nullptr;
        throw;
    }
    Picture_Job job(*this);
    job.open_output();
    job.prepare_rows();
    job.open_spool();
    job.bind_module();
    job.start_job();
    job.open_status_window();
    job.send_bands();
    job.end_page_and_job();
    job.replay_copies();
    job.finish();
}

void Picture_Job::open_output()
{
    if (!d.m_plotter_io || !d.m_plotter_io->open()) {
        d.m_raster.release();
        d.m_progress = nullptr;
        raise_host_error(MSG_MODULE_FAILURE, kEndPicture, L"m_plotter_io", kRasterRevision);
    }
    d.m_plotter_io->set_output_mode(0);
}

// The row reader and the band buffer, both before the module: without a
// reader nothing is sent, and a plot that sent nothing must not pass for a
// plot that was made; a job never starts without its band buffer.
void Picture_Job::prepare_rows()
{
    if (!d.m_raster.m_image || d.m_row_width <= 0 || d.m_row_width > d.m_window_width + 1) {
        end();
        raise_host_error(MSG_MODULE_FAILURE, kEndPicture, L"row reader", kRasterRevision);
    }
    reader.emplace(*d.m_raster.m_image);
    conversion.emplace(*reader, bits, g_bGreyOutput);

    // A band the process cannot address is memory it cannot have either.
    const std::uint64_t band_bytes = std::uint64_t(kBandRows) * std::uint64_t(d.m_window_width + 1) * 4;
    if (band_bytes <= SIZE_MAX)
        band.reset(new (std::nothrow) std::uint8_t[std::size_t(band_bytes)]);
    if (!band) {
        end();
        raise_host_error(MSG_MEMORY_ALLOCATION, kEndPicture, L"band buffer", kRasterRevision);
    }
}

// Copies: once to a named file; to a device, the first copy is recorded in
// the spool file beside the plot file. Without the spool the plot makes one
// copy and says so at its end.
void Picture_Job::open_spool()
{
    g_hSpoolFile = nullptr;
    g_pChunkBytes = nullptr;
    g_bSpoolFailed = false;
    g_dwSpoolError = ERROR_SUCCESS;
    if (d.m_copies < 1)
        d.m_copies = 1;
    if (d.m_copies < 2)
        return;
    if (plot_parts.has_name) {
        d.m_copies = 1;
        return;
    }
    // Never through a link standing under the name: its target would take
    // the printer data.
    const std::wstring spool_path = plot_parts.folder + L"velko.cpy";
    g_hSpoolFile = CreateFileW(spool_path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (g_hSpoolFile == INVALID_HANDLE_VALUE) {
        g_hSpoolFile = nullptr;
        g_dwSpoolError = GetLastError();
    }
    g_pChunkBytes = new (std::nothrow) std::int64_t[std::size_t(d.m_rows) + 10];
    if (!g_pChunkBytes && g_hSpoolFile)
        g_dwSpoolError = ERROR_NOT_ENOUGH_MEMORY;
    if (!g_hSpoolFile || !g_pChunkBytes) {
        close_spool_file();
        free_chunk_table();
        copies_failed = true;
        d.m_copies = 1;
        return;
    }
    g_nChunkIndex = 0;
    g_nMaxChunkBytes = 0;
    g_nTotalChunkBytes = 0;
    g_pChunkBytes[0] = 0;
}

void Picture_Job::bind_module()
{
    if (const wchar_t* missing = module.bind()) {
        close_spool_file();
        end();
        raise_host_error(MSG_MODULE_FAILURE, kEndPicture, missing, kRasterRevision);
    }
}

// The job and page records, the module's job and its page. What the module
// sends for them is the spool's first chunk.
void Picture_Job::start_job()
{
    Job_Records& r = records;
    d.fill_job_settings(&r.job_settings);
    d.fill_ink_density(&r.ink_density);
    d.fill_job_info(&r.job_info);
    r.job_settings.ink_density = &r.ink_density;
    r.job_settings.job_info = &r.job_info;
    if (d.m_media_source == 2)
        r.job_settings.borderless = &r.borderless;
    d.fill_module_paths(&r.module_paths);
    if (g_bGreyOutput || g_bGreyPalette || bits == 1)
        r.job_settings.color_code = 0;

    if (int result = module.init_job(&module_job, &r.job_settings, &r.module_paths))
        fail(result);
    d.fill_page_settings(&r.page_settings);
    if (int result = module.init_page(module_job, &r.page_settings))
        fail(result);
    close_chunk();
}

void Picture_Job::open_status_window()
{
    g_hSpoolResInst = GetResDllHandle();
    g_nPageRange = d.m_rows;
    g_nCopiesRange = d.m_copies >= 2 ? 100 : 0;
    bars.threshold = double(d.m_rows) * d.m_copies / 100.0;
    bars.copies = d.m_copies >= 2;
    const int status_template = !g_pOutputDriver       ? IDD_STATUS_EMPTY_PICTURE
                                : !plot_parts.has_name ? IDD_STATUS_PRINTER
                                                       : IDD_STATUS_PLOT_FILE;
    destroy_status_window();
    CreateDialogParamW(g_hSpoolResInst, MAKEINTRESOURCEW(status_template), GetActiveWindow(), SpoolStatusDlgProc, 0);
    if (d.m_copies >= 2) {
        wchar_t caption[64];
        std::swprintf(caption, 64, L"Print Spool Status (%d Copies)", d.m_copies);
        SetWindowTextW(g_hSpoolStatusDlg, caption);
        SendMessageW(g_hCopiesProgress, PBM_STEPIT, 0, 0);
    } else {
        SetDlgItemTextW(g_hSpoolStatusDlg, IDC_COPIES_LABEL, L"Current Page");
        SetDlgItemTextW(g_hSpoolStatusDlg, IDC_PAGE_LABEL, L"");
    }
}

int Picture_Job::band_out(int top, int rows)
{
    const int width = d.m_row_width;
    Band_Rect rect{0, 0, width, rows};
    Band_Buffer buffer{width * 4, band.get()};
    Band_Position position{0, top, width, top + rows};
    return module.band_out(module_job, &rect, &buffer, nullptr, &position, &records.band_reserved);
}

// The rows, converted into the band buffer one by one, go out in full bands
// and a last short one; each row closes a chunk of the spool. A cancel
// ends the rows and leaves one copy.
void Picture_Job::send_bands()
{
    const int width = d.m_row_width;
    const int rows = d.m_media_source == 2 ? d.m_rows - 1 : d.m_rows;
    int top = 0;
    int k = 0;
    for (int y = 0; y < rows; ++y) {
        bars.step();
        if (d.m_progress && d.m_progress->abort_query(0)) {
            cancelled = 1;
            break;
        }
        if (!raster_fetch_scanline(*conversion, band.get() + std::size_t(k) * std::size_t(width) * 4, width)) {
            cancelled = 1;
            break;
        }
        if (++k == kBandRows) {
            if (int result = band_out(top, kBandRows))
                fail(result);
            top += kBandRows;
            k = 0;
        }
        close_chunk();
    }
    if (!cancelled && k > 0) {
        if (int result = band_out(top, k))
            fail(result);
        close_chunk();
    }
    if (cancelled)
        d.m_copies = 1;
}

void Picture_Job::end_page_and_job()
{
    band.reset();
    Terminate_Info terminate{1, 0, cancelled};
    const int page_ended = module.terminate_page_ex(module_job, &terminate);
    // The job is given up even when its page could not be ended.
    const int job_ended = module.destroy_job(module_job);
    module.unload();
    // The spool file stays held, with no sharing, until its replay ends, so
    // that no other job can write it in between; the module writes no more.
    spool = g_hSpoolFile;
    g_hSpoolFile = nullptr;
    // A job whose end failed left an unfinished stream: it is not copied,
    // and the failure is reported once the job is closed.
    ending = page_ended ? page_ended : job_ended;
}

// The further copies, replayed chunk by chunk from the spool file; nothing
// that was not read back from it reaches the output.
void Picture_Job::replay_copies()
{
    if (d.m_copies >= 2 && !ending) {
        if (g_bSpoolFailed)
            copies_failed = true;
        else
            copies_failed = !replay(spool);
    }
    if (spool)
        CloseHandle(spool);
    spool = nullptr;
}

bool Picture_Job::replay(HANDLE file)
{
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[std::size_t(g_nMaxChunkBytes) + 1]);
    if (!buffer) {
        g_dwSpoolError = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    bool ok = true;
    for (int copy = 2; copy <= d.m_copies && ok; ++copy) {
        ok = seek_spool(file, 0);
        SendMessageW(g_hPageProgress, PBM_SETRANGE32, 0, g_nChunkIndex);
        SendMessageW(g_hPageProgress, PBM_SETSTEP, 1, 0);
        SendMessageW(g_hPageProgress, PBM_SETPOS, 0, 0);
        bars.counter = 0;
        for (int i = 0; i <= g_nChunkIndex && ok; ++i) {
            if (d.m_progress && d.m_progress->abort_query(0)) {
                // Cancelled: the job's end still goes out, so the copy ends
                // as a job.
                const std::int64_t last = g_pChunkBytes[g_nChunkIndex];
                ok = seek_spool(file, g_nTotalChunkBytes) && read_spool(file, buffer.get(), last);
                if (ok && g_pOutputDriver)
                    d.write_output(buffer.get(), static_cast<int>(last));
                return ok;
            }
            bars.step();
            const std::int64_t size = g_pChunkBytes[i];
            ok = read_spool(file, buffer.get(), size);
            if (ok && g_pOutputDriver && size > 0)
                d.write_output(buffer.get(), static_cast<int>(size));
        }
    }
    return ok;
}

// The job's end: what the job held is given back, then the failures that
// waited for it are raised.
void Picture_Job::finish()
{
    end();
    destroy_status_window();
    if (ending)
        module_error(ending);
    // A cancelled job or one with nothing to print wanted no further copies.
    if (copies_failed && !cancelled && g_pOutputDriver) {
        HT_Error error(GetResDllHandle(), MSG_MODULE_FAILURE, kEndPicture, driver_messages::kNoFurtherCopies,
                       kRasterRevision);
        SetLastError(g_dwSpoolError);
        throw error;
    }
    if (d.m_write_failed && !progress)
        raise_host_error(MSG_MODULE_FAILURE, kEndPicture, driver_messages::kOutputIncomplete, kRasterRevision);
}

void Picture_Job::end()
{
    free_chunk_table();
    if (d.m_plotter_io)
        d.m_plotter_io->close();
    d.m_progress = nullptr;
    d.m_raster.release();
}

void Picture_Job::fail(int result)
{
    close_spool_file();
    end();
    destroy_status_window();
    module_error(result);
}
