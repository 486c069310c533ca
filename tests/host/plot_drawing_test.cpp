// The drawing reader of `plothost plot`: a name that is a folder is a file
// that cannot be read, for the drawing and for its images alike.
#include "plot_drawing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class DrawingReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/velko-drawing-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        ASSERT_EQ(mkdir((folder_ + "/images").c_str(), 0700), 0);
    }
    void TearDown() override
    {
        std::remove((folder_ + "/drawing.drw").c_str());
        rmdir((folder_ + "/images").c_str());
        rmdir(folder_.c_str());
    }
    std::string write_drawing(const std::string& text)
    {
        std::ofstream(folder_ + "/drawing.drw") << text;
        return folder_ + "/drawing.drw";
    }

    std::string folder_;
};

TEST_F(DrawingReader, ImageThatIsAFolderIsRefused)
{
    std::vector<Primitive> drawing;
    std::string error;
    EXPECT_FALSE(read_drawing(write_drawing("color 0 0 0\nimage8 10 10 images\n"), drawing, error));
    EXPECT_EQ(error, "line 2: cannot read " + folder_ + "/images");
}

TEST_F(DrawingReader, PnmThatIsAFolderIsRefused)
{
    PnmImage image;
    std::string error;
    EXPECT_FALSE(read_pnm(folder_ + "/images", '6', image, error));
    EXPECT_EQ(error, "cannot read " + folder_ + "/images");
}

TEST_F(DrawingReader, DrawingThatIsAFolderIsRefused)
{
    std::vector<Primitive> drawing;
    std::string error;
    EXPECT_FALSE(read_drawing(folder_ + "/images", drawing, error));
    EXPECT_EQ(error, "cannot read " + folder_ + "/images");
    EXPECT_TRUE(drawing.empty());
}

}  // namespace
