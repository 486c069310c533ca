// Decoding streams: a well-formed one into its records and pixels, copies
// as jobs, and every malformed one refused without a read outside the
// input (each input lies in a heap block of its exact size, so that the
// sanitizer catches an overrun).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <safeio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "prndecode.h"
#include "stream_bytes.h"

namespace prndecode_test {
namespace {

// The caller's vector may hold capacity beyond its size, and an overrun into that spare room would
// go unnoticed. A fresh copy holds just the stream's bytes. An empty input reaches decode with a
// size of zero, which decode must accept (the empty-stream test relies on it).
bool decode_exact(const std::vector<uint8_t>& bytes, std::vector<prndecode::Job>& jobs, prndecode::DecodeError& error)
{
    const std::vector<uint8_t> copy(bytes);
    return prndecode::decode(copy.data(), copy.size(), jobs, error);
}

// The same bytes as a stream file, decoded block by block.
class StreamFile {
public:
    // mkstemp fills in the XXXXXX of name in place, so path_ is taken from name after the call.
    // The EXPECT makes a short write fail the test, but the file is still kept for the destructor
    // to remove.
    explicit StreamFile(const std::vector<uint8_t>& bytes)
    {
        char name[] = "/tmp/prndecode_stream_XXXXXX";
        const int fd = mkstemp(name);
        path_ = name;
        if (fd >= 0) {
            EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
            close(fd);
        }
    }
    // The file lives exactly as long as this object, so jobs decoded from it keep offsets into a
    // file that is gone once the caller returns.
    ~StreamFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The result of decode_file is computed before file goes out of scope, so the stream is removed
// only after decoding has finished.
bool decode_from_file(const std::vector<uint8_t>& bytes, std::vector<prndecode::Job>& jobs,
                      prndecode::DecodeError& error)
{
    StreamFile file(bytes);
    return prndecode::decode_file(file.path(), jobs, error);
}

// The same bytes from a pipe, whose length nobody knows before its end;
// `keep` sees each block as it comes.
bool decode_from_pipe(const std::vector<uint8_t>& bytes, std::vector<prndecode::Job>& jobs,
                      prndecode::DecodeError& error, const prndecode::Keep& keep = nullptr)
{
    // mkfifo needs a name nobody holds, so the pipe is made inside a fresh private folder rather
    // than under a guessed name.
    char folder[] = "/tmp/prndecode_pipe_XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return false;
    const std::string fifo = std::string(folder) + "/stream";
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing blocks until a reader opens it, so the writer runs on its own
    // thread while this one opens the reading end. The loop resumes after partial writes and stops
    // at the first failed write.
    std::thread writer([&fifo, &bytes] {
        const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        for (size_t done = 0; fd >= 0 && done < bytes.size();) {
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        if (fd >= 0)
            close(fd);
    });
    // decoded is set inside the scope so that input's lifetime ends before writer.join().
    bool decoded = false;
    {
        // The writer ends once the reader has gone, whatever it had left.
        signal(SIGPIPE, SIG_IGN);
        safeio::Input_File input;
        std::string open_error;
        // Kind::stream opens the FIFO as a stream; the writer thread, blocked in its open, is
        // released by this.
        const bool opened = input.open(fifo, safeio::Kind::stream, open_error);
        EXPECT_TRUE(opened) << open_error;
        // A size of -1 shows the length is unknown, so decode_input must find the stream's end by
        // reading, not from a size.
        EXPECT_EQ(input.size(), -1);
        // keep may be null; the pipe tests without a callback still decode every block.
        decoded = opened && prndecode::decode_input(input, jobs, error, keep);
    }
    // The thread must be joined before the FIFO and its folder are removed. rmdir only succeeds
    // once the folder is empty.
    writer.join();
    std::remove(fifo.c_str());
    rmdir(folder);
    return decoded;
}

// small_job is one job with one page of 3 by 2 pixels. In the expected rgb, row 0 is red, red,
// blue and row 1 is three whites: 3 × 2 × 3 = 18 bytes.
TEST(Decoder, SmallJobGivesItsRecordsAndPixels)
{
    std::vector<prndecode::Job> jobs;
    prndecode::DecodeError error;
    ASSERT_TRUE(decode_exact(small_job().data, jobs, error)) << error.message;
    ASSERT_EQ(jobs.size(), 1u);
    const prndecode::Job& job = jobs[0];
    EXPECT_EQ(job.format, 1);
    ASSERT_NE(job.record(prndecode::kJobSettings), nullptr);
    EXPECT_EQ(job.record(prndecode::kJobSettings)->number(0x48), 5);
    EXPECT_EQ(job.record(prndecode::kJobSettings)->bytes(0x8C), "Z:\\drv\\X_RMOD01.DLL");
    EXPECT_EQ(job.record(prndecode::kJobSettings)->number(0x8C), std::nullopt);  // a text
    // A record the header does not hold yields nullptr, as the next line checks, so field() is
    // only reached on records present.
    EXPECT_EQ(job.record(prndecode::kModulePaths)->field(0x10)->kind, prndecode::FieldKind::Pointer);
    EXPECT_EQ(job.record(prndecode::kInkDensitySettings), nullptr);
    ASSERT_EQ(job.pages.size(), 1u);
    const prndecode::Page& page = job.pages[0];
    EXPECT_EQ(page.settings.number(0x28), 220);
    EXPECT_EQ(page.settings.field(0x3C)->kind, prndecode::FieldKind::Null);
    EXPECT_EQ(page.width, 3u);
    EXPECT_EQ(page.rows, 2u);
    const std::vector<uint8_t> rgb = {255, 0, 0, 255, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    EXPECT_EQ(page.rgb, rgb);
}

// From a file: the same jobs, records and bands, without the pixels; each
// page knows where its first band lies.
TEST(Decoder, FileGivesTheSameJobsWithoutPixels)
{
    // Three back-to-back copies check that every job's offsets are counted from the stream's
    // start, not from the job's.
    Bytes three;
    three.append(small_job()).append(small_job()).append(small_job());
    std::vector<prndecode::Job> jobs;
    prndecode::DecodeError error;
    ASSERT_TRUE(decode_from_file(three.data, jobs, error)) << error.message;
    ASSERT_EQ(jobs.size(), 3u);
    const size_t job_bytes = small_job().data.size();
    // A page's first band follows the job header block and the page header block. For job i it
    // lies at i * job_bytes + first_band, so job 2 adds two whole jobs.
    const size_t first_band = job_header().data.size() + page_header().data.size();
    for (size_t i = 0; i < 3; ++i) {
        const prndecode::Job& job = jobs[i];
        EXPECT_EQ(job.record(prndecode::kJobSettings)->bytes(0x8C), "Z:\\drv\\X_RMOD01.DLL");
        ASSERT_EQ(job.pages.size(), 1u);
        EXPECT_EQ(job.pages[0].settings.number(0x28), 220);
        EXPECT_EQ(job.pages[0].width, 3u);
        EXPECT_EQ(job.pages[0].rows, 2u);
        EXPECT_EQ(job.pages[0].bands.size(), 1u);
        // Decoding from a file records where bands lie but keeps no pixels; a picture is made
        // later by reading the file again.
        EXPECT_TRUE(job.pages[0].rgb.empty());
        EXPECT_EQ(job.pages[0].first_band, i * job_bytes + first_band);
    }
}

// From a pipe: the same jobs, and every block seen in order where it lies,
// so that the blocks put together again are the stream.
TEST(Decoder, PipeGivesTheSameJobsAndEveryBlock)
{
    Bytes two;
    two.append(small_job()).append(small_job());
    std::vector<prndecode::Job> jobs;
    prndecode::DecodeError error;
    std::vector<uint8_t> again;
    // tag is four bytes with no terminator, hence std::string(tag, 4). Each block is rebuilt with
    // its header through Bytes().block. offset must equal the bytes rebuilt so far, which proves
    // blocks arrive in order with no gap or overlap. Returning true lets decoding go on.
    const prndecode::Keep keep = [&again](const char(&tag)[4], const std::vector<uint8_t>& payload, uint64_t offset,
                                          prndecode::DecodeError&) {
        EXPECT_EQ(offset, again.size());
        Bytes block;
        block.data.assign(payload.begin(), payload.end());
        const std::vector<uint8_t> whole = Bytes().block(std::string(tag, 4).c_str(), block).data;
        again.insert(again.end(), whole.begin(), whole.end());
        return true;
    };
    ASSERT_TRUE(decode_from_pipe(two.data, jobs, error, keep)) << error.message;
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[1].pages[0].width, 3u);
    // The second job starts after the whole first job, so its band lies one small_job further on.
    EXPECT_EQ(jobs[1].pages[0].first_band,
              small_job().data.size() + job_header().data.size() + page_header().data.size());
    EXPECT_EQ(again, two.data);
}

// A block longer than any valid one is refused before its bytes are read,
// however long the (sparse) file.
TEST(Decoder, BlockLongerThanAnyIsRefusedUnread)
{
    Bytes head;
    // An 8-byte header whose length is one past the limit.
    head.raw({'X', 'J', 'O', 'B'}).u32(static_cast<uint32_t>(prndecode::kMaxBlockBytes + 1));
    StreamFile file(head.data);
    // truncate makes the file sparse and long enough to hold that block, so the refusal must come
    // from the limit rather than from the stream's end. Offset 0 is the block's start.
    ASSERT_EQ(truncate(file.path().c_str(), static_cast<off_t>(prndecode::kMaxBlockBytes + 64)), 0);
    std::vector<prndecode::Job> jobs;
    prndecode::DecodeError error;
    EXPECT_FALSE(prndecode::decode_file(file.path(), jobs, error));
    EXPECT_EQ(error.offset, 0u);
    EXPECT_EQ(error.message, "block longer than any block");
}

TEST(Decoder, MissingFileIsRefused)
{
    std::vector<prndecode::Job> jobs;
    prndecode::DecodeError error;
    EXPECT_FALSE(prndecode::decode_file("/nonexistent/stream.prn", jobs, error));
    // The message carries the system's wording for ENOENT, so it follows the platform's strerror
    // text.
    EXPECT_EQ(error.message, std::string("the file cannot be read: ") + std::strerror(ENOENT));
    EXPECT_EQ(error.offset, 0u);
}

// A stream file is read again for its pictures: one that cannot be (a pipe,
// a folder) is refused as it is opened.
TEST(Decoder, StreamFileIsARegularFile)
{
    std::vector<prndecode::Job> jobs;
    prndecode::DecodeError error;
    // A folder gets its own wording, not strerror's.
    EXPECT_FALSE(prndecode::decode_file("/tmp", jobs, error));
    EXPECT_EQ(error.message, "the file cannot be read: is a folder");
}

TEST(Decoder, EachJobIsACopyAndAnEmptyStreamHasNone)
{
    std::vector<prndecode::Job> jobs;
    prndecode::DecodeError error;
    Bytes three;
    three.append(small_job()).append(small_job()).append(small_job());
    ASSERT_TRUE(decode_exact(three.data, jobs, error)) << error.message;
    EXPECT_EQ(jobs.size(), 3u);
    // jobs still holds three jobs from the call before; decode must replace them, not append, for
    // the empty stream to leave none.
    ASSERT_TRUE(decode_exact({}, jobs, error));
    EXPECT_TRUE(jobs.empty());
}

// A page with no band (a job cancelled before its first row) is well formed.
TEST(Decoder, PageWithoutBands)
{
    std::vector<prndecode::Job> jobs;
    prndecode::DecodeError error;
    Bytes stream;
    // The first argument of page_trailer marks the page as cancelled, with zero rows and zero
    // bands. job_trailer(1) counts the one page.
    stream.append(job_header()).append(page_header()).append(page_trailer(1, 0, 0));
    stream.append(job_trailer(1));
    ASSERT_TRUE(decode_exact(stream.data, jobs, error)) << error.message;
    EXPECT_EQ(jobs[0].pages[0].rows, 0u);
    EXPECT_EQ(jobs[0].pages[0].cancelled, 1);
}

// stream is a function, so each test builds its own fresh bytes.
struct MalformedCase {
    const char* name;
    const char* says;  // what the refusal names as the fault
    Bytes (*stream)();
};

// gtest prints a failing parameter through this, showing the case's name instead of its raw bytes.
void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

// The payload is a u16 format followed by sections. Each section is a record number and a field
// count, so u8(1).u8(0).u8(5).u8(0) is Job_Settings and Module_Paths with no fields.
Bytes header_with(const Bytes& sections, uint16_t format = 1)
{
    Bytes payload;
    payload.u16(format).append(sections);
    return Bytes().block("XJOB", payload);
}

// One page holding one band of two rows, 3 pixels wide, starting at row 0, with trailers that
// match it.
Bytes rest_of_job()
{
    return Bytes()
        .append(page_header())
        .append(band(0, 2, 3, two_rows()))
        .append(page_trailer(0, 2, 1))
        .append(job_trailer(1));
}

// The small job's page with other bands and a trailer counting them.
Bytes with_band(const Bytes& bands, uint32_t rows, uint32_t count)
{
    return Bytes()
        .append(job_header())
        .append(page_header())
        .append(bands)
        .append(page_trailer(0, rows, count))
        .append(job_trailer(1));
}

Bytes one_row(std::initializer_list<uint8_t> bytes)
{
    Bytes b;
    b.raw(bytes);
    return b;
}

static const MalformedCase kMalformed[] = {
    {"UnknownBlock", "unknown or misplaced block",
     [] { return Bytes().append(job_header()).block("XXXX", Bytes()).append(rest_of_job()); }},
    {"BlockLongerThanStream", "block longer than the stream",
     [] {
         Bytes b = small_job();
         // size - 8 falls in the length of the job trailer, the stream's last block, so that block
         // claims more bytes than remain.
         b.data[b.data.size() - 8] += 1;
         return b;
     }},
    {"BlockLengthOffByOne", "record section cut short",
     [] {
         Bytes b = small_job();
         // Byte 4 is the first byte of the job header's length. The expected message shows the
         // header then reaches one byte into the next block, which the section parse finds cut
         // short.
         b.data[4] += 1;
         return b;
     }},
    {"HeaderCutShort", "block header cut short",
     [] {
         // The tag is whole, but only one of the length's four bytes follows.
         return Bytes().raw({'X', 'J', 'O', 'B', 0});
     }},
    {"BandBeforePage", "unknown or misplaced block",
     [] { return Bytes().append(job_header()).append(band(0, 2, 3, two_rows())); }},
    {"PageOutsideJob", "unknown or misplaced block", [] { return page_header(); }},
    {"StreamEndsInsideJob", "stream ends inside a job",
     [] { return Bytes().append(job_header()).append(page_header()); }},
    {"FormatVersion2", "unknown format version",
     [] { return header_with(Bytes().u8(1).u8(0).u8(5).u8(0), 2).append(rest_of_job()); }},
    {"HeaderNotStartingWithJobSettings", "job header does not start with Job_Settings",
     [] { return header_with(Bytes().u8(5).u8(0).u8(1).u8(0)).append(rest_of_job()); }},
    {"HeaderWithoutModulePaths", "job header does not end with Module_Paths",
     [] { return header_with(Bytes().u8(1).u8(0)).append(rest_of_job()); }},
    {"RecordTwice", "record out of place",
     [] { return header_with(Bytes().u8(1).u8(0).u8(1).u8(0).u8(5).u8(0)).append(rest_of_job()); }},
    {"UnknownRecord", "unknown record",
     [] { return header_with(Bytes().u8(1).u8(0).u8(9).u8(0).u8(5).u8(0)).append(rest_of_job()); }},
    {"PageSettingsInJobHeader", "record out of place",
     [] { return header_with(Bytes().u8(1).u8(0).u8(6).u8(0).u8(5).u8(0)).append(rest_of_job()); }},
    {"FieldsOutOfOrder", "field offsets out of order",
     [] { return header_with(Bytes().u8(1).u8(2).number(0x08, 1).number(0x04, 1).u8(5).u8(0)).append(rest_of_job()); }},
    {"UnknownFieldKind", "unknown field kind",
     [] { return header_with(Bytes().u8(1).u8(1).u8(0x04).u8(4).u8(5).u8(0)).append(rest_of_job()); }},
    {"MoreFieldsThanTheSectionHolds", "field cut short",
     [] { return header_with(Bytes().u8(1).u8(2).number(0x04, 1)); }},
    {"TextLongerThanItsBlock", "field cut short",
     [] { return header_with(Bytes().u8(1).u8(1).u8(0x8C).u8(1).u16(40).raw({'a'})); }},
    {"TwoPageSettings", "page header is not one Page_Settings",
     [] {
         // Page_Settings twice in one page header.
         Bytes payload;
         payload.u8(6).u8(0).u8(6).u8(0);
         return Bytes()
             .append(job_header())
             .block("XPAG", payload)
             .append(band(0, 2, 3, two_rows()))
             .append(page_trailer(0, 2, 1))
             .append(job_trailer(1));
     }},
    {"BandNotAtRowZero", "band does not follow the rows before it",
     [] { return with_band(band(1, 2, 3, two_rows()), 2, 1); }},
    {"BandOfNoRows", "band row count", [] { return with_band(band(0, 0, 3, Bytes()), 0, 1); }},
    {"BandOf65Rows", "band row count",
     [] {
         // 0x80 codes a run of two pixels, filling each row of width 2. Each row is four bytes,
         // and 65 rows are one more than a band may hold.
         Bytes rows;
         for (int i = 0; i < 65; ++i)
             rows.raw({0x80, 1, 2, 3});
         return with_band(band(0, 65, 2, rows), 65, 1);
     }},
    {"WidthZero", "band width", [] { return with_band(band(0, 1, 0, Bytes()), 1, 1); }},
    {"WidthOverTheLimit", "band width", [] { return with_band(band(0, 1, prndecode::kMaxWidth + 1, Bytes()), 1, 1); }},
    {"WidthChanges", "band width",
     [] {
         return with_band(Bytes().append(band(0, 2, 3, two_rows())).append(band(2, 1, 2, one_row({0x80, 1, 2, 3}))), 3,
                          2);
     }},
    {"RunPastTheRowEnd", "row does not fit",
     [] {
         // 0x82 is a run of four pixels (0x80 is two, and 131 codes five in the tall job), one
         // more than the width of 3.
         return with_band(band(0, 1, 3, one_row({0x82, 1, 2, 3})), 1, 1);
     }},
    {"LiteralPastTheRowEnd", "row does not fit",
     [] {
         // 0x01 is a literal of two pixels, six bytes, in a row one pixel wide.
         return with_band(band(0, 1, 1, one_row({0x01, 1, 2, 3, 4, 5, 6})), 1, 1);
     }},
    {"RowCutShort", "row does not fit",
     [] {
         // 0x02 is a literal of three pixels needing nine bytes, but the band ends after six.
         return with_band(band(0, 1, 3, one_row({0x02, 1, 2, 3, 4, 5, 6})), 1, 1);
     }},
    {"BytesAfterTheLastRow", "bytes after the last row of a band",
     [] {
         // The run fills the width of 2, and the trailing 0 starts a row the band does not have.
         return with_band(band(0, 1, 2, one_row({0x80, 1, 2, 3, 0})), 1, 1);
     }},
    {"PageTrailerRowsDisagree", "page trailer does not match the bands",
     [] { return with_band(band(0, 2, 3, two_rows()), 3, 1); }},
    {"PageTrailerBandsDisagree", "page trailer does not match the bands",
     [] { return with_band(band(0, 2, 3, two_rows()), 2, 2); }},
    {"JobTrailerPagesDisagree", "job trailer does not match the pages",
     [] {
         // The trailer counts two pages where one was given.
         return Bytes().append(job_header()).append(page_header()).append(page_trailer(0, 0, 0)).append(job_trailer(2));
     }},
    {"JobTrailerTooLong", "job trailer size",
     [] { return Bytes().append(job_header()).block("XEOJ", Bytes().u32(0).u8(0)); }},
    // Not printer data at all, however long its first bytes would make a
    // block: said so, whatever follows.
    {"Text", "is not printer data",
     [] {
         // The first four bytes are no known tag, so the stream is called foreign rather than
         // being refused for the length its next bytes would make.
         return Bytes().raw({'S', 'h', 'o', 'p', 'p', 'i', 'n', 'g', ' ', 'l', 'i', 's', 't', '\n'});
     }},
    {"TwoLetters", "is not printer data",
     [] {
         // Shorter than a block header, yet not a prefix of a known tag, unlike the XJO case
         // below, which is reported as cut short.
         return Bytes().raw({'h', 'i'});
     }},
    {"PngPicture", "is not printer data",
     [] {
         // The signature followed by a length of 13; not a known tag either.
         return Bytes().raw({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13});
     }},
    // The start of a job header, cut short, is a stream cut short.
    {"JobHeaderCutShort", "block header cut short",
     [] {
         return Bytes().raw({'X', 'J', 'O'});
     }},
};

class MalformedTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedTest, IsRefused)
{
    std::vector<prndecode::Job> jobs;
    prndecode::DecodeError error;
    EXPECT_FALSE(decode_exact(GetParam().stream().data, jobs, error));
    EXPECT_EQ(error.message, GetParam().says);
    // A refused stream yields no jobs, not the ones decoded before the fault.
    EXPECT_TRUE(jobs.empty());
}

// A file is refused for the same faults, at the same place.
TEST_P(MalformedTest, IsRefusedFromAFile)
{
    const std::vector<uint8_t> bytes = GetParam().stream().data;
    std::vector<prndecode::Job> jobs;
    prndecode::DecodeError in_memory, from_file;
    EXPECT_FALSE(decode_exact(bytes, jobs, in_memory));
    EXPECT_FALSE(decode_from_file(bytes, jobs, from_file));
    // The file decoder must report the same fault, at the same offset, as the in-memory one.
    EXPECT_EQ(from_file.message, in_memory.message);
    EXPECT_EQ(from_file.offset, in_memory.offset);
    EXPECT_TRUE(jobs.empty());
}

// And from a pipe, read to its end without knowing its length before.
TEST_P(MalformedTest, IsRefusedFromAPipe)
{
    const std::vector<uint8_t> bytes = GetParam().stream().data;
    std::vector<prndecode::Job> jobs;
    prndecode::DecodeError in_memory, from_pipe;
    EXPECT_FALSE(decode_exact(bytes, jobs, in_memory));
    EXPECT_FALSE(decode_from_pipe(bytes, jobs, from_pipe));
    EXPECT_EQ(from_pipe.message, in_memory.message);
    EXPECT_EQ(from_pipe.offset, in_memory.offset);
    EXPECT_TRUE(jobs.empty());
}

// Case names become the test names, so each must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(Streams, MalformedTest, ::testing::ValuesIn(kMalformed),
                         [](const ::testing::TestParamInfo<MalformedCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Decoder, EveryCutShortStreamIsRefused)
{
    const std::vector<uint8_t> whole = small_job().data;
    // Sizes from 1 up to one less than the whole; size 0 is the empty stream, which is valid.
    for (size_t size = 1; size < whole.size(); ++size) {
        std::vector<prndecode::Job> jobs;
        prndecode::DecodeError error;
        EXPECT_FALSE(decode_exact(std::vector<uint8_t>(whole.begin(), whole.begin() + size), jobs, error))
            << "cut at " << size;
        // The fault must be reported within the bytes that exist.
        EXPECT_LE(error.offset, size);
        EXPECT_FALSE(decode_from_file(std::vector<uint8_t>(whole.begin(), whole.begin() + size), jobs, error))
            << "cut at " << size << ", from a file";
        EXPECT_LE(error.offset, size);
    }
}

// Any byte changed to any of a few values: decoded or refused, never read
// outside (the sanitizer watches).
TEST(Decoder, ChangedBytesNeverReadOutside)
{
    const std::vector<uint8_t> whole = small_job().data;
    for (size_t i = 0; i < whole.size(); ++i)
        for (uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
            std::vector<uint8_t> changed(whole);
            changed[i] = value;
            std::vector<prndecode::Job> jobs;
            prndecode::DecodeError error;
            if (!decode_exact(changed, jobs, error)) {
                EXPECT_LE(error.offset, changed.size());
            }
        }
}

}  // namespace
}  // namespace prndecode_test
