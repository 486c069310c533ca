// PNG pictures of decoded pages, read back through libpng.
#include <gtest/gtest.h>
#include <png.h>
#include <safeio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "prndecode.h"
#include "stream_bytes.h"
#include "stream_writer.h"

namespace {

using prndecode_test::Bytes;

// The colour type and bit depth from a PNG's header.
bool png_header(const std::string& path, int& colour_type, int& depth)
{
    uint8_t head[26];
    std::FILE* f = std::fopen(path.c_str(), "rb");
    const bool read = f && std::fread(head, 1, sizeof head, f) == sizeof head;
    if (f)
        std::fclose(f);
    if (!read || std::memcmp(head + 12, "IHDR", 4) != 0)
        return false;
    depth = head[24];
    colour_type = head[25];
    return true;
}

bool read_png(const std::string& path, uint32_t& width, uint32_t& height, std::vector<uint8_t>& pixels)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    width = image.width;
    height = image.height;
    image.format = PNG_FORMAT_RGB;
    pixels.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
}

class PngTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/prndecode_png_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        path_ = folder_ + "/page.png";
    }
    void TearDown() override
    {
        std::remove(path_.c_str());
        std::remove(stream_.c_str());
        rmdir(folder_.c_str());
    }
    std::string stream_file(const Bytes& bytes)
    {
        stream_ = folder_ + "/stream.prn";
        std::FILE* f = std::fopen(stream_.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            std::fwrite(bytes.data.data(), 1, bytes.data.size(), f);
            std::fclose(f);
        }
        return stream_;
    }
    std::string stream_;
    std::string folder_, path_;
};

TEST_F(PngTest, PageReadsBackPixelForPixel)
{
    prndecode::Page page;
    page.width = 3;
    page.rows = 2;
    page.rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 128, 128, 128, 255, 255, 255};
    std::string error;
    ASSERT_TRUE(prndecode::write_png(page, path_, error)) << error;

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path_.c_str())) << image.message;
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 2u);
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
    EXPECT_EQ(pixels, page.rgb);
}

TEST_F(PngTest, PageWithoutRowsOrAnUnwritablePathFails)
{
    prndecode::Page empty;
    std::string error;
    EXPECT_FALSE(prndecode::write_png(empty, path_, error));
    EXPECT_EQ(error, "the page has no rows");

    prndecode::Page page;
    page.width = 1;
    page.rows = 1;
    page.rgb = {1, 2, 3};
    error.clear();
    const std::string nowhere = folder_ + "/no/such/folder/page.png";
    EXPECT_FALSE(prndecode::write_png(page, nowhere, error));
    EXPECT_EQ(error, nowhere + ": cannot be written: " + std::strerror(ENOENT));
}

// A page of 130 rows in three bands (64, 64, 2) whose row y is five
// pixels of (y, 2y mod 256, 255 - y), one run each; the second copy's page
// is the picture asked for.
Bytes tall_job()
{
    Bytes job;
    job.append(prndecode_test::job_header()).append(prndecode_test::page_header());
    for (uint32_t top : {0u, 64u, 128u}) {
        const uint32_t rows = top == 128 ? 2 : 64;
        Bytes coded;
        for (uint32_t y = top; y < top + rows; ++y)
            coded.raw({131, uint8_t(y), uint8_t(2 * y), uint8_t(255 - y)});  // a run of 5
        job.append(prndecode_test::band(top, rows, 5, coded));
    }
    return job.append(prndecode_test::page_trailer(0, 130, 3)).append(prndecode_test::job_trailer(1));
}

