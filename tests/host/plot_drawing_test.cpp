// The drawing reader of `plothost plot`: a name that is a folder, a device
// or a pipe is a file that cannot be read, for the drawing and for its
// images alike; an image header is believed only as far as the file and
// memory hold it, and memory that runs out is a message, never an abort.
#include "plot_drawing.h"

#include "allocation_limit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
        for (const char* name : {"drawing.drw", "image.pnm", "pipe", "hard.pnm", "soft.pnm", "b.pnm", "c.pnm"})
            std::remove((folder_ + "/" + name).c_str());
        rmdir((folder_ + "/images").c_str());
        rmdir(folder_.c_str());
    }
    std::string write_drawing(const std::string& text)
    {
        std::ofstream(folder_ + "/drawing.drw", std::ios::binary) << text;
        return folder_ + "/drawing.drw";
    }
    std::string write_image(const std::string& bytes)
    {
        std::ofstream(folder_ + "/image.pnm", std::ios::binary) << bytes;
        return folder_ + "/image.pnm";
    }

    std::string folder_;
};

TEST_F(DrawingReader, ImageThatIsAFolderIsRefused)
{
    std::vector<Primitive> drawing;
    std::string error;
    const std::string path = write_drawing("color 0 0 0\nimage8 10 10 images\n");
    EXPECT_FALSE(read_drawing(path, drawing, error));
    EXPECT_EQ(error, path + ": line 2: cannot read " + folder_ + "/images: is a folder");
}

TEST_F(DrawingReader, PnmThatIsAFolderIsRefused)
{
    PnmImage image;
    std::string error;
    EXPECT_FALSE(read_pnm(folder_ + "/images", '6', image, error));
    EXPECT_EQ(error, "cannot read " + folder_ + "/images: is a folder");
}

TEST_F(DrawingReader, DrawingThatIsAFolderIsRefused)
{
    std::vector<Primitive> drawing;
    std::string error;
    EXPECT_FALSE(read_drawing(folder_ + "/images", drawing, error));
    EXPECT_EQ(error, "cannot read " + folder_ + "/images: is a folder");
    EXPECT_TRUE(drawing.empty());
}

// A drawing or an image that is a device or a pipe is refused at once: a
// device may never end, and a pipe without a writer would wait.
TEST_F(DrawingReader, DevicesAndPipesAreRefused)
{
    ASSERT_EQ(mkfifo((folder_ + "/pipe").c_str(), 0600), 0);
    for (const std::string& path : {std::string("/dev/zero"), folder_ + "/pipe"}) {
        std::vector<Primitive> drawing;
        std::string error;
        EXPECT_FALSE(read_drawing(path, drawing, error));
        EXPECT_EQ(error, "cannot read " + path + ": is not a regular file (a pipe or a device)");
        const std::string drawing_path = write_drawing("image8 0 100 " + path + "\n");
        EXPECT_FALSE(read_drawing(drawing_path, drawing, error));
        EXPECT_EQ(error,
                  drawing_path + ": line 1: cannot read " + path + ": is not a regular file (a pipe or a device)");
        EXPECT_TRUE(drawing.empty());
    }
}

// Lines that place one image file, under one name or several (another
// path, a hard link, a symbolic link), share its pixels: 150 lines placing
// an image of 1 MB read it once, within 4 MB of memory. Each line keeps
// the name it gave, for messages.
TEST_F(DrawingReader, ImagePlacedManyTimesIsHeldOnce)
{
    const std::string image = write_image("P6\n600 600\n255\n" + std::string(600 * 600 * 3, '\x40'));
    ASSERT_EQ(link(image.c_str(), (folder_ + "/hard.pnm").c_str()), 0);
    ASSERT_EQ(symlink("image.pnm", (folder_ + "/soft.pnm").c_str()), 0);
    const std::string names[] = {"image.pnm", "./image.pnm", "hard.pnm", "soft.pnm", image};
    std::string text;
    for (int k = 0; k < 150; ++k)
        text += std::string(k % 2 ? "image32 " : "shared ") + std::to_string(k) + " 600 " + names[k % 5] + "\n";
    const std::string path = write_drawing(text);
    std::vector<Primitive> drawing;
    std::string error;
    bool read = false;
    {
        const auto limit = AllocationLimit::in_use(4 << 20);
        read = read_drawing(path, drawing, error);
    }
    ASSERT_TRUE(read) << error;
    ASSERT_EQ(drawing.size(), 150u);
    for (const Primitive& p : drawing) {
        ASSERT_TRUE(p.image.whole());
        EXPECT_EQ(p.image.data()[600 * 600 * 3 - 1], 0x40);
    }
    EXPECT_EQ(drawing[3].image.file, folder_ + "/soft.pnm");
}

