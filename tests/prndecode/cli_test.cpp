// The prndecode command as a user runs it: its usage and exit statuses, a
// copy number out of range, the input never taken as the picture's file
// however it is named, and a stream from a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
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
#include <sstream>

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
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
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
    const char* out;  // standard output, whole; for the help, how it begins
    const char* err;  // the mistake named on standard error; empty: none
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class UsageTest : public ::testing::TestWithParam<UsageCase> {};

// A mistake is one line naming it and where help is; the help and the
// version go to standard output.
TEST_P(UsageTest, HelpOnStdoutAMistakeInOneLineOnStderr)
{
    const UsageCase& c = GetParam();
    const test_support::Program_Result run = prndecode(c.args);
    EXPECT_EQ(run.status, c.status);
    if (c.status == 0 && starts_with(c.out, "usage: "))
        EXPECT_TRUE(starts_with(run.out, c.out)) << run.out;
    else
        EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, *c.err ? std::string("prndecode: ") + c.err + "\nTry 'prndecode --help'.\n" : "");
}

const char kUsage[] = "usage: prndecode IN.prn --png OUT.png [--copy N]\n";

static const UsageCase kUsageCases[] = {
    {"NoArguments", {}, 64, "", "no stream IN.prn given"},
    {"Help", {"--help"}, 0, kUsage, ""},
    {"ShortHelp", {"in.prn", "-h"}, 0, kUsage, ""},
    {"Version", {"--version"}, 0, "prndecode " VELKO_VERSION_TEXT "\n", ""},
    {"NoPicture", {"in.prn"}, 64, "", "no --png OUT.png given"},
    {"PictureWithoutAName", {"in.prn", "--png"}, 64, "", "--png needs a value"},
    {"UnknownOption", {"in.prn", "--png", "out.png", "--page", "2"}, 64, "", "unknown option --page"},
    {"TwoStreams", {"a.prn", "b.prn", "--png", "out.png"}, 64, "", "one stream at a time: b.prn"},
    {"CopyBeyondEveryNumber",
     {"in.prn", "--png", "out.png", "--copy", "99999999999999999999"},
     64,
     "",
     "--copy 99999999999999999999: is outside 1 to 999"},
    {"CopyZero", {"in.prn", "--png", "out.png", "--copy", "0"}, 64, "", "--copy 0: is outside 1 to 999"},
    {"CopyBeyondAPlot", {"in.prn", "--png", "out.png", "--copy", "1000"}, 64, "", "--copy 1000: is outside 1 to 999"},
    {"CopyNotANumber", {"in.prn", "--png", "out.png", "--copy", "2nd"}, 64, "", "--copy 2nd: is not a whole number"},
    // After "--" nothing is an option.
    {"HelpAfterTheOptions", {"--", "--help"}, 64, "", "no --png OUT.png given"},
    {"PictureAfterTheOptions", {"--", "in.prn", "--png", "out.png"}, 64, "", "one stream at a time: --png"},
};

