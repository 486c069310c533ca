// What X_RMOD01.DLL refuses, and with which result: each case spoils one
// part of a good 130-row job, which then stops at the call that was given
// the fault, having sent nothing from that call.
#include <string>

#include "module_fixture.h"

namespace xrmod_test {
namespace {

// One spoiled job. spoil changes the records or the scenario before the run. The last three fields
// say at which call the run must stop, in which band, and with what result.
struct CheckCase {
    const char* name;
    void (*spoil)(JobRecords&, Scenario&);
    Step step;
    // Counts from 1 for BandOut and is 0 for calls outside any band.
    int band;
    int result;
};

// With 130 rows, a good job's second band normally starts at row 64, so a band at 65 skips a row.
// Row 64 falls in band 2 and row 129 in band 3, as the two fourth-byte cases expect. The offset 4
// * 5 + 3 is the fourth byte of pixel 5. Result -2 is shared by a band before its page and by
// bands out of row order.
static const CheckCase kCheckCases[] = {
    {"JobSettingsVersion", [](JobRecords& r, Scenario&) { r.job_settings.u16(0, 7); }, Step::InitJob, 0, -10},
    {"InkDensityVersion", [](JobRecords& r, Scenario&) { r.ink.u16(0, 9); }, Step::InitJob, 0, -10},
    {"JobInfoVersion", [](JobRecords& r, Scenario&) { r.info.u16(0, 5); }, Step::InitJob, 0, -10},
    {"BorderlessWord", [](JobRecords& r, Scenario&) { r.borderless.i32(0, 0x00010002); }, Step::InitJob, 0, -10},
    {"UserNameOf49Bytes",
     [](JobRecords& r, Scenario&) {
         r.user.assign(49, 'u');
         r.link();
     },
     Step::InitJob, 0, -10},
    {"TextLengthShortOfTerminator", [](JobRecords& r, Scenario&) { r.info.i32(kJobInfoTexts[1].length_at, 12); },
     Step::InitJob, 0, -10},
    {"LengthWithoutText", [](JobRecords& r, Scenario&) { r.info.i32(kJobInfoTexts[3].length_at, 1); }, Step::InitJob, 0,
     -10},
    {"PathWithoutTerminatorIn1024Bytes",
     [](JobRecords& r, Scenario&) {
         r.module_path.assign(1024, 'p');
         r.link();
     },
     Step::InitJob, 0, -10},
    {"FolderListNotEnded", [](JobRecords& r, Scenario&) { r.folder_list[1] = r.path02.c_str(); }, Step::InitJob, 0,
     -10},
    {"ModulePathsWordNotZero", [](JobRecords& r, Scenario&) { r.paths.i32(off(0x14, 0x28), 1); }, Step::InitJob, 0,
     -10},
    {"NoWriteCallback", [](JobRecords& r, Scenario&) { r.paths.ptr(off(0x10, 0x20), nullptr); }, Step::InitJob, 0, -15},
    {"NoPlaceForTheHandle", [](JobRecords&, Scenario& s) { s.null_handle = true; }, Step::InitJob, 0, -4},
    {"PageSettingsVersion", [](JobRecords& r, Scenario&) { r.page.u16(0, 2); }, Step::InitPage, 0, -10},
    {"HandleNotGivenOut", [](JobRecords&, Scenario& s) { s.handle_shift = 100; }, Step::InitPage, 0, -5},
    {"BandBeforePage", [](JobRecords&, Scenario& s) { s.skip_page = true; }, Step::BandOut, 1, -2},
    {"BandOf65Rows", [](JobRecords&, Scenario& s) { s.bands[0] = band_of(s.page, 0, 65); }, Step::BandOut, 1, -10},
    {"StrideBelowFourTimesWidth", [](JobRecords&, Scenario& s) { s.bands[0].stride = 23; }, Step::BandOut, 1, -10},
    {"FourthByteOfLastPixelSet", [](JobRecords&, Scenario& s) { s.page.row(129)[4 * 5 + 3] = 1; }, Step::BandOut, 3,
     -10},
    {"FourthByteOfAMiddlePixelSet", [](JobRecords&, Scenario& s) { s.page.row(64)[4 * 2 + 3] = 0x80; }, Step::BandOut,
     2, -10},
    {"FirstBandNotAtRowZero", [](JobRecords&, Scenario& s) { s.bands[0] = band_of(s.page, 64, 64); }, Step::BandOut, 1,
     -2},
    {"BandSkipsARow", [](JobRecords&, Scenario& s) { s.bands[1] = band_of(s.page, 65, 64); }, Step::BandOut, 2, -2},
    {"PositionDisagreesWithRect", [](JobRecords&, Scenario& s) { s.bands[0].position[3] = 63; }, Step::BandOut, 1, -10},
    {"RectNotAtOrigin", [](JobRecords&, Scenario& s) { s.bands[0].rect[1] = 1; }, Step::BandOut, 1, -10},
    {"ReservedNotZero", [](JobRecords&, Scenario& s) { s.bands[0].reserved[2] = 1; }, Step::BandOut, 1, -10},
    {"FourthArgumentNotNull", [](JobRecords&, Scenario& s) { s.bands[0].unused = &s; }, Step::BandOut, 1, -10},
    {"ZeroWidth", [](JobRecords&, Scenario& s) { s.bands[0].rect[2] = s.bands[0].position[2] = 0; }, Step::BandOut, 1,
     -10},
    {"WidthChangesBetweenBands", [](JobRecords&, Scenario& s) { s.bands[1].rect[2] = s.bands[1].position[2] = 5; },
     Step::BandOut, 2, -10},
    {"TerminateInfoVersion", [](JobRecords&, Scenario& s) { s.terminate_version = 2; }, Step::TerminatePageEx, 0, -10},
};

// Lets gtest print a failing case by its name instead of its raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CheckTest : public XrmodTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckTest, StopsAtTheFaultyCallWithItsResult)
{
    Scenario scenario;
    // The spoiling happens on the fixture's records before run(), so the fault is present from the
    // first call.
    GetParam().spoil(records, scenario);
    const Outcome outcome = run(scenario);
    EXPECT_EQ(outcome.step, GetParam().step);
    EXPECT_EQ(outcome.band, GetParam().band);
    EXPECT_EQ(outcome.result, GetParam().result);
    // Even the call that stops may send nothing, so each check has to happen before that call
    // writes any output.
    EXPECT_EQ(outcome.bytes_sent, 0u);
}

// Test names are taken from the name field, so each must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(Faults, CheckTest, ::testing::ValuesIn(kCheckCases),
                         [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// Shows that the faults above come from the spoiling alone: the same records and an untouched
// scenario run to Done and decode to exactly one entry.
TEST_F(XrmodTest, UnspoiledScenarioRunsToTheEnd)
{
    Scenario scenario;
    const Outcome outcome = run(scenario);
    EXPECT_EQ(outcome.step, Step::Done);
    ASSERT_EQ(decode().size(), 1u);
}

}  // namespace
}  // namespace xrmod_test