// The images of a drawing hold at most so many bytes of pixels: an image
// that would take them beyond that is refused, in words that say the
// bound, before its pixels are read; an image placed again takes nothing
// more. With a bound of 100 bytes, two images of 4 x 4 colour pixels (48
// bytes each) are held, a third is not.
TEST_F(DrawingReader, ImagesBeyondTheirBoundAreRefused)
{
    const std::string tile = "P6\n4 4\n255\n" + std::string(48, '\x10');
    write_image(tile);
    std::ofstream(folder_ + "/b.pnm", std::ios::binary) << tile;
    std::ofstream(folder_ + "/c.pnm", std::ios::binary) << tile;
    const std::string path =
        write_drawing("image32 0 3 image.pnm\nshared 9 3 image.pnm\nimage32 0 9 b.pnm\nimage32 9 9 c.pnm\n");
    std::vector<Primitive> drawing;
    std::string error;
    EXPECT_FALSE(read_drawing(path, drawing, error, 100));
    EXPECT_EQ(error, path + ": line 4: the image " + folder_ +
                         "/c.pnm (4 x 4 pixels): the images of a drawing hold at most 100 bytes of pixels");
    drawing.clear();
    EXPECT_TRUE(read_drawing(path, drawing, error, 144)) << error;
}

// The bound a drawing has: 4 GiB. A colour image of 65536 x 21846 pixels
// is 131072 bytes more; the file holds them (sparse), none is read.
TEST_F(DrawingReader, ImageBeyondFourGiBIsRefused)
{
    const std::string header = "P6\n65536 21846\n255\n";
    const std::string image = write_image(header);
    std::filesystem::resize_file(image, header.size() + std::uintmax_t(65536) * 21846 * 3);
    const std::string path = write_drawing("image32 0 21845 image.pnm\n");
    std::vector<Primitive> drawing;
    std::string error;
    bool read = true;
    {
        const auto limit = AllocationLimit::in_use(1 << 20);
        read = read_drawing(path, drawing, error);
    }
    EXPECT_FALSE(read);
    EXPECT_EQ(error, path + ": line 1: the image " + image +
                         " (65536 x 21846 pixels): the images of a drawing hold at most 4294967296 bytes of pixels");
}

// Headers that promise more pixels than the file holds: the 19-byte P6
// header promises 12 GiB, whose size wraps to 0 in a 32-bit size_t.
struct Header {
    const char* name;
    char kind;
    std::string bytes;
    const char* error;  // after the path; empty: read
};

void PrintTo(const Header& row, std::ostream* out) { *out << row.name; }

const Header kHeaders[] = {
    {"ColourOf65536Squared", '6', "P6\n65536 65536\n255\n", ": pixels cut short"},
    {"GreyOf65536Squared", '5', "P5\n65536 65536\n255\n", ": pixels cut short"},
    {"BitsOf65536Squared", '4', "P4\n65536 65536\n", ": pixels cut short"},
    {"ColourOf65536By21846", '6', "P6\n65536 21846\n255\n", ": pixels cut short"},
    {"GreyOneByteShort", '5', "P5\n2 2\n255\n" + std::string(3, '\x80'), ": pixels cut short"},
    {"GreyWhole", '5', "P5\n2 2\n255\n" + std::string(4, '\x80'), ""},
    {"BitsWhole", '4', "P4\n9 2\n" + std::string(4, '\xff'), ""},
    {"SideBeyond65536", '5', "P5\n65537 1\n255\n", ": unsupported size or depth"},
};

class PnmHeaders : public DrawingReader, public ::testing::WithParamInterface<Header> {};

TEST_P(PnmHeaders, AreBelievedOnlyAsFarAsTheFileHoldsThem)
{
    const Header& row = GetParam();
    const std::string path = write_image(row.bytes);
    PnmImage image;
    std::string error;
    const bool read = read_pnm(path, row.kind, image, error);
    EXPECT_EQ(read, *row.error == 0);
    EXPECT_EQ(error, *row.error ? path + row.error : "");
    EXPECT_EQ(image.whole(), read);

    // Each image primitive of the kind refuses it the same way.
    for (const char* primitive : {"image8", "image32", "image1", "shared"}) {
        const char kind = primitive[5] == '8' ? '5' : primitive[5] == '1' ? '4' : '6';
        if (kind != row.kind)
            continue;
        std::vector<Primitive> drawing;
        const std::string drawing_path = write_drawing(std::string(primitive) + " 0 0 image.pnm\n");
        EXPECT_EQ(read_drawing(drawing_path, drawing, error), read);
        EXPECT_EQ(error, *row.error ? drawing_path + ": line 1: " + path + row.error : "") << primitive;
    }
}

