// Reading the records of InitJob and InitPage through the module's own
// layout tables, checking them, and writing them into the stream as the
// job and page headers.
#ifndef VELKO_XRMOD_RECORDS_H
#define VELKO_XRMOD_RECORDS_H

#include <cstdint>

#include "stream_writer.h"

namespace xrmod {

using WriteCallback = int (*)(void* context, const void* data, int length);

// Results the module answers with.
enum Result : int {
    kOk = 0,
    kOrderViolation = -2,  // a call out of turn, bands not in order
    kMemoryFault = -4,     // no place to put the job handle
    kBadHandle = -5,       // a job handle this module did not give out
    kBadRecord = -10,      // a record or band that fails its checks
    kSpoolFault = -15,     // no write callback, or it refused data
};

// Record ids of the stream's record sections.
enum RecordId : uint8_t {
    kJobSettingsId = 1,
    kBorderlessId = 2,
    kInkDensityId = 3,
    kJobInfoId = 4,
    kModulePathsId = 5,
    kPageSettingsId = 6,
};

struct Output {
    WriteCallback write = nullptr;
};

// Checks the InitJob records and writes the job header; kOk, or the
// failure result with nothing to send.
int write_job_header(const uint8_t* job_settings, const uint8_t* module_paths, StreamWriter& out, Output& output);

int write_page_header(const uint8_t* page_settings, StreamWriter& out);

}  // namespace xrmod

#endif
