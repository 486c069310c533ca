// The prndecode command as a user runs it: its usage and exit statuses, a
// copy number out of range, the input never taken as the picture's file
// however it is named, and a stream from a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "program_run.h"
#include "stream_bytes.h"

namespace {

namespace fs = std::filesystem;

test_support::Program_Result prndecode(const std::vector<std::string>& args, const std::string& input = "")
{
    return test_support::run_program(PRNDECODE_LAUNCHER, PRNDECODE_PROGRAM, args, input);
}

std::string text_of(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string file_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool starts_with(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

// ---- The command line ----

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    bool usage_on_stdout;  // else on stderr
    const char* message;   // the line before the usage on stderr; empty: none
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class UsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageTest, AskedForOnStdoutAfterAMistakeOnStderr)
{
    const UsageCase& c = GetParam();
    const test_support::Program_Result run = prndecode(c.args);
    EXPECT_EQ(run.status, c.status);
    const std::string& usage = c.usage_on_stdout ? run.out : run.err;
    const std::string& other = c.usage_on_stdout ? run.err : run.out;
    const std::string message = *c.message ? std::string("prndecode: ") + c.message + "\n" : "";
    EXPECT_TRUE(starts_with(usage, message + "usage: prndecode IN.prn --png OUT.png [--copy N]\n")) << usage;
    EXPECT_EQ(other, "");
}

static const UsageCase kUsage[] = {
    {"NoArguments", {}, 64, false, ""},
    {"Help", {"--help"}, 0, true, ""},
    {"ShortHelp", {"in.prn", "-h"}, 0, true, ""},
    {"NoPicture", {"in.prn"}, 64, false, "no --png OUT.png given"},
    {"PictureWithoutAName", {"in.prn", "--png"}, 64, false, "--png needs a value"},
    {"UnknownOption", {"in.prn", "--png", "out.png", "--page", "2"}, 64, false, "unknown option --page"},
    {"TwoStreams", {"a.prn", "b.prn", "--png", "out.png"}, 64, false, "one stream at a time: b.prn"},
    {"CopyBeyondEveryNumber",
     {"in.prn", "--png", "out.png", "--copy", "99999999999999999999"},
     64,
     false,
     "--copy 99999999999999999999: is outside 1 to 999"},
    {"CopyZero", {"in.prn", "--png", "out.png", "--copy", "0"}, 64, false, "--copy 0: is outside 1 to 999"},
    {"CopyBeyondAPlot",
     {"in.prn", "--png", "out.png", "--copy", "1000"},
     64,
     false,
     "--copy 1000: is outside 1 to 999"},
    {"CopyNotANumber", {"in.prn", "--png", "out.png", "--copy", "2nd"}, 64, false, "--copy 2nd: is not a whole number"},
};

INSTANTIATE_TEST_SUITE_P(CommandLines, UsageTest, ::testing::ValuesIn(kUsage),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Files ----

class CommandFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string templ = (fs::temp_directory_path() / "prndecode-cli-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        folder_ = templ;
        previous_ = fs::current_path();
        fs::current_path(folder_);
    }
    void TearDown() override
    {
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    void write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
    }
    // The names in the folder, sorted.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder_))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

    std::string folder_;
    fs::path previous_;
};

struct SameFileCase {
    const char* name;
    const char* picture;  // what --png names
    void (*plant)();      // makes that name lead to a.prn; null: a.prn names it already
};

void PrintTo(const SameFileCase& c, std::ostream* os) { *os << c.name; }

class InputAsPicture : public CommandFiles, public ::testing::WithParamInterface<SameFileCase> {};

// The picture would replace the stream it is made from: refused before
// anything is written, the stream byte for byte as it was.
TEST_P(InputAsPicture, IsRefusedAndTheInputStays)
{
    const std::string stream = text_of(prndecode_test::small_job().data);
    write("a.prn", stream);
    if (GetParam().plant)
        GetParam().plant();
    const std::vector<std::string> before = names();

    const test_support::Program_Result run = prndecode({"a.prn", "--png", GetParam().picture});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(starts_with(run.err, std::string("prndecode: ") + GetParam().picture + ": is the stream file a.prn"))
        << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(file_text("a.prn"), stream);
    EXPECT_EQ(names(), before);
}

static const SameFileCase kSameFile[] = {
    {"SameName", "a.prn", nullptr},
    {"ThroughTheFolder", "./a.prn", nullptr},
    {"HardLink", "c.prn", [] { fs::create_hard_link("a.prn", "c.prn"); }},
    {"SymbolicLink", "l.png", [] { fs::create_symlink("a.prn", "l.png"); }},
};

INSTANTIATE_TEST_SUITE_P(Names, InputAsPicture, ::testing::ValuesIn(kSameFile),
                         [](const auto& info) { return std::string(info.param.name); });

// The small job's page, red red blue over three white, as RGB.
const std::vector<uint8_t> kSmallPage = {255, 0, 0, 255, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};

std::vector<uint8_t> picture_pixels(const std::string& path)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return {};
    return pixels;
}

// A stream from a pipe is read once, kept only while the picture is made.
TEST_F(CommandFiles, StreamFromAPipe)
{
    const test_support::Program_Result run =
        prndecode({"/dev/stdin", "--png", "page.png"}, text_of(prndecode_test::small_job().data));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "page.png: 3 x 2 pixels, copy 1 of 1\n");
    EXPECT_EQ(picture_pixels("page.png"), kSmallPage);
    EXPECT_EQ(names(), std::vector<std::string>{"page.png"});
}

