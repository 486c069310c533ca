// Failure injection through XRMOD_FAIL: the chosen call answers the chosen
// result without doing anything; a value that does not parse injects
// nothing.
#include <cstdlib>
#include <string>

#include "module_fixture.h"

namespace xrmod_test {
namespace {

// One row of the parameter table: `variable` is the XRMOD_FAIL value, and `step`, `band` and
// `result` are the Outcome that run() must give for a default Scenario. Step::Done with zeros
// means nothing was injected.
struct InjectionCase {
    const char* name;
    const char* variable;
    Step step;
    int band;
    int result;
};

// A value reads export:result with an optional call number. "BandOut:-10:2" fails the second
// BandOut, so run stops at band 2. "BandOut:-15" has no number, and run stops at the first
// BandOut, band 1. Each Done row expects every call in run to answer 0: a call number past the
// scenario's three bands, zero, an empty or non-numeric result, an empty export, or an export run
// never calls.
static const InjectionCase kInjectionCases[] = {
    {"InitJob", "InitJob:7", Step::InitJob, 0, 7},
    {"InitPage", "InitPage:-4", Step::InitPage, 0, -4},
    {"SecondBandOut", "BandOut:-10:2", Step::BandOut, 2, -10},
    {"EveryBandOut", "BandOut:-15", Step::BandOut, 1, -15},
    {"TerminatePageEx", "TerminatePageEx:-2", Step::TerminatePageEx, 0, -2},
    {"DestroyJob", "DestroyJob:-5", Step::DestroyJob, 0, -5},
    {"CallNumberNotReached", "BandOut:-10:4", Step::Done, 0, 0},
    {"OtherExport", "TerminatePage:-10", Step::Done, 0, 0},
    {"NoResult", "BandOut:", Step::Done, 0, 0},
    {"ResultNotANumber", "BandOut:x1", Step::Done, 0, 0},
    {"CallNumberZero", "BandOut:-10:0", Step::Done, 0, 0},
    {"NoExport", ":-10", Step::Done, 0, 0},
};

// gtest prints a failing parameter through this, by its case name.
void PrintTo(const InjectionCase& c, std::ostream* os) { *os << c.name; }

class InjectionTest : public XrmodTest, public ::testing::WithParamInterface<InjectionCase> {};

TEST_P(InjectionTest, ChosenCallAnswersTheChosenResult)
{
    // SetUp has already unset the variable and TearDown unsets it again, so a value never reaches
    // another test.
    setenv("XRMOD_FAIL", GetParam().variable, 1);
    Scenario scenario;
    const Outcome outcome = run(scenario);
    EXPECT_EQ(outcome.step, GetParam().step);
    EXPECT_EQ(outcome.band, GetParam().band);
    EXPECT_EQ(outcome.result, GetParam().result);
    // An injected call does nothing, so it writes no bytes; a Done outcome also reports 0.
    EXPECT_EQ(outcome.bytes_sent, 0u);
}

INSTANTIATE_TEST_SUITE_P(Variable, InjectionTest, ::testing::ValuesIn(kInjectionCases),
                         [](const ::testing::TestParamInfo<InjectionCase>& info) {
                             // Gives test names such as
                             // Variable/InjectionTest.ChosenCallAnswersTheChosenResult/SecondBandOut.
                             return std::string(info.param.name);
                         });

// The injected BandOut took nothing in: the same band sent again carries on
// the page, which then decodes whole.
TEST_F(XrmodTest, InjectedBandIsNotConsumed)
{
    setenv("XRMOD_FAIL", "BandOut:-10:2", 1);
    TestPage page(9, 130, 36);
    int handle = 0;
    ASSERT_EQ(init_job(&handle), 0);
    ASSERT_EQ(init_page(handle), 0);
    ASSERT_EQ(band_out(handle, band_of(page, 0, 64)), 0);
    // This is the second BandOut call, the injected one. The next line sends rows 64..127 again as
    // the third call, which is not injected.
    ASSERT_EQ(band_out(handle, band_of(page, 64, 64)), -10);
    ASSERT_EQ(band_out(handle, band_of(page, 64, 64)), 0);
    ASSERT_EQ(band_out(handle, band_of(page, 128, 2)), 0);
    ASSERT_EQ(terminate_page_ex(handle, 1, 0), 0);
    ASSERT_EQ(destroy_job(handle), 0);
    const std::vector<prndecode::Job> jobs = decode();
    ASSERT_EQ(jobs.size(), 1u);
    // 64 + 64 + 2 rows in three bands: the injected call added neither rows nor a band.
    EXPECT_EQ(jobs[0].pages[0].rows, 130u);
    EXPECT_EQ(jobs[0].pages[0].bands.size(), 3u);
}

}  // namespace
}  // namespace xrmod_test
