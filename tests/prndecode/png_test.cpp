// PNG pictures of decoded pages, read back through libpng.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "prndecode.h"
#include "stream_bytes.h"

namespace {

using prndecode_test::Bytes;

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
    EXPECT_FALSE(prndecode::write_png(page, folder_ + "/no/such/folder/page.png", error));
    EXPECT_EQ(error, std::strerror(ENOENT));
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

// A full disk shows in the write or the close, and leaves no picture.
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
    EXPECT_EQ(error, std::strerror(ENOSPC));
    struct stat info;
    ASSERT_EQ(stat("/dev/full", &info), 0);  // a device is never removed
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

}  // namespace