INSTANTIATE_TEST_SUITE_P(Images, PnmHeaders, ::testing::ValuesIn(kHeaders),
                         [](const ::testing::TestParamInfo<Header>& info) { return info.param.name; });

// A valid image of 40000 x 65536 grey pixels, 2.4 GiB: more than a 32-bit
// vector can hold, so the 32-bit build refuses it before taking memory;
// the 64-bit build finds no memory under the limit. The file is sparse.
TEST_F(DrawingReader, ImageLargerThanMemoryIsNamed)
{
    const std::string header = "P5\n40000 65536\n255\n";
    const std::string path = write_image(header);
    ASSERT_EQ(truncate64(path.c_str(), off64_t(header.size()) + off64_t(40000) * 65536), 0) << "no sparse file";
    std::vector<Primitive> drawing;
    std::string error;
    bool read = true;
    const std::string drawing_path = write_drawing("image8 0 100 image.pnm\n");
    {
        const auto limit = AllocationLimit::each(64 << 20);
        read = read_drawing(drawing_path, drawing, error);
    }
    EXPECT_FALSE(read);
    EXPECT_EQ(error, drawing_path + ": line 1: not enough memory for the image " + path + " (40000 x 65536 pixels)");
}

// A drawing larger than memory: the reader lets its primitives go and says
// how far it came.
TEST_F(DrawingReader, DrawingLargerThanMemoryIsNamed)
{
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += "rect 0 0 1 1\n";
    const std::string path = write_drawing(text);
    std::vector<Primitive> drawing;
    std::string error;
    bool read = true;
    {
        const auto limit = AllocationLimit::in_use(1 << 20);
        read = read_drawing(path, drawing, error);
    }
    EXPECT_FALSE(read);
    EXPECT_EQ(error.rfind(path + ": line ", 0), 0u) << error;
    EXPECT_NE(error.find(": not enough memory for the drawing ("), std::string::npos) << error;
    EXPECT_TRUE(drawing.empty());
    // The same drawing with the memory it needs.
    EXPECT_TRUE(read_drawing(path, drawing, error)) << error;
    EXPECT_EQ(drawing.size(), 100000u);
}

// A drawing or an image that cannot be opened is named with the system's
// reason, so that the user knows what to mend.
struct Unreadable {
    const char* name;
    const char* drawing;  // the drawing's name in the folder; empty: drawing.drw
    const char* line;     // its line, naming the image; empty for none
    const char* error;    // after the drawing's path when a line is given
};

void PrintTo(const Unreadable& row, std::ostream* out) { *out << row.name; }

const Unreadable kUnreadables[] = {
    {"MissingDrawing", "nothere.drw", "", "cannot read FOLDER/nothere.drw: No such file or directory"},
    {"DrawingInAMissingFolder", "no/such.drw", "", "cannot read FOLDER/no/such.drw: No such file or directory"},
    {"DrawingBelowAFile", "drawing.drw/x.drw", "", "cannot read FOLDER/drawing.drw/x.drw: Not a directory"},
    {"MissingImage", "", "image32 0 100 tiles.ppm",
     ": line 1: cannot read FOLDER/tiles.ppm: No such file or directory"},
    {"ImageBelowAFile", "", "shared 0 100 drawing.drw/x.ppm",
     ": line 1: cannot read FOLDER/drawing.drw/x.ppm: Not a directory"},
};

class UnreadableFiles : public DrawingReader, public ::testing::WithParamInterface<Unreadable> {
protected:
    std::string in_folder(std::string text) const
    {
        for (std::size_t at; (at = text.find("FOLDER")) != std::string::npos;)
            text.replace(at, 6, folder_);
        return text;
    }
};

