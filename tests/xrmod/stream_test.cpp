// A job through X_RMOD01.DLL comes back as a stream that decodes to the
// same pixels and carries every field of the records it was given.
#include <set>

#include "module_fixture.h"

namespace xrmod_test {
namespace {

using prndecode::FieldKind;

TEST_F(XrmodTest, PageOf130RowsComesBackPixelForPixelInBandsOf64_64_2)
{
    // A stride of 152 bytes holds 38 pixels for 37 wide, so each row ends in one 0xEE pixel. A
    // module that reads past the width would put it into the output, and `wrong` would count it.
    TestPage page(37, 130, 38 * 4);  // a spare pixel per row, as the device leaves
    run_job(page);

    const std::vector<prndecode::Job> jobs = decode();
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_EQ(jobs[0].pages.size(), 1u);
    const prndecode::Page& out = jobs[0].pages[0];
    EXPECT_EQ(out.width, 37u);
    EXPECT_EQ(out.rows, 130u);
    ASSERT_EQ(out.bands.size(), 3u);
    EXPECT_EQ(out.bands[0].top, 0u);
    EXPECT_EQ(out.bands[0].rows, 64u);
    EXPECT_EQ(out.bands[1].top, 64u);
    EXPECT_EQ(out.bands[1].rows, 64u);
    EXPECT_EQ(out.bands[2].top, 128u);
    EXPECT_EQ(out.bands[2].rows, 2u);
    EXPECT_EQ(out.cancelled, 0);
    // 37 * 130 * 3 = 14430: three bytes per pixel, with no padding and no fourth byte.
    ASSERT_EQ(out.rgb.size(), 37u * 130u * 3u);
    int wrong = 0;
    for (uint32_t y = 0; y < 130; ++y)
        for (uint32_t x = 0; x < 37; ++x) {
            uint8_t rgb[3];
            expected_pixel(x, y, rgb);
            const uint8_t* got = &out.rgb[(y * 37 + x) * 3];
            if (got[0] != rgb[0] || got[1] != rgb[1] || got[2] != rgb[2])
                ++wrong;
        }
    EXPECT_EQ(wrong, 0);

    // The stream arrived in pieces of several sizes, all during the calls.
    EXPECT_GE(std::set<int>(capture.pieces.begin(), capture.pieces.end()).size(), 3u);
}

TEST_F(XrmodTest, EveryRecordFieldReachesTheJobAndPageHeaders)
{
    TestPage page(3, 2, 12);
    run_job(page);
    const std::vector<prndecode::Job> jobs = decode();
    ASSERT_EQ(jobs.size(), 1u);
    const prndecode::Job& job = jobs[0];
    ASSERT_EQ(job.records.size(), 5u);

    const prndecode::Record* settings = job.record(prndecode::kJobSettings);
    ASSERT_NE(settings, nullptr);
    // The 32 numbers of the table, the pointers at 0x68, 0x74 and 0x78, and the path at 0x8C make
    // 36.
    EXPECT_EQ(settings->fields.size(), 36u);
    for (const NumberField& f : records.job_numbers)
        EXPECT_EQ(settings->number(f.wire), f.value) << "Job_Settings " << std::hex << int{f.wire};
    for (uint8_t wire : {0x68, 0x74, 0x78})
        EXPECT_EQ(settings->field(wire)->kind, FieldKind::Pointer) << std::hex << int{wire};
    EXPECT_EQ(settings->bytes(0x8C), records.module_path);

    const prndecode::Record* borderless = job.record(prndecode::kBorderlessSettings);
    ASSERT_NE(borderless, nullptr);
    EXPECT_EQ(borderless->number(0x00), 0x00020001);
    EXPECT_EQ(borderless->number(0x04), 0);
    EXPECT_EQ(borderless->number(0x08), 0);

    const prndecode::Record* ink = job.record(prndecode::kInkDensitySettings);
    ASSERT_NE(ink, nullptr);
    // The 30 fields JobRecords builds for this record.
    EXPECT_EQ(ink->fields.size(), 30u);
    for (const NumberField& f : records.ink_numbers)
        EXPECT_EQ(ink->number(f.wire), f.value) << "Ink_Density_Settings " << std::hex << int{f.wire};

    const prndecode::Record* info = job.record(prndecode::kJobInfo);
    ASSERT_NE(info, nullptr);
    // 8 numbers plus six text pointers and six lengths.
    EXPECT_EQ(info->fields.size(), 20u);
    for (const NumberField& f : records.info_numbers)
        EXPECT_EQ(info->number(f.wire), f.value) << "Job_Info " << std::hex << int{f.wire};
    EXPECT_EQ(info->bytes(0x0C), "plot user");
    EXPECT_EQ(info->number(0x10), 9);
    EXPECT_EQ(info->bytes(0x14), "Gr\xC3\xBCndriss A1");
    // 13 bytes, because the ü takes two bytes in UTF-8.
    EXPECT_EQ(info->number(0x18), 13);
    EXPECT_EQ(info->bytes(0x1C), "VELKO-WS");
    EXPECT_EQ(info->number(0x20), 8);
    // The text link() leaves null, with length 0 at 0x28.
    EXPECT_EQ(info->field(0x24)->kind, FieldKind::Null);
    EXPECT_EQ(info->number(0x28), 0);
    EXPECT_EQ(info->bytes(0x2C), "VELKO HDI 1.00");
    EXPECT_EQ(info->number(0x30), 14);
    EXPECT_EQ(info->bytes(0x34), "WinNT.6.1");
    EXPECT_EQ(info->number(0x38), 9);

    const prndecode::Record* paths = job.record(prndecode::kModulePaths);
    ASSERT_NE(paths, nullptr);
    EXPECT_EQ(paths->bytes(0x00), "Z:\\opt\\host\\drv\\X_RMOD02.DLL");
    EXPECT_EQ(paths->bytes(0x04), "Z:\\opt\\host\\drv\\X_RMOD03.DLL");
    EXPECT_EQ(paths->bytes(0x08), "Z:\\opt\\host\\drv\\");
    EXPECT_EQ(paths->number(0x0C), 1);
    // The write callback comes through only as a pointer field.
    EXPECT_EQ(paths->field(0x10)->kind, FieldKind::Pointer);
    EXPECT_EQ(paths->number(0x14), 0);

    ASSERT_EQ(job.pages.size(), 1u);
    const prndecode::Record& page_settings = job.pages[0].settings;
    // 17 numbers plus the pointer at 0x3C.
    EXPECT_EQ(page_settings.fields.size(), 18u);
    for (const NumberField& f : records.page_numbers)
        EXPECT_EQ(page_settings.number(f.wire), f.value) << "Page_Settings " << std::hex << int{f.wire};
    // All 256 bytes of hc_block are carried whole.
    EXPECT_EQ(page_settings.bytes(0x3C), std::string(records.hc_block.begin(), records.hc_block.end()));
}

TEST_F(XrmodTest, MissingBorderlessRecordAndInformationBlockAreMarkedNull)
{
    records.with_borderless = false;
    records.with_hc = false;
    // The constructor already stored the pointers, so the flags take effect only when link() is
    // called again.
    records.link();
    TestPage page(2, 1, 8);
    run_job(page);
    const std::vector<prndecode::Job> jobs = decode();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].record(prndecode::kJobSettings)->field(0x68)->kind, FieldKind::Null);
    EXPECT_EQ(jobs[0].record(prndecode::kBorderlessSettings), nullptr);
    EXPECT_EQ(jobs[0].pages[0].settings.field(0x3C)->kind, FieldKind::Null);
}

