// X_RMOD01.DLL, the printer-command module: the device's jobs in, our
// printer data stream out through the write callback. Each call checks what
// it is given, builds its part of the stream and sends it before it
// returns, in pieces of changing sizes so that the receiver cannot count on
// one write per block. A call that fails its checks sends nothing and
// changes nothing.
#include <algorithm>
#include <cstring>
#include <optional>

#include "failure_injection.h"
#include "record_layout.h"
#include "records.h"
#include "stream_writer.h"

#define XRMOD_EXPORT extern "C" __attribute__((visibility("default")))

namespace xrmod {

namespace {

constexpr int kMaxBandRows = 64;
constexpr int kJobSlots = 8;

enum Export { kInitJob, kInitPage, kBandOut, kTerminatePageEx, kDestroyJob, kTerminatePage, kResetJob, kExportCount };
static const char* const kExportNames[kExportCount] = {
    "InitJob", "InitPage", "BandOut", "TerminatePageEx", "DestroyJob", "TerminatePage", "ResetJob",
};

static const size_t kPieceSizes[] = {1, 7, 64, 509, 4096, 65536};

struct Job {
    bool used = false;
    Output output;
    bool page_open = false;
    uint32_t pages = 0;
    uint32_t rows = 0;   // rows of the open page so far
    uint32_t width = 0;  // of the open page, 0 before its first band
    uint32_t bands = 0;
    size_t piece = 0;
    unsigned calls[kExportCount] = {};
    // Kept from band to band, with the room it has grown to.
    StreamWriter band_writer;
};

Job g_jobs[kJobSlots];
unsigned g_init_job_calls = 0;

int32_t read_i32(const void* record, size_t offset)
{
    int32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof v);
    return v;
}

Job* find_job(int handle)
{
    if (handle < 1 || handle > kJobSlots || !g_jobs[handle - 1].used)
        return nullptr;
    return &g_jobs[handle - 1];
}

// Counts the call and answers an injected failure, if any.
std::optional<int> enter(Job& job, Export which) { return injected_result(kExportNames[which], ++job.calls[which]); }

int send(Job& job, const StreamWriter& out)
{
    const std::vector<uint8_t>& data = out.data();
    size_t sent = 0;
    while (sent < data.size()) {
        const size_t piece = std::min(kPieceSizes[job.piece], data.size() - sent);
        job.piece = (job.piece + 1) % (sizeof kPieceSizes / sizeof kPieceSizes[0]);
        if (job.output.write(nullptr, data.data() + sent, static_cast<int>(piece)) != 1)
            return kSpoolFault;
        sent += piece;
    }
    return kOk;
}

void write_page_trailer(const Job& job, int32_t cancelled, StreamWriter& out)
{
    out.begin_block("XEOP");
    out.u32(static_cast<uint32_t>(cancelled));
    out.u32(job.rows);
    out.u32(job.bands);
    out.end_block();
}

int end_page(Job& job, int32_t cancelled)
{
    StreamWriter out;
    write_page_trailer(job, cancelled, out);
    if (const int result = send(job, out))
        return result;
    job.page_open = false;
    ++job.pages;
    return kOk;
}

// The band records agree with each other and with the page so far; every
// pixel's fourth byte is 0. Band_Position has the shape of Band_Rect.
// Whether every pixel of a row has 0 in its fourth byte; two pixels a word.
bool fourth_bytes_clear(const uint8_t* row, uint32_t width)
{
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixels are read as words");
    uint64_t seen = 0;
    uint32_t x = 0;
    for (; x + 2 <= width; x += 2) {
        uint64_t two;
        std::memcpy(&two, row + 4 * size_t(x), 8);
        seen |= two;
    }
    if (x < width) {
        uint32_t one;
        std::memcpy(&one, row + 4 * size_t(x), 4);
        seen |= one;
    }
    return (seen & 0xFF000000FF000000u) == 0;
}

int check_band(const Job& job, const void* rect, const void* buffer, const void* unused, const void* position,
               const void* reserved, const uint8_t*& pixels, size_t& stride)
{
    if (!rect || !buffer || unused || !position || !reserved)
        return kBadRecord;
    const int32_t width = read_i32(rect, at(kBandRect, 0x08));
    const int32_t rows = read_i32(rect, at(kBandRect, 0x0C));
    const int32_t top = read_i32(position, at(kBandRect, 0x04));
    if (read_i32(rect, at(kBandRect, 0x00)) != 0 || read_i32(rect, at(kBandRect, 0x04)) != 0 ||
        read_i32(position, at(kBandRect, 0x00)) != 0 || read_i32(position, at(kBandRect, 0x08)) != width ||
        static_cast<int64_t>(read_i32(position, at(kBandRect, 0x0C))) != int64_t{top} + rows)
        return kBadRecord;
    for (size_t i = 0; i < sizeof kBandReserved / sizeof kBandReserved[0]; ++i)
        if (read_i32(reserved, layout_offset(kBandReserved, i, kPointerBytes)) != 0)
            return kBadRecord;
    if (rows < 1 || rows > kMaxBandRows || width < 1)
        return kBadRecord;
    if (job.width != 0 && static_cast<uint32_t>(width) != job.width)
        return kBadRecord;
    const int32_t row_bytes = read_i32(buffer, at(kBandBuffer, 0x00));
    if (int64_t{row_bytes} < int64_t{width} * 4)
        return kBadRecord;
    std::memcpy(&pixels, static_cast<const uint8_t*>(buffer) + at(kBandBuffer, 0x04), sizeof pixels);
    if (!pixels)
        return kBadRecord;
    if (top < 0 || static_cast<uint32_t>(top) != job.rows)
        return kOrderViolation;
    stride = static_cast<size_t>(row_bytes);
    for (int32_t y = 0; y < rows; ++y)
        if (!fourth_bytes_clear(pixels + y * stride, static_cast<uint32_t>(width)))
            return kBadRecord;
    return kOk;
}

}  // namespace

}  // namespace xrmod

