// Outside input: read within its bound, a folder or (where a file is meant)
// a pipe or a device refused at once, a missing file told apart.
#include "folder.h"

#include <safeio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

using namespace safeio_test;

constexpr long long kLimit = 100;

struct InputCase {
    const char* name;
    // Makes what stands under the name; answers the name.
    std::string (*make)(const std::string& folder);
    safeio::Kind kind;
    safeio::Read read;
    const char* said;  // the error after "NAME: ", or the text read
};

std::string write_file(const std::string& path, std::size_t bytes)
{
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
    return path;
}

const InputCase kInputCases[] = {
    {"File", [](const std::string& f) { return write_file(f + "/a", 3); }, safeio::Kind::file, safeio::Read::read,
     "xxx"},
    {"FileAsAStream", [](const std::string& f) { return write_file(f + "/a", 3); }, safeio::Kind::stream,
     safeio::Read::read, "xxx"},
    {"Empty", [](const std::string& f) { return write_file(f + "/a", 0); }, safeio::Kind::file, safeio::Read::read, ""},
    {"Missing", [](const std::string& f) { return f + "/none"; }, safeio::Kind::file, safeio::Read::missing,
     "No such file or directory"},
    // A folder on the way is no missing file: the name cannot be.
    {"FileAsFolder", [](const std::string& f) { return write_file(f + "/a", 3) + "/b"; }, safeio::Kind::file,
     safeio::Read::failed, "Not a directory"},
    {"Folder", [](const std::string& f) { return f; }, safeio::Kind::stream, safeio::Read::failed, "is a folder"},
    // Refused at once, never waited on for a writer.
    {"FifoWhenAFileIsMeant",
     [](const std::string& f) {
         mkfifo((f + "/fifo").c_str(), 0600);
         return f + "/fifo";
     },
     safeio::Kind::file, safeio::Read::failed, "is not a regular file (a pipe or a device)"},
    {"DeviceWhenAFileIsMeant", [](const std::string&) { return std::string("/dev/zero"); }, safeio::Kind::file,
     safeio::Read::failed, "is not a regular file (a pipe or a device)"},
    {"DeviceAsAStream", [](const std::string&) { return std::string("/dev/null"); }, safeio::Kind::stream,
     safeio::Read::read, ""},
    // A bound on what is read, not only on the size the file claims.
    {"EndlessStream", [](const std::string&) { return std::string("/dev/zero"); }, safeio::Kind::stream,
     safeio::Read::failed, "is larger than allowed (100 bytes)"},
    {"ExactlyTheBound", [](const std::string& f) { return write_file(f + "/a", kLimit); }, safeio::Kind::file,
     safeio::Read::read, nullptr},
    {"OneByteOverTheBound", [](const std::string& f) { return write_file(f + "/a", kLimit + 1); }, safeio::Kind::file,
     safeio::Read::failed, "is larger than allowed (100 bytes)"},
};

class Inputs : public Folder, public ::testing::WithParamInterface<InputCase> {};

TEST_P(Inputs, AreReadWithinTheBoundOrRefused)
{
    const InputCase& c = GetParam();
    const std::string path = c.make(m_folder);
    std::string text = "untouched", error;
    EXPECT_EQ(safeio::read_input(path, c.kind, kLimit, text, error), c.read) << error;
    if (c.read == safeio::Read::read) {
        EXPECT_EQ(text, c.said ? std::string(c.said) : std::string(kLimit, 'x'));
    } else {
        EXPECT_EQ(error, path + ": " + c.said);
        EXPECT_EQ(text, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Inputs, ::testing::ValuesIn(kInputCases),
                         [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

// A pipe given by name (process substitution: /dev/fd/N) is read as a
// stream, and only within the bound.
TEST(InputFile, PipeIsAStream)
{
    for (const std::size_t bytes : {std::size_t(10), std::size_t(kLimit + 1)}) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        const std::string data(bytes, 'p');
        ASSERT_EQ(write(ends[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
        close(ends[1]);
        const std::string name = "/proc/self/fd/" + std::to_string(ends[0]);
        std::string text, error;
        const safeio::Read read = safeio::read_input(name, safeio::Kind::stream, kLimit, text, error);
        close(ends[0]);
        if (bytes <= static_cast<std::size_t>(kLimit)) {
            EXPECT_EQ(read, safeio::Read::read) << error;
            EXPECT_EQ(text, data);
        } else {
            EXPECT_EQ(read, safeio::Read::failed);
            EXPECT_EQ(error, name + ": is larger than allowed (100 bytes)");
        }
    }
}

TEST(InputFile, SizeOfAFileNotOfAStream)
{
    safeio::Input_File input;
    std::string error;
    ASSERT_TRUE(input.open("/dev/null", safeio::Kind::stream, error)) << error;
    EXPECT_EQ(input.size(), -1);
    char c;
    EXPECT_EQ(input.read(&c, 1), 0);
    EXPECT_FALSE(input.missing());
}

}  // namespace