// ResetJob and DestroyJob end an open page as cancelled, TerminatePage as
// finished; the job takes further pages after each.
TEST_F(XrmodTest, PagesEndByEachOfTheFourWays)
{
    TestPage page(4, 3, 16);
    int handle = 0;
    ASSERT_EQ(init_job(&handle), 0);
    ASSERT_EQ(init_page(handle), 0);
    ASSERT_EQ(band_out(handle, band_of(page, 0, 3)), 0);
    ASSERT_EQ(reset_job(handle), 0);
    // The first ResetJob already ended the page.
    EXPECT_EQ(reset_job(handle), 0);  // no page open: nothing to do
    ASSERT_EQ(init_page(handle), 0);
    ASSERT_EQ(band_out(handle, band_of(page, 0, 2)), 0);
    ASSERT_EQ(terminate_page(handle), 0);
    ASSERT_EQ(init_page(handle), 0);
    // Cancelled flag 1 on a page with no bands: the third page has 0 rows and is cancelled.
    ASSERT_EQ(terminate_page_ex(handle, 1, 1), 0);
    ASSERT_EQ(init_page(handle), 0);
    ASSERT_EQ(band_out(handle, band_of(page, 0, 1)), 0);
    // DestroyJob ends the fourth page, which is still open, as cancelled.
    ASSERT_EQ(destroy_job(handle), 0);

    const std::vector<prndecode::Job> jobs = decode();
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_EQ(jobs[0].pages.size(), 4u);
    EXPECT_EQ(jobs[0].pages[0].rows, 3u);
    EXPECT_EQ(jobs[0].pages[0].cancelled, 1);
    EXPECT_EQ(jobs[0].pages[1].rows, 2u);
    EXPECT_EQ(jobs[0].pages[1].cancelled, 0);
    EXPECT_EQ(jobs[0].pages[2].rows, 0u);
    EXPECT_EQ(jobs[0].pages[2].cancelled, 1);
    EXPECT_EQ(jobs[0].pages[3].rows, 1u);
    EXPECT_EQ(jobs[0].pages[3].cancelled, 1);
}

// Jobs one after another, as copies replayed: each decodes as a copy of
// its own; the handle of a destroyed job is refused.
TEST_F(XrmodTest, SuccessiveJobsAreSeparateCopies)
{
    TestPage page(5, 70, 20);
    run_job(page);
    // The same records and page a second time, as a second job in the same capture.
    run_job(page);
    const std::vector<prndecode::Job> jobs = decode();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].pages[0].rgb, jobs[1].pages[0].rgb);
    EXPECT_EQ(init_page(1), -5);
}

TEST_F(XrmodTest, RefusedWriteFailsTheCallWithSpoolerError)
{
    // The callback refuses the first piece it is given.
    capture.answer = 0;
    int handle = 0;
    EXPECT_EQ(init_job(&handle), -15);
    // A refused InitJob leaves the handle at 0. One recorded piece shows the module wrote nothing
    // after the refusal.
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(capture.pieces.size(), 1u);  // nothing more after the refusal
}

}  // namespace
}  // namespace xrmod_test
