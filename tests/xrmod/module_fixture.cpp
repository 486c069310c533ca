// The module fixture: loading, binding, calling and capturing.
#include "module_fixture.h"

#include <cstdlib>
#include <cstring>

#include "win32_host.h"

namespace xrmod_test {

namespace {

// Resolves one export by name into a typed function pointer. An ASSERT in this void helper returns
// only from bind, so SetUp goes on binding the other exports after a missing one, with the test
// already failed.
template <typename F>
void bind(HMODULE module, const char* name, F& function)
{
    const FARPROC address = GetProcAddress(module, name);
    ASSERT_NE(address, nullptr) << name;
    function = reinterpret_cast<F>(address);
}

}  // namespace

// Every byte starts as 0xEE, and the loop overwrites only the first `width` pixels of each row.
// For TestPage(37, 130, 152), bytes 148..151 of every row stay 0xEE.
TestPage::TestPage(uint32_t width_, uint32_t rows_, uint32_t stride_)
    : width(width_), rows(rows_), stride(stride_), pixels(size_t{rows_} * stride_, 0xEE)
{
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = row(y) + 4 * x;
            expected_pixel(x, y, p);
            // Zeroing the fourth byte of each real pixel leaves 0xEE only in the padding.
            p[3] = 0;
        }
}

// The uint8_t casts wrap values at 256. For example, at (7, 3) red is 7/5 + 3 = 4, green is 200,
// and blue is 7 * 11 = 77 because 3 % 3 == 0.
void expected_pixel(uint32_t x, uint32_t y, uint8_t rgb[3])
{
    rgb[0] = static_cast<uint8_t>(x / 5 + y);                // runs of five that wrap rows
    rgb[1] = static_cast<uint8_t>(x < 3 ? x * 40 : 200);     // a long run to the row end
    rgb[2] = static_cast<uint8_t>(y % 3 == 0 ? x * 11 : 9);  // every pixel different
}

BandCall band_of(TestPage& page, uint32_t top, uint32_t rows)
{
    const int32_t w = static_cast<int32_t>(page.width);
    const int32_t t = static_cast<int32_t>(top);
    const int32_t n = static_cast<int32_t>(rows);
    // rect is band-local, (0,0)-(w,rows). position is page-relative, (0,top)-(w,top+rows). pixels
    // points at row `top`. For top 128 and rows 2: rect {0,0,w,2}, position {0,128,w,130}.
    return BandCall{{0, 0, w, n}, static_cast<int32_t>(page.stride), page.row(top), {0, t, w, t + n}, {0, 0, 0}};
}

// Width 6 in a 28-byte stride: 24 bytes of pixels and 4 of 0xEE padding per row.
Scenario::Scenario() : page(6, 130, 28), bands{band_of(page, 0, 64), band_of(page, 64, 64), band_of(page, 128, 2)} {}

// The callback is a plain function pointer and gets no usable context, so it reaches the running
// test's Capture through this static, which SetUp sets.
Capture* XrmodTest::current_ = nullptr;

void XrmodTest::SetUp()
{
    // A value left by an earlier test must not inject into this test's calls.
    unsetenv("XRMOD_FAIL");
    current_ = &capture;
    // An empty path means XRMOD_TEST_MODULE could not be turned into a Windows path for
    // LoadLibraryW.
    const std::wstring path = win32::windows_path(XRMOD_TEST_MODULE);
    ASSERT_FALSE(path.empty());
    module_ = LoadLibraryW(path.c_str());
    ASSERT_NE(module_, nullptr);
    bind(module_, "InitJob", init_job_);
    bind(module_, "InitPage", init_page_);
    bind(module_, "BandOut", band_out_);
    bind(module_, "TerminatePageEx", terminate_page_ex_);
    bind(module_, "DestroyJob", destroy_job_);
    bind(module_, "TerminatePage", terminate_page_);
    bind(module_, "ResetJob", reset_job_);
}

void XrmodTest::TearDown()
{
    unsetenv("XRMOD_FAIL");
    if (module_) {
        // FreeLibrary answers nonzero on success. The module is unloaded before the capture
        // counters are checked.
        EXPECT_TRUE(FreeLibrary(module_));
    }
    EXPECT_EQ(capture.pieces_outside_calls, 0);
    EXPECT_EQ(capture.pieces_with_a_context, 0);
}

int XrmodTest::write_callback(void* context, const void* data, int length)
{
    // Module_Paths carries no context: the module passes none.
    Capture& c = *current_;
    if (context != nullptr)
        ++c.pieces_with_a_context;
    // `running` is null between the fixture's calls, so a piece arriving then was written outside
    // any export call. TearDown expects this counter and the context counter to be 0.
    if (!c.running)
        ++c.pieces_outside_calls;
    c.pieces.push_back(length);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    c.bytes.insert(c.bytes.end(), bytes, bytes + length);
    // `answer` defaults to 1. A test that sets 0 makes the module see its write refused.
    return c.answer;
}