using namespace xrmod;

XRMOD_EXPORT int InitJob(int* handle, const void* job_settings, const void* module_paths)
{
    if (const std::optional<int> injected = injected_result(kExportNames[kInitJob], ++g_init_job_calls))
        return *injected;
    if (!handle)
        return kMemoryFault;
    Job* job = nullptr;
    for (Job& slot : g_jobs)
        if (!slot.used) {
            job = &slot;
            break;
        }
    if (!job)
        return kBadRecord;
    StreamWriter out;
    Output output;
    if (const int result = write_job_header(static_cast<const uint8_t*>(job_settings),
                                            static_cast<const uint8_t*>(module_paths), out, output))
        return result;
    *job = Job();
    job->output = output;
    if (const int result = send(*job, out))
        return result;
    job->used = true;
    job->calls[kInitJob] = 1;
    *handle = static_cast<int>(job - g_jobs) + 1;
    return kOk;
}

XRMOD_EXPORT int InitPage(int handle, const void* page_settings)
{
    Job* job = find_job(handle);
    if (!job)
        return kBadHandle;
    if (const std::optional<int> injected = enter(*job, kInitPage))
        return *injected;
    if (job->page_open)
        return kOrderViolation;
    StreamWriter out;
    if (const int result = write_page_header(static_cast<const uint8_t*>(page_settings), out))
        return result;
    if (const int result = send(*job, out))
        return result;
    job->page_open = true;
    job->rows = 0;
    job->width = 0;
    job->bands = 0;
    return kOk;
}

XRMOD_EXPORT int BandOut(int handle, const void* rect, const void* buffer, const void* unused, const void* position,
                         const void* reserved)
{
    Job* job = find_job(handle);
    if (!job)
        return kBadHandle;
    if (const std::optional<int> injected = enter(*job, kBandOut))
        return *injected;
    if (!job->page_open)
        return kOrderViolation;
    const uint8_t* pixels = nullptr;
    size_t stride = 0;
    if (const int result = check_band(*job, rect, buffer, unused, position, reserved, pixels, stride))
        return result;
    const uint32_t width = static_cast<uint32_t>(read_i32(rect, at(kBandRect, 0x08)));
    const uint32_t rows = static_cast<uint32_t>(read_i32(rect, at(kBandRect, 0x0C)));
    StreamWriter& out = job->band_writer;
    out.clear();
    out.begin_block("XBND");
    out.u32(job->rows);
    out.u32(rows);
    out.u32(width);
    for (uint32_t y = 0; y < rows; ++y)
        out.row(pixels + y * stride, width);
    out.end_block();
    if (const int result = send(*job, out))
        return result;
    job->width = width;
    job->rows += rows;
    ++job->bands;
    return kOk;
}

XRMOD_EXPORT int TerminatePageEx(int handle, const void* terminate_info)
{
    Job* job = find_job(handle);
    if (!job)
        return kBadHandle;
    if (const std::optional<int> injected = enter(*job, kTerminatePageEx))
        return *injected;
    if (!job->page_open)
        return kOrderViolation;
    if (!terminate_info)
        return kBadRecord;
    uint16_t version;
    std::memcpy(&version, static_cast<const uint8_t*>(terminate_info) + at(kTerminateInfo, 0x00), sizeof version);
    if (version != 1)
        return kBadRecord;
    return end_page(*job, read_i32(terminate_info, at(kTerminateInfo, 0x04)));
}

XRMOD_EXPORT int TerminatePage(int handle)
{
    Job* job = find_job(handle);
    if (!job)
        return kBadHandle;
    if (const std::optional<int> injected = enter(*job, kTerminatePage))
        return *injected;
    if (!job->page_open)
        return kOrderViolation;
    return end_page(*job, 0);
}

// Gives up the open page (it ends as cancelled); the job takes a new page.
XRMOD_EXPORT int ResetJob(int handle)
{
    Job* job = find_job(handle);
    if (!job)
        return kBadHandle;
    if (const std::optional<int> injected = enter(*job, kResetJob))
        return *injected;
    return job->page_open ? end_page(*job, 1) : kOk;
}

// An open page ends as cancelled before the job's trailer. The job is gone
// afterwards even when its last bytes could not be sent.
XRMOD_EXPORT int DestroyJob(int handle)
{
    Job* job = find_job(handle);
    if (!job)
        return kBadHandle;
    if (const std::optional<int> injected = enter(*job, kDestroyJob))
        return *injected;
    StreamWriter out;
    uint32_t pages = job->pages;
    if (job->page_open) {
        write_page_trailer(*job, 1, out);
        ++pages;
    }
    out.begin_block("XEOJ");
    out.u32(pages);
    out.end_block();
    const int result = send(*job, out);
    *job = Job();
    return result;
}
