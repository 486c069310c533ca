// PNG pictures of decoded pages, read back through libpng.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "prndecode.h"

namespace {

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
        rmdir(folder_.c_str());
    }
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
    EXPECT_FALSE(error.empty());

    prndecode::Page page;
    page.width = 1;
    page.rows = 1;
    page.rgb = {1, 2, 3};
    error.clear();
    EXPECT_FALSE(prndecode::write_png(page, folder_ + "/no/such/folder/page.png", error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
