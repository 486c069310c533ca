// Whether two names are one file, for files that exist and for outputs not
// made yet; where a name leads; which names are standard output.
#include "folder.h"

#include <safeio.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace safeio_test;

struct Names {
    const char* name;
    const char* a;  // under the test's folder
    const char* b;
    bool same;
};

// The folder holds d.drw, its hard link hard.drw, the link sym.drw to it,
// the link out -> sub (a folder) and the dangling link new.prn ->
// sub/made.prn.
class Identity : public Folder, public ::testing::WithParamInterface<Names> {
protected:
    void SetUp() override
    {
        Folder::SetUp();
        file("d.drw", "drawing");
        file("other.drw", "drawing");
        fs::create_directory(at("sub"));
        fs::create_hard_link(at("d.drw"), at("hard.drw"));
        fs::create_symlink("d.drw", at("sym.drw"));
        fs::create_symlink("sub", at("out"));
        fs::create_symlink("sub/made.prn", at("new.prn"));
    }
};

TEST_P(Identity, SameFile)
{
    const Names& n = GetParam();
    EXPECT_EQ(safeio::same_file(at(n.a), at(n.b)), n.same);
    EXPECT_EQ(safeio::same_file(at(n.b), at(n.a)), n.same);
}

const Names kNames[] = {
    {"TheName", "d.drw", "d.drw", true},
    {"DotInTheWay", "d.drw", "./sub/../d.drw", true},
    {"HardLink", "d.drw", "hard.drw", true},
    {"SymbolicLink", "sym.drw", "d.drw", true},
    {"OtherFile", "d.drw", "other.drw", false},
    {"NewFileThroughAFolderLink", "out/x.prn", "sub/x.prn", true},
    {"NewFileAndAnother", "sub/x.prn", "sub/y.prn", false},
    {"DanglingLinkAndItsTarget", "new.prn", "sub/made.prn", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, Identity, ::testing::ValuesIn(kNames),
                         [](const ::testing::TestParamInfo<Names>& info) { return std::string(info.param.name); });

TEST_F(Identity, FinalPath)
{
    const std::string real = fs::canonical(m_folder).string();
    EXPECT_EQ(safeio::final_path(at("sym.drw")), real + "/d.drw");
    EXPECT_EQ(safeio::final_path(at("new.prn")), at("sub/made.prn"));
    EXPECT_EQ(safeio::final_path(at("none.prn")), at("none.prn"));
}

}  // namespace

namespace {

// ---- Standard output

// Which names are standard output, asked in a child whose standard output
// is the file out.prn (opened as >> opens it) or a pipe, and whose
// standard error is err.txt.
struct OutputName {
    const char* name;
    const char* path;  // under the test's folder unless it starts with '/'
    bool to_a_file;    // else standard output is a pipe
    bool is_output;
};

void PrintTo(const OutputName& c, std::ostream* os) { *os << c.name; }

class StandardOutput : public Folder, public ::testing::WithParamInterface<OutputName> {};

TEST_P(StandardOutput, IsKnownByAnyName)
{
    const OutputName& c = GetParam();
    file("out.prn", "EARLIER\n");
    file("err.txt", "");
    file("other.prn", "");
    fs::create_hard_link(at("out.prn"), at("hard.prn"));
    fs::create_symlink("out.prn", at("sym.prn"));
    const std::string path = c.path[0] == '/' || !*c.path ? c.path : at(c.path);
    const pid_t child = fork();
    if (child == 0) {
        int ends[2];
        const int out = c.to_a_file       ? ::open(at("out.prn").c_str(), O_WRONLY | O_APPEND)
                        : pipe(ends) == 0 ? ends[1]
                                          : -1;
        const int err = ::open(at("err.txt").c_str(), O_WRONLY);
        if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0)
            _exit(2);
        _exit(safeio::is_standard_output(path) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) < 2) << status;
    EXPECT_EQ(WEXITSTATUS(status) == 1, c.is_output);
}

const OutputName kOutputNames[] = {
    {"DevStdout", "/dev/stdout", true, true},
    {"DevFd1", "/dev/fd/1", true, true},
    {"ProcSelfFd1", "/proc/self/fd/1", true, true},
    {"TheFileItself", "out.prn", true, true},
    {"AHardLinkOfIt", "hard.prn", true, true},
    {"ALinkToIt", "sym.prn", true, true},
    {"AnotherFile", "other.prn", true, false},
    {"StandardError", "/dev/stderr", true, false},
    {"DevFd2", "/dev/fd/2", true, false},
    {"NoSuchFile", "none.prn", true, false},
    {"NoName", "", true, false},
    {"PipeByItsName", "/dev/stdout", false, true},
    {"PipeAndAFile", "out.prn", false, false},
};

INSTANTIATE_TEST_SUITE_P(Names, StandardOutput, ::testing::ValuesIn(kOutputNames),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