TEST_F(PngTest, PageFromAStreamFileRowByRow)
{
    Bytes stream;
    stream.append(prndecode_test::small_job()).append(tall_job());
    const std::string prn = stream_file(stream);
    std::vector<prndecode::Job> jobs;
    prndecode::DecodeError decode_error;
    ASSERT_TRUE(prndecode::decode_file(prn, jobs, decode_error)) << decode_error.message;
    ASSERT_EQ(jobs.size(), 2u);
    std::string error;
    ASSERT_TRUE(prndecode::write_png(prn, jobs[1].pages[0], path_, error)) << error;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(read_png(path_, width, height, pixels));
    ASSERT_EQ(width, 5u);
    ASSERT_EQ(height, 130u);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = &pixels[(y * width + x) * 3];
            ASSERT_EQ(p[0], uint8_t(y)) << "row " << y;
            ASSERT_EQ(p[1], uint8_t(2 * y)) << "row " << y;
            ASSERT_EQ(p[2], uint8_t(255 - y)) << "row " << y;
        }
}

// The stream file changed after it was decoded: no picture passes for one.
TEST_F(PngTest, StreamChangedSinceItWasDecoded)
{
    const std::string prn = stream_file(tall_job());
    std::vector<prndecode::Job> jobs;
    prndecode::DecodeError decode_error;
    ASSERT_TRUE(prndecode::decode_file(prn, jobs, decode_error)) << decode_error.message;
    stream_file(prndecode_test::small_job());
    std::string error;
    EXPECT_FALSE(prndecode::write_png(prn, jobs[0].pages[0], path_, error));
    // The first band is now the small job's, three pixels wide, not five.
    EXPECT_EQ(error, prn + ": the stream changed while it was read");
    EXPECT_NE(access(path_.c_str(), F_OK), 0);
}

// Two bands of the same size swapped since the stream was decoded: every
// block still fits, but the rows would land out of place.
TEST_F(PngTest, BandsSwappedSinceTheStreamWasDecoded)
{
    const Bytes job = tall_job();
    const std::string prn = stream_file(job);
    std::vector<prndecode::Job> jobs;
    prndecode::DecodeError decode_error;
    ASSERT_TRUE(prndecode::decode_file(prn, jobs, decode_error)) << decode_error.message;
    // The first two bands are 12 + 64 * 4 bytes each, after their headers.
    const size_t band_bytes = 8 + 12 + 64 * 4;
    const size_t first = jobs[0].pages[0].first_band;
    Bytes swapped = job;
    std::swap_ranges(swapped.data.begin() + first, swapped.data.begin() + first + band_bytes,
                     swapped.data.begin() + first + band_bytes);
    ASSERT_NE(swapped.data, job.data);
    stream_file(swapped);
    std::string error;
    EXPECT_FALSE(prndecode::write_png(prn, jobs[0].pages[0], path_, error));
    EXPECT_EQ(error, prn + ": the stream changed while it was read");
    EXPECT_NE(access(path_.c_str(), F_OK), 0);
}

// A device is written in place: a full one fails the picture and is never
// removed.
TEST_F(PngTest, FullDiskFailsThePicture)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    prndecode::Page page;
    page.width = 1;
    page.rows = 1;
    page.rgb = {1, 2, 3};
    std::string error;
    EXPECT_FALSE(prndecode::write_png(page, "/dev/full", error));
    EXPECT_EQ(error, std::string("/dev/full: cannot be written: ") + std::strerror(ENOSPC));
    struct stat info;
    ASSERT_EQ(stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// An older picture stays byte for byte, and nothing is left beside it,
// whatever fails: a write (a full disk), the flush, or the rename into
// place; a picture that comes out whole takes its place.
struct ReplaceCase {
    const char* name;
    void (*fault)();
    const char* says;  // after the picture's name
};

void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }

class PngReplaceTest : public PngTest, public ::testing::WithParamInterface<ReplaceCase> {
protected:
    void TearDown() override
    {
        safeio::testing::clear();
        PngTest::TearDown();
    }
    std::string text(const std::string& path) const
    {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::string bytes;
        char buffer[4096];
        for (size_t n; f && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            bytes.append(buffer, n);
        if (f)
            std::fclose(f);
        return bytes;
    }
    std::vector<std::string> folder_names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_P(PngReplaceTest, OldPictureStaysUntilTheNewOneIsWhole)
{
    std::FILE* old = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(old, nullptr);
    std::fputs("the older picture", old);
    std::fclose(old);
    const std::string prn = stream_file(tall_job());
    std::vector<prndecode::Job> jobs;
    prndecode::DecodeError decode_error;
    ASSERT_TRUE(prndecode::decode_file(prn, jobs, decode_error)) << decode_error.message;

    GetParam().fault();
    std::string error;
    EXPECT_FALSE(prndecode::write_png(prn, jobs[0].pages[0], path_, error));
    EXPECT_EQ(error.rfind(path_ + ": " + GetParam().says, 0), 0u) << error;
    EXPECT_EQ(text(path_), "the older picture");
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"page.png", "stream.prn"}));

    safeio::testing::clear();
    ASSERT_TRUE(prndecode::write_png(prn, jobs[0].pages[0], path_, error)) << error;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(read_png(path_, width, height, pixels));
    EXPECT_EQ(height, 130u);
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"page.png", "stream.prn"}));
}

static const ReplaceCase kReplaceFaults[] = {
    {"FullDiskAtOnce", [] { safeio::testing::set_write_limit(0); }, "cannot be written"},
    {"FullDiskHalfway", [] { safeio::testing::set_write_limit(40); }, "cannot be written"},
    {"WriteFails", [] { safeio::testing::fail_writes(1); }, "cannot be written"},
    {"FlushFails", [] { safeio::testing::fail_flushes(1); }, "cannot be flushed"},
    {"RenameFails", [] { safeio::testing::fail_renames(1); }, "cannot be put in place"},
};