// The kept stream needs a temporary folder: one that is missing is named.
TEST_F(CommandFiles, StreamFromAPipeWithoutATemporaryFolder)
{
    const char* before = std::getenv("TMPDIR");
    const std::string had = before != nullptr ? before : "";
    setenv("TMPDIR", (folder_ + "/none").c_str(), 1);
    const test_support::Program_Result run =
        prndecode({"/dev/stdin", "--png", "page.png"}, text_of(prndecode_test::small_job().data));
    if (before != nullptr)
        setenv("TMPDIR", had.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "prndecode: no temporary file for the stream in " + folder_ + "/none: " + std::strerror(ENOENT) + "\n");
    EXPECT_EQ(names(), std::vector<std::string>{});
}

// A signal that ends the program while it waits on the pipe takes the kept
// stream with it.
TEST_F(CommandFiles, SignalLeavesNoKeptStream)
{
    const std::string kept_in = folder_ + "/tmp";
    ASSERT_TRUE(fs::create_directory(kept_in));
    std::vector<std::string> command;
    for (std::string launcher = PRNDECODE_LAUNCHER; !launcher.empty();) {
        const std::size_t bar = launcher.find('|');
        command.push_back(launcher.substr(0, bar));
        launcher = bar == std::string::npos ? "" : launcher.substr(bar + 1);
    }
    command.insert(command.end(), {PRNDECODE_PROGRAM, "/dev/stdin", "--png", "page.png"});
    std::vector<char*> argv;
    for (std::string& word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    int in[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(in[0], STDIN_FILENO);
        setenv("TMPDIR", kept_in.c_str(), 1);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    // The job's first block, then nothing more while the pipe stays open.
    const std::string header = text_of(prndecode_test::job_header().data);
    ASSERT_EQ(::write(in[1], header.data(), header.size()), static_cast<ssize_t>(header.size()));
    bool kept = false;
    for (int wait = 0; !kept && wait < 60000; ++wait) {
        kept = !fs::is_empty(kept_in);
        if (!kept)
            usleep(1000);
    }
    EXPECT_TRUE(kept) << "the stream was never kept";
    kill(child, SIGHUP);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(in[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << status;
    EXPECT_TRUE(fs::is_empty(kept_in));
}

// A fault in the stream is told with where it lies; an older picture stays.
TEST_F(CommandFiles, FaultInTheStreamKeepsTheOldPicture)
{
    prndecode_test::Bytes cut = prndecode_test::small_job();
    cut.data.resize(cut.data.size() - 3);
    write("cut.prn", text_of(cut.data));
    write("page.png", "an older picture");
    const test_support::Program_Result run = prndecode({"cut.prn", "--png", "page.png"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "prndecode: cut.prn: offset " + std::to_string(cut.data.size() - 9) + ": block longer than the stream\n");
    EXPECT_EQ(file_text("page.png"), "an older picture");
}

}  // namespace