template <typename F, typename... Args>
int XrmodTest::call(const char* name, F function, Args... args)
{
    // The export counts as running only for the duration of this call, which is what
    // write_callback checks.
    capture.running = name;
    const int result = function(args...);
    capture.running = nullptr;
    return result;
}

int XrmodTest::init_job(int* handle)
{
    // InitJob gets only job_settings and paths; the other records and the texts are reached
    // through the pointers that link() stored in them.
    return call("InitJob", init_job_, handle, static_cast<const void*>(records.job_settings.data()),
                static_cast<const void*>(records.paths.data()));
}

int XrmodTest::init_page(int handle)
{
    return call("InitPage", init_page_, handle, static_cast<const void*>(records.page.data()));
}

int XrmodTest::band_out(int handle, const BandCall& band)
{
    // A fresh Band_Buffer per call holds the stride and the pointer to the band's first row, at
    // offsets that depend on the pointer width.
    Bytes buffer(kBandBufferSize);
    buffer.i32(kBufferStrideAt, band.stride).ptr(kBufferPixelsAt, band.pixels);
    return call("BandOut", band_out_, handle, static_cast<const void*>(band.rect),
                static_cast<const void*>(buffer.data()), band.unused, static_cast<const void*>(band.position),
                static_cast<const void*>(band.reserved));
}

int XrmodTest::terminate_page_ex(int handle, uint16_t version, int32_t cancelled)
{
    Bytes info(8);  // 16-bit version, two spare bytes, the flag
    info.u16(0, version).i32(4, cancelled);
    return call("TerminatePageEx", terminate_page_ex_, handle, static_cast<const void*>(info.data()));
}

int XrmodTest::terminate_page(int handle) { return call("TerminatePage", terminate_page_, handle); }

int XrmodTest::reset_job(int handle) { return call("ResetJob", reset_job_, handle); }

int XrmodTest::destroy_job(int handle) { return call("DestroyJob", destroy_job_, handle); }

void XrmodTest::run_job(TestPage& page)
{
    int handle = 0;
    ASSERT_EQ(init_job(&handle), 0);
    ASSERT_EQ(init_page(handle), 0);
    for (uint32_t top = 0; top < page.rows; top += 64) {
        // The last band takes the rows that are left: for 130 rows, tops 0, 64 and 128 give 64, 64
        // and 2.
        const uint32_t rows = page.rows - top < 64 ? page.rows - top : 64;
        ASSERT_EQ(band_out(handle, band_of(page, top, rows)), 0) << "band at " << top;
    }
    ASSERT_EQ(terminate_page_ex(handle, 1, 0), 0);
    ASSERT_EQ(destroy_job(handle), 0);
}

Outcome XrmodTest::run(Scenario& s)
{
    int handle = 0;
    // `before` is reset ahead of each call, so bytes_sent counts only what the stopping call
    // wrote.
    size_t before = capture.bytes.size();
    auto stop = [&](Step step, int band, int result) {
        return Outcome{step, band, result, capture.bytes.size() - before};
    };
    // null_handle hands InitJob a null out-pointer instead of &handle.
    if (const int r = init_job(s.null_handle ? nullptr : &handle))
        return stop(Step::InitJob, 0, r);
    // handle_shift spoils the handle for InitPage and every call after it.
    handle += s.handle_shift;
    before = capture.bytes.size();
    if (!s.skip_page)
        if (const int r = init_page(handle))
            return stop(Step::InitPage, 0, r);
    for (size_t i = 0; i < s.bands.size(); ++i) {
        before = capture.bytes.size();
        if (const int r = band_out(handle, s.bands[i]))
            return stop(Step::BandOut, static_cast<int>(i) + 1, r);
    }
    before = capture.bytes.size();
    if (const int r = terminate_page_ex(handle, s.terminate_version, 0))
        return stop(Step::TerminatePageEx, 0, r);
    before = capture.bytes.size();
    if (const int r = destroy_job(handle))
        return stop(Step::DestroyJob, 0, r);
    return Outcome{Step::Done, 0, 0, 0};
}

std::vector<prndecode::Job> XrmodTest::decode() const
{
    // An exact-size copy, so that a read past the end is caught.
    std::vector<uint8_t> copy(capture.bytes);
    std::vector<prndecode::Job> jobs;
    prndecode::DecodeError error;
    // EXPECT rather than ASSERT: on a refused stream the test fails, and the jobs decoded so far
    // are still returned.
    EXPECT_TRUE(prndecode::decode(copy.data(), copy.size(), jobs, error))
        << "offset " << error.offset << ": " << error.message;
    return jobs;
}

}  // namespace xrmod_test