TEST_P(UnreadableFiles, AreNamedWithTheReason)
{
    const Unreadable& row = GetParam();
    const std::string written = write_drawing(std::string(row.line) + "\n");
    const std::string path = *row.drawing ? folder_ + "/" + row.drawing : written;
    std::vector<Primitive> drawing;
    std::string error;
    EXPECT_FALSE(read_drawing(path, drawing, error));
    EXPECT_EQ(error, in_folder((*row.line ? path : std::string()) + row.error));
    EXPECT_TRUE(drawing.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadableFiles, ::testing::ValuesIn(kUnreadables),
                         [](const ::testing::TestParamInfo<Unreadable>& info) { return info.param.name; });

// Every polygon is read, whatever its shape and whichever way its points
// go round: the renderer fills it as its outline encloses it.
struct PolygonCase {
    const char* name;
    const char* points;
};

void PrintTo(const PolygonCase& row, std::ostream* out) { *out << row.name; }

const PolygonCase kPolygons[] = {
    {"Triangle", "0 0 10 0 5 10"},
    {"ClockwiseTriangle", "0 0 5 10 10 0"},
    {"Square", "0 0 10 0 10 10 0 10"},
    {"ClockwiseSquare", "0 0 0 10 10 10 10 0"},
    {"PointsAlongASide", "0 0 5 0 10 0 10 10 0 10"},
    {"RepeatedPoint", "0 0 10 0 10 0 10 10 0 10"},
    {"FirstPointAgainAtTheEnd", "0 0 10 0 10 10 0 10 0 0"},
    {"PointsOnOneLine", "0 0 5 5 10 10 20 20"},
    {"SquareAtTheLimits",
     "-1000000000 -1000000000 1000000000 -1000000000 1000000000 1000000000 -1000000000 1000000000"},
    {"Pentagon", "2600 4800 3800 4800 4200 5400 3200 6000 2600 5400"},
    {"Dent", "100 100 2000 100 2000 2000 1000 500 100 2000"},
    {"ClockwiseDent", "100 2000 1000 500 2000 2000 2000 100 100 100"},
    {"DentOfOneDotAtTheLimits",
     "-1000000000 -1000000000 1000000000 -1000000000 1000000000 1000000000 0 999999999 -1000000000 1000000000"},
    {"SpikeThatTurnsBack", "0 0 10 0 10 10 10 20 10 10 0 10"},
    {"BowTie", "0 0 10 10 10 0 0 10"},
    {"FivePointedStar", "0 100 59 -81 -95 31 95 31 -59 -81"},
};

class Polygons : public DrawingReader, public ::testing::WithParamInterface<PolygonCase> {};

TEST_P(Polygons, AreRead)
{
    const PolygonCase& row = GetParam();
    const std::string path = write_drawing(std::string("polygon ") + row.points + "\n");
    std::vector<Primitive> drawing;
    std::string error;
    EXPECT_TRUE(read_drawing(path, drawing, error)) << error;
    ASSERT_EQ(drawing.size(), 1u);
    EXPECT_EQ(drawing[0].numbers.size(),
              std::size_t(std::count(row.points, row.points + std::strlen(row.points), ' ') + 1));
}

INSTANTIATE_TEST_SUITE_P(Shapes, Polygons, ::testing::ValuesIn(kPolygons),
                         [](const ::testing::TestParamInfo<PolygonCase>& info) { return info.param.name; });

// File names hold no spaces: words after an image's file name are named as
// words too many before any file is looked for, and never taken for a file
// that cannot be read.
struct ExtraWords {
    const char* name;
    const char* line;
    const char* error;  // after "line 1: "
};

void PrintTo(const ExtraWords& row, std::ostream* out) { *out << row.name; }

const ExtraWords kExtraWords[] = {
    {"Image8", "image8 0 0 a b.pgm",
     "image8 takes 2 numbers and one file name, not \"b.pgm\" after them (file names hold no spaces)"},
    {"Image32", "image32 0 0 my tiles.ppm",
     "image32 takes 2 numbers and one file name, not \"tiles.ppm\" after them (file names hold no spaces)"},
    {"Image1OfAnExistingFile", "image1 0 0 image.pnm 3",
     "image1 takes 2 numbers and one file name, not \"3\" after them (file names hold no spaces)"},
    {"Shared", "shared 0 0 a b c",
     "shared takes 2 numbers and one file name, not \"b\" after them (file names hold no spaces)"},
};

class ImageLines : public DrawingReader, public ::testing::WithParamInterface<ExtraWords> {};

TEST_P(ImageLines, WithWordsAfterTheNameAreRefused)
{
    write_image("P4\n8 1\n\xff");
    const std::string path = write_drawing(std::string(GetParam().line) + "\n");
    std::vector<Primitive> drawing;
    std::string error;
    EXPECT_FALSE(read_drawing(path, drawing, error));
    EXPECT_EQ(error, path + ": line 1: " + GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Lines, ImageLines, ::testing::ValuesIn(kExtraWords),
                         [](const ::testing::TestParamInfo<ExtraWords>& info) { return info.param.name; });

}  // namespace
