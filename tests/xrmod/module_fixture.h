// Loads X_RMOD01.DLL from <bin>/drv/ the way the device does, binds its
// seven exports by name, and records what comes back through the write
// callback: every piece, and whether it came while one of the module's calls
// was running.
#ifndef VELKO_TESTS_XRMOD_MODULE_FIXTURE_H
#define VELKO_TESTS_XRMOD_MODULE_FIXTURE_H

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "prndecode.h"
#include "record_bytes.h"

namespace xrmod_test {

struct Capture {
    std::vector<uint8_t> bytes;
    std::vector<int> pieces;
    const char* running = nullptr;  // the export being called
    int pieces_outside_calls = 0;
    int pieces_with_a_context = 0;
    int answer = 1;  // what the callback returns
};

// A page of 4-byte pixels with rows of `stride` bytes; the bytes after the
// first `width` pixels of a row are 0xEE, fourth bytes included, so that a
// module reading past the width trips over them.
struct TestPage {
    TestPage(uint32_t width, uint32_t rows, uint32_t stride);
    uint8_t* row(uint32_t y) { return pixels.data() + size_t{y} * stride; }
    uint32_t width, rows, stride;
    std::vector<uint8_t> pixels;
};

// The pixel the test pages hold at (x, y): runs across row ends, lone
// pixels and long runs.
void expected_pixel(uint32_t x, uint32_t y, uint8_t rgb[3]);

// What BandOut is handed for one band, before a test changes a part.
struct BandCall {
    int32_t rect[4];
    int32_t stride;
    const uint8_t* pixels;
    int32_t position[4];
    int32_t reserved[3];
    const void* unused = nullptr;
};

BandCall band_of(TestPage& page, uint32_t top, uint32_t rows);

// One job of 130 rows in bands of 64, 64 and 2, with the parts a test may
// spoil before it runs.
struct Scenario {
    Scenario();
    TestPage page;
    std::vector<BandCall> bands;
    bool null_handle = false;
    bool skip_page = false;
    int handle_shift = 0;  // added to the handle from InitPage on
    uint16_t terminate_version = 1;
};

enum class Step { InitJob, InitPage, BandOut, TerminatePageEx, DestroyJob, Done };

// Where a scenario stopped: the first call that did not answer 0, and how
// many bytes that call sent (Done: every call answered 0).
struct Outcome {
    Step step;
    int band;  // from 1, for BandOut
    int result;
    size_t bytes_sent;
};

class XrmodTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    int init_job(int* handle);
    int init_page(int handle);
    int band_out(int handle, const BandCall& band);
    int terminate_page_ex(int handle, uint16_t version, int32_t cancelled);
    int terminate_page(int handle);
    int reset_job(int handle);
    int destroy_job(int handle);

    // InitJob, InitPage, the page in bands of 64 rows, TerminatePageEx {1, 0}
    // and DestroyJob, each expected to succeed.
    void run_job(TestPage& page);

    Outcome run(Scenario& scenario);

    // Decodes everything the callback received; fails the test when the
    // stream is refused.
    std::vector<prndecode::Job> decode() const;

    Capture capture;
    JobRecords records{&XrmodTest::write_callback};

private:
    static int write_callback(void* context, const void* data, int length);
    static Capture* current_;
    template <typename F, typename... Args>
    int call(const char* name, F function, Args... args);

    HMODULE module_ = nullptr;
    int (*init_job_)(int*, const void*, const void*) = nullptr;
    int (*init_page_)(int, const void*) = nullptr;
    int (*band_out_)(int, const void*, const void*, const void*, const void*, const void*) = nullptr;
    int (*terminate_page_ex_)(int, const void*) = nullptr;
    int (*destroy_job_)(int) = nullptr;
    int (*terminate_page_)(int) = nullptr;
    int (*reset_job_)(int) = nullptr;
};

}  // namespace xrmod_test

#endif