INSTANTIATE_TEST_SUITE_P(Faults, PngReplaceTest, ::testing::ValuesIn(kReplaceFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// The stream file itself, however the picture names it, is never written:
// refused before anything is opened, the stream whole.
TEST_F(PngTest, PictureNeverReplacesItsStream)
{
    const std::string prn = stream_file(tall_job());
    std::vector<prndecode::Job> jobs;
    prndecode::DecodeError decode_error;
    ASSERT_TRUE(prndecode::decode_file(prn, jobs, decode_error)) << decode_error.message;
    const std::string link = folder_ + "/link.png";
    ASSERT_EQ(symlink(prn.c_str(), link.c_str()), 0);
    const std::string hard = folder_ + "/hard.png";
    ASSERT_EQ(::link(prn.c_str(), hard.c_str()), 0);
    struct stat before;
    ASSERT_EQ(stat(prn.c_str(), &before), 0);
    for (const std::string& picture : {prn, folder_ + "/./stream.prn", link, hard}) {
        std::string error;
        EXPECT_FALSE(prndecode::write_png(prn, jobs[0].pages[0], picture, error)) << picture;
        EXPECT_EQ(error, picture + ": is the stream file " + prn + ", which the picture would replace");
        struct stat after;
        ASSERT_EQ(stat(prn.c_str(), &after), 0);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
    std::remove(link.c_str());
    std::remove(hard.c_str());
}

// Pages of every kind a plot makes: black and white (monochrome), a few
// colours (the palette systems: each size a palette index takes), and more
// than 256 (true colour). Rows alternate between one flat colour, short
// runs that start and end anywhere within a byte of indices, and pixels
// that all differ, over 70 rows in two bands and a width that is no
// multiple of 8.
struct ColourCase {
    const char* name;
    uint32_t colours;
    int colour_type;  // of the PNG: 3 indexed, 2 RGB
    int depth;
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

const ColourCase kColourCases[] = {
    {"BlackAndWhite", 2, 3, 1}, {"ThreeColours", 3, 3, 2},       {"FourColours", 4, 3, 2},
    {"FiveColours", 5, 3, 4},   {"SixteenColours", 16, 3, 4},    {"SeventeenColours", 17, 3, 8},
    {"FullPalette", 256, 3, 8}, {"OneColourTooMany", 257, 2, 8}, {"TrueColour", 5000, 2, 8},
};

class PngColoursTest : public PngTest, public ::testing::WithParamInterface<ColourCase> {
protected:
    static constexpr uint32_t kWidth = 37, kRows = 70;

    // Colour k of the page; two colours are black and white.
    static uint32_t colour(uint32_t colours, uint32_t k)
    {
        if (colours == 2)
            return k ? 0xFFFFFF : 0;
        return (k & 0xFF) << 16 | (k >> 8 & 0xFF) << 8 | (k * 0x95 & 0xFF);
    }
    static uint32_t index(uint32_t colours, uint32_t x, uint32_t y)
    {
        switch (y % 3) {
        case 0:
            return y / 3 % colours;
        case 1:
            return (x + y) / (1 + y % 5) % colours;
        default:
            return (y / 3 * kWidth + x) * 7 % colours;  // 23 rows that reach every colour
        }
    }
    // The page's pixels, row by row, as red, green, blue.
    static std::vector<uint8_t> pixels(uint32_t colours)
    {
        std::vector<uint8_t> rgb;
        for (uint32_t y = 0; y < kRows; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                const uint32_t c = colour(colours, index(colours, x, y));
                rgb.insert(rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
            }
        return rgb;
    }
    // The stream of the page as the module codes it.
    static Bytes job(const std::vector<uint8_t>& rgb)
    {
        Bytes stream;
        stream.append(prndecode_test::job_header()).append(prndecode_test::page_header());
        for (uint32_t top = 0; top < kRows; top += 64) {
            const uint32_t rows = std::min(kRows - top, 64u);
            std::vector<uint8_t> code;
            for (uint32_t y = top; y < top + rows; ++y) {
                std::vector<uint8_t> row;
                for (uint32_t x = 0; x < kWidth; ++x) {
                    const uint8_t* p = &rgb[3 * (y * kWidth + x)];
                    row.insert(row.end(), {p[0], p[1], p[2], 0});
                }
                xrmod::encode_row(row.data(), kWidth, code);
            }
            Bytes coded;
            coded.data = code;
            stream.append(prndecode_test::band(top, rows, kWidth, coded));
        }
        return stream.append(prndecode_test::page_trailer(0, kRows, 2)).append(prndecode_test::job_trailer(1));
    }
    void expect_picture(const std::vector<uint8_t>& rgb)
    {
        int colour_type = 0, depth = 0;
        ASSERT_TRUE(png_header(path_, colour_type, depth));
        EXPECT_EQ(colour_type, GetParam().colour_type);
        EXPECT_EQ(depth, GetParam().depth);
        uint32_t width = 0, height = 0;
        std::vector<uint8_t> read;
        ASSERT_TRUE(read_png(path_, width, height, read));
        ASSERT_EQ(width, kWidth);
        ASSERT_EQ(height, kRows);
        for (uint32_t y = 0; y < kRows; ++y)
            ASSERT_TRUE(std::equal(&read[3 * y * kWidth], &read[3 * (y + 1) * kWidth], &rgb[3 * y * kWidth]))
                << "row " << y;
    }
};

// From the stream file row by row, and from a page decoded whole in memory:
// the PNG reads back as the page's pixels in the type that fits them.
TEST_P(PngColoursTest, ReadsBackPixelForPixel)
{
    const uint32_t colours = GetParam().colours;
    const std::vector<uint8_t> rgb = pixels(colours);
    const Bytes stream = job(rgb);

    // The palette: every colour once, in the order the rows first show it.
    std::vector<uint32_t> palette;
    if (colours <= 256)
        for (uint32_t y = 0; y < kRows; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                const uint32_t c = colour(colours, index(colours, x, y));
                if (std::find(palette.begin(), palette.end(), c) == palette.end())
                    palette.push_back(c);
            }
    ASSERT_EQ(palette.size(), colours <= 256 ? colours : 0u);

    std::vector<prndecode::Job> jobs;
    prndecode::DecodeError decode_error;
    ASSERT_TRUE(prndecode::decode_file(stream_file(stream), jobs, decode_error)) << decode_error.message;
    const prndecode::Page& page = jobs[0].pages[0];
    EXPECT_EQ(page.palette, palette);
    std::string error;
    ASSERT_TRUE(prndecode::write_png(stream_, page, path_, error)) << error;
    expect_picture(rgb);

    ASSERT_TRUE(prndecode::decode(stream.data.data(), stream.data.size(), jobs, decode_error)) << decode_error.message;
    EXPECT_EQ(jobs[0].pages[0].palette, palette);
    ASSERT_EQ(jobs[0].pages[0].rgb, rgb);
    ASSERT_TRUE(prndecode::write_png(jobs[0].pages[0], path_, error)) << error;
    expect_picture(rgb);
}

INSTANTIATE_TEST_SUITE_P(Pages, PngColoursTest, ::testing::ValuesIn(kColourCases),
                         [](const auto& info) { return std::string(info.param.name); });

// How far the picture got, after every band; the last call says all rows.
TEST_F(PngTest, ProgressAfterEveryBand)
{
    const std::string prn = stream_file(tall_job());
    std::vector<prndecode::Job> jobs;
    prndecode::DecodeError decode_error;
    ASSERT_TRUE(prndecode::decode_file(prn, jobs, decode_error)) << decode_error.message;
    std::vector<std::pair<uint32_t, uint32_t>> calls;
    std::string error;
    ASSERT_TRUE(prndecode::write_png(prn, jobs[0].pages[0], path_, error, [&calls](uint32_t done, uint32_t rows) {
        calls.emplace_back(done, rows);
    })) << error;
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{64, 130}, {128, 130}, {130, 130}};
    EXPECT_EQ(calls, expected);
}

// A colour the palette does not hold: from memory a plain failure, from a
// stream file one that changed since it was decoded. No picture either way.
TEST_F(PngTest, ColourOutsideThePalette)
{
    prndecode::Page page;
    page.width = 2;
    page.rows = 1;
    page.rgb = {0, 0, 0, 1, 2, 3};
    page.palette = {0x000000, 0xFFFFFF};
    std::string error;
    EXPECT_FALSE(prndecode::write_png(page, path_, error));
    EXPECT_EQ(error, "the page has a colour outside its palette");
    EXPECT_NE(access(path_.c_str(), F_OK), 0);

    const std::string prn = stream_file(prndecode_test::small_job());
    std::vector<prndecode::Job> jobs;
    prndecode::DecodeError decode_error;
    ASSERT_TRUE(prndecode::decode_file(prn, jobs, decode_error)) << decode_error.message;
    Bytes changed = prndecode_test::small_job();
    const std::vector<uint8_t> blue = {0x00, 0, 0, 255};
    auto at = std::search(changed.data.begin(), changed.data.end(), blue.begin(), blue.end());
    ASSERT_NE(at, changed.data.end());
    at[1] = 1;  // the literal blue pixel turns (1, 0, 255)
    stream_file(changed);
    error.clear();
    EXPECT_FALSE(prndecode::write_png(prn, jobs[0].pages[0], path_, error));
    EXPECT_EQ(error, prn + ": the stream changed while it was read");
    EXPECT_NE(access(path_.c_str(), F_OK), 0);
}

// A palette the PNG cannot take is refused before any file is made.
TEST_F(PngTest, PaletteTooLargeOrWithAColourTwice)
{
    std::vector<uint32_t> large(257);
    for (uint32_t i = 0; i < large.size(); ++i)
        large[i] = i;
    for (const auto& palette : {large, std::vector<uint32_t>{5, 5}}) {
        prndecode::PngRows png;
        std::string error;
        EXPECT_FALSE(png.open(path_, 1, 1, error, palette));
        EXPECT_EQ(error, "the palette holds more than 256 colours or one twice");
        EXPECT_NE(access(path_.c_str(), F_OK), 0);
    }
}

}  // namespace