INSTANTIATE_TEST_SUITE_P(CommandLines, UsageTest, ::testing::ValuesIn(kUsageCases),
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

// The command's words as the tests run it: through the launcher.
std::vector<std::string> command_line(const std::vector<std::string>& args)
{
    std::vector<std::string> command;
    for (std::string launcher = PRNDECODE_LAUNCHER; !launcher.empty();) {
        const std::size_t bar = launcher.find('|');
        command.push_back(launcher.substr(0, bar));
        launcher = bar == std::string::npos ? "" : launcher.substr(bar + 1);
    }
    command.push_back(PRNDECODE_PROGRAM);
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

// Starts the command with these descriptors as its standard input, output
// and error (-1: the test's own), after `prepare` ran in the child.
pid_t start(const std::vector<std::string>& args, int in, int out, int err, void (*prepare)() = nullptr)
{
    std::vector<std::string> command = command_line(args);
    std::vector<char*> argv;
    for (std::string& word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // A test run under nohup ignores SIGHUP, and an exec keeps that;
        // the command is to meet the signals as a shell gives them.
        signal(SIGHUP, SIG_DFL);
        if ((in >= 0 && dup2(in, STDIN_FILENO) < 0) || (out >= 0 && dup2(out, STDOUT_FILENO) < 0) ||
            (err >= 0 && dup2(err, STDERR_FILENO) < 0))
            _exit(126);
        if (prepare)
            prepare();
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

// How the child ended: its exit status, or 1000 + the signal that ended it.
int ended(pid_t child)
{
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// TMPDIR set for the commands the test runs, and as it was afterwards.
class Tmpdir {
public:
    explicit Tmpdir(const std::string& folder) : had_(std::getenv("TMPDIR") != nullptr)
    {
        if (had_)
            before_ = std::getenv("TMPDIR");
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~Tmpdir()
    {
        if (had_)
            setenv("TMPDIR", before_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    bool had_;
    std::string before_;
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

// A stream from a pipe is read once, kept only while the picture is made,
// and its copy is gone afterwards, whether the picture was made or not.
TEST_F(CommandFiles, StreamFromAPipe)
{
    ASSERT_TRUE(fs::create_directory("tmp"));
    const Tmpdir tmpdir(folder_ + "/tmp");
    const test_support::Program_Result run =
        prndecode({"/dev/stdin", "--png", "page.png"}, text_of(prndecode_test::small_job().data));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "page.png: 3 x 2 pixels, copy 1 of 1\n");
    EXPECT_EQ(picture_pixels("page.png"), kSmallPage);
    EXPECT_EQ(names(), (std::vector<std::string>{"page.png", "tmp"}));
    EXPECT_TRUE(fs::is_empty("tmp"));

    prndecode_test::Bytes cut = prndecode_test::small_job();
    cut.data.resize(cut.data.size() - 3);
    const test_support::Program_Result failed = prndecode({"/dev/stdin", "--png", "cut.png"}, text_of(cut.data));
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"page.png", "tmp"}));
    EXPECT_TRUE(fs::is_empty("tmp"));
}

// The kept stream needs a temporary folder: one that is missing is named,
// with the variable that named it.
TEST_F(CommandFiles, StreamFromAPipeWithoutATemporaryFolder)
{
    const Tmpdir tmpdir(folder_ + "/none");
    const test_support::Program_Result run =
        prndecode({"/dev/stdin", "--png", "page.png"}, text_of(prndecode_test::small_job().data));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "prndecode: no temporary file for the stream in " + folder_ +
                           "/none (named by TMPDIR): " + std::strerror(ENOENT) + "\n");
    EXPECT_EQ(names(), std::vector<std::string>{});
}

// A kept stream that cannot be written (here a file size limit, its signal
// ignored as `ulimit -f` in such a shell leaves it) fails the command by
// name, and leaves neither the copy nor a picture.
TEST_F(CommandFiles, StreamThatCannotBeKept)
{
    ASSERT_TRUE(fs::create_directory("tmp"));
    const Tmpdir tmpdir(folder_ + "/tmp");
    const std::string stream = text_of(prndecode_test::small_job().data);
    write("job.prn", stream);
    const int in = ::open("job.prn", O_RDONLY | O_CLOEXEC);
    int in_pipe[2], err_pipe[2];
    ASSERT_EQ(pipe2(in_pipe, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(err_pipe, O_CLOEXEC), 0);
    ASSERT_EQ(::write(in_pipe[1], stream.data(), stream.size()), static_cast<ssize_t>(stream.size()));
    close(in_pipe[1]);
    close(in);
    static rlim_t limit;
    limit = stream.size() / 2;
    const pid_t child = start({"/dev/stdin", "--png", "page.png"}, in_pipe[0], -1, err_pipe[1], [] {
        signal(SIGXFSZ, SIG_IGN);
        const struct rlimit size = {limit, limit};
        setrlimit(RLIMIT_FSIZE, &size);
    });
    close(in_pipe[0]);
    close(err_pipe[1]);
    std::string err;
    char buffer[512];
    for (ssize_t n; (n = read(err_pipe[0], buffer, sizeof buffer)) > 0;)
        err.append(buffer, static_cast<std::size_t>(n));
    close(err_pipe[0]);
    EXPECT_EQ(ended(child), 1);
    const std::string kept = "prndecode: " + folder_ + "/tmp/prndecode-";
    const std::string why =
        " (the temporary file for the stream): cannot be written: " + std::string(std::strerror(EFBIG)) + "\n";
    EXPECT_TRUE(starts_with(err, kept) && err.size() > why.size() &&
                err.compare(err.size() - why.size(), why.size(), why) == 0)
        << err;
    EXPECT_EQ(names(), (std::vector<std::string>{"job.prn", "tmp"}));
    EXPECT_TRUE(fs::is_empty("tmp"));
}

// A signal that ends the program while it waits on the pipe takes the kept
// stream with it.
TEST_F(CommandFiles, SignalLeavesNoKeptStream)
{
    const std::string kept_in = folder_ + "/tmp";
    ASSERT_TRUE(fs::create_directory(kept_in));
    int in[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    pid_t child;
    {
        const Tmpdir tmpdir(kept_in);
        child = start({"/dev/stdin", "--png", "page.png"}, in[0], -1, -1);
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
    // A child that outlives the signal fails the test rather than hang it.
    int status = 0;
    pid_t gone = 0;
    for (int wait = 0; gone == 0 && wait < 60000; ++wait) {
        gone = waitpid(child, &status, WNOHANG);
        if (gone == 0)
            usleep(1000);
    }
    if (gone == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    close(in[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << status;
    EXPECT_TRUE(fs::is_empty(kept_in));
}

// The picture to standard output: the picture alone goes there, the line
// that says what was written to standard error.
TEST_F(CommandFiles, PictureOnStandardOutput)
{
    write("job.prn", text_of(prndecode_test::small_job().data));
    const test_support::Program_Result run = prndecode({"job.prn", "--png", "/dev/stdout"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "/dev/stdout: 3 x 2 pixels, copy 1 of 1\n");
    write("out.png", run.out);
    EXPECT_EQ(picture_pixels("out.png"), kSmallPage);
}

// `{ prndecode ... --png /dev/stdout; prndecode ... --png /dev/fd/1; echo
// trailer; } >> all.png`: what the file held stays, each picture follows
// in turn, then the trailer; nothing replaces the file.
TEST_F(CommandFiles, PicturesAppendedToStandardOutput)
{
    write("job.prn", text_of(prndecode_test::small_job().data));
    ASSERT_EQ(prndecode({"job.prn", "--png", "alone.png"}).status, 0);
    const std::string picture = file_text("alone.png");
    write("all.png", "EARLIER\n");
    const int all = ::open("all.png", O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(all, 0);
    for (const char* name : {"/dev/stdout", "/dev/fd/1"})
        EXPECT_EQ(ended(start({"job.prn", "--png", name}, -1, all, -1)), 0) << name;
    EXPECT_EQ(::write(all, "trailer\n", 8), 8);
    close(all);
    EXPECT_EQ(file_text("all.png"), "EARLIER\n" + picture + picture + "trailer\n");
}

// A file that is no printer data is said to be none.
TEST_F(CommandFiles, FileThatIsNotPrinterData)
{
    write("notes.txt", "Shopping list\n");
    const test_support::Program_Result run = prndecode({"notes.txt", "--png", "page.png"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "prndecode: notes.txt: is not printer data\n");
    EXPECT_EQ(names(), std::vector<std::string>{"notes.txt"});
}

// A copy the stream does not hold is said in words a user reads as they
// stand, and no picture is made.
TEST_F(CommandFiles, CopyTheStreamDoesNotHold)
{
    write("job.prn", text_of(prndecode_test::small_job().data));
    const test_support::Program_Result run = prndecode({"job.prn", "--png", "page.png", "--copy", "2"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "prndecode: job.prn holds 1 copy; copy 2 has no page\n");
    EXPECT_EQ(names(), std::vector<std::string>{"job.prn"});
}

// After "--", a stream whose name starts with a dash.
TEST_F(CommandFiles, StreamNamedLikeAnOption)
{
    write("-job.prn", text_of(prndecode_test::small_job().data));
    const test_support::Program_Result run = prndecode({"--png", "page.png", "--", "-job.prn"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(picture_pixels("page.png"), kSmallPage);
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
