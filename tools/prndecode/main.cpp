// prndecode IN.prn --png OUT.png [--copy N]: writes the first page of copy
// N (from 1; the first by default) of a printer data stream as a PNG
// picture, which replaces OUT.png only when whole. IN.prn may be a pipe.
// Exit status 0 on success, 1 when the stream or the picture fails or the
// picture would replace the stream, 64 for a wrong command line. On a
// terminal, a bar shows how far the picture got.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <safeio.h>

#include "prndecode.h"
#include "terminal_bar.h"

namespace {

// A plot has at most this many copies.
constexpr long long kMaxCopy = prndecode::kMaxCopies;

int usage(std::FILE* out, int status)
{
    std::fprintf(out,
                 "usage: prndecode IN.prn --png OUT.png [--copy N]\n"
                 "Writes the first page of one copy of a printer data stream as a PNG picture.\n"
                 "\n"
                 "  IN.prn          the printer data stream: a file, or a pipe such as /dev/stdin\n"
                 "  --png OUT.png   the picture; it replaces OUT.png only when it is whole\n"
                 "  --copy N        the copy whose page is written, 1 to %lld (default 1)\n"
                 "  -h, --help      prints this text\n",
                 kMaxCopy);
    return status;
}

int mistake(const std::string& what)
{
    if (!what.empty())
        std::fprintf(stderr, "prndecode: %s\n", what.c_str());
    return usage(stderr, 64);
}

// A stream that can be read only once, kept as it is read in a temporary
// file that the picture reads again; the file goes with the object, and
// with any signal that ends the program.
class Stream_Copy {
public:
    Stream_Copy() = default;
    Stream_Copy(const Stream_Copy&) = delete;
    Stream_Copy& operator=(const Stream_Copy&) = delete;
    ~Stream_Copy()
    {
        if (fd_ >= 0)
            close(fd_);
        if (slot_ >= 0 || fd_ >= 0)
            unlink(path_.c_str());
        safeio::release_temporary(slot_);
    }

    bool make(std::string& error)
    {
        const char* variable = std::getenv("TMPDIR");
        const std::string folder = variable != nullptr && *variable != '\0' ? variable : "/tmp";
        path_ = folder + "/prndecode-XXXXXX";
        fd_ = safeio::create_temporary(path_, O_CLOEXEC, slot_);
        if (fd_ < 0)
            error = "no temporary file for the stream in " + folder + ": " + std::strerror(errno);
        return fd_ >= 0;
    }
    // The block as it came: its header, then its payload.
    bool add(const char (&tag)[4], const std::vector<uint8_t>& payload, std::string& error)
    {
        uint8_t header[8];
        std::memcpy(header, tag, 4);
        for (int i = 0; i < 4; ++i)
            header[4 + i] = static_cast<uint8_t>(payload.size() >> (8 * i));
        if (write_all(header, sizeof header) && write_all(payload.data(), payload.size()))
            return true;
        error = "the stream cannot be kept in " + path_ + ": " + std::strerror(errno);
        return false;
    }
    const std::string& path() const { return path_; }

private:
    bool write_all(const uint8_t* data, std::size_t size)
    {
        while (size > 0) {
            const ssize_t n = write(fd_, data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n == 0)
                    errno = ENOSPC;
                return false;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    std::string path_;
    int fd_ = -1;
    int slot_ = -1;
};

}  // namespace

int main(int argc, char** argv)
{
    std::string input, png;
    long long copy = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help")
            return usage(stdout, 0);
        if ((arg == "--png" || arg == "--copy") && i + 1 == argc)
            return mistake(arg + " needs a value");
        if (arg == "--png") {
            png = argv[++i];
        } else if (arg == "--copy") {
            const std::string value = argv[++i];
            const safeio::Number number = safeio::parse_integer(value, 1, kMaxCopy, copy);
            if (number != safeio::Number::ok)
                return mistake("--copy " + value + ": " + safeio::number_problem(number, 1, kMaxCopy));
        } else if (!arg.empty() && arg[0] == '-') {
            return mistake("unknown option " + arg);
        } else if (!input.empty()) {
            return mistake("one stream at a time: " + arg);
        } else {
            input = arg;
        }
    }
    if (input.empty() || png.empty())
        return mistake(input.empty() ? "" : "no --png OUT.png given");

    // Nothing is opened for writing before this.
    std::string error;
    if (!prndecode::check_picture_path(input, png, error)) {
        std::fprintf(stderr, "prndecode: %s\n", error.c_str());
        return 1;
    }
    safeio::Temporary_Cleanup cleanup;
    safeio::Input_File in;
    if (!in.open(input, safeio::Kind::stream, error)) {
        std::fprintf(stderr, "prndecode: %s\n", error.c_str());
        return 1;
    }
    // Block by block and row by row: a page of any size takes no more
    // memory than a band. A pipe is read once, so its blocks are kept for
    // the picture to read again.
    std::vector<prndecode::Job> jobs;
    prndecode::DecodeError decode_error;
    Stream_Copy kept;
    std::string source = input;
    bool decoded;
    if (in.size() >= 0) {
        decoded = prndecode::decode_input(in, jobs, decode_error);
    } else {
        if (!kept.make(error)) {
            std::fprintf(stderr, "prndecode: %s\n", error.c_str());
            return 1;
        }
        source = kept.path();
        decoded = prndecode::decode_input(in, jobs, decode_error,
                                          [&kept](const char(&tag)[4], const std::vector<uint8_t>& payload,
                                                  uint64_t offset, prndecode::DecodeError& failed) {
                                              failed.offset = offset;
                                              return kept.add(tag, payload, failed.message);
                                          });
    }
    if (!decoded) {
        std::fprintf(stderr, "prndecode: %s: %s\n", input.c_str(), prndecode::describe(decode_error).c_str());
        return 1;
    }
    if (static_cast<std::size_t>(copy) > jobs.size() || jobs[copy - 1].pages.empty()) {
        std::fprintf(stderr, "prndecode: %s holds %zu copies; copy %lld has no page\n", input.c_str(), jobs.size(),
                     copy);
        return 1;
    }
    const prndecode::Page& page = jobs[copy - 1].pages.front();
    bool written;
    {
        prndecode::TerminalBar bar;
        written =
            prndecode::write_png(source, page, png, error, [&bar](uint32_t done, uint32_t rows) { bar(done, rows); });
    }
    if (!written) {
        std::fprintf(stderr, "prndecode: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %u x %u pixels, copy %lld of %zu\n", png.c_str(), page.width, page.rows, copy, jobs.size());
    return 0;
}
