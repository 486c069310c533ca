// prndecode IN.prn --png OUT.png [--copy N]: writes the first page of copy
// N (from 1; the first by default) of a printer data stream as a PNG
// picture, which replaces OUT.png only when whole. IN.prn may be a pipe.
// Exit status 0 on success, 1 when the stream or the picture fails or the
// picture would replace the stream, 64 for a wrong command line. On a
// terminal, a bar shows how far the picture got.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <safeio.h>

#include "blocks.h"
#include "prndecode.h"
#include "terminal_bar.h"

namespace {

// A plot has at most this many copies.
constexpr long long kMaxCopy = prndecode::kMaxCopies;

int usage()
{
    std::printf(
        "usage: prndecode IN.prn --png OUT.png [--copy N]\n"
        "Writes the first page of one copy of a printer data stream as a PNG picture.\n"
        "\n"
        "  IN.prn          the printer data stream: a file, or a pipe such as /dev/stdin\n"
        "  --png OUT.png   the picture; it replaces OUT.png only when it is whole\n"
        "  --copy N        the copy whose page is written, 1 to %lld (default 1)\n"
        "  -h, --help      prints this text\n"
        "  --version       prints the program's version\n"
        "  --              ends the options: what follows is IN.prn\n",
        kMaxCopy);
    return 0;
}

int mistake(const std::string& what)
{
    std::fprintf(stderr, "prndecode: %s\nTry 'prndecode --help'.\n", what.c_str());
    return 64;
}

// The block as it came, header and payload, into the copy of a stream.
bool keep_block(safeio::Scratch_File& kept, const char (&tag)[4], const std::vector<uint8_t>& payload)
{
    uint8_t header[prndecode::kBlockHeaderBytes];
    std::memcpy(header, tag, 4);
    for (int i = 0; i < 4; ++i)
        header[4 + i] = static_cast<uint8_t>(payload.size() >> (8 * i));
    return kept.write(header, sizeof header) && kept.write(payload.data(), payload.size());
}

}  // namespace

int main(int argc, char** argv)
{
    std::string input, png;
    long long copy = 1;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options && arg == "--") {
            options = false;
            continue;
        }
        if (options && (arg == "-h" || arg == "--help"))
            return usage();
        if (options && arg == "--version") {
            std::printf("prndecode %s\n", VELKO_VERSION_TEXT);
            return 0;
        }
        if (options && (arg == "--png" || arg == "--copy") && i + 1 == argc)
            return mistake(arg + " needs a value");
        if (options && arg == "--png") {
            png = argv[++i];
        } else if (options && arg == "--copy") {
            const std::string value = argv[++i];
            const safeio::Number number = safeio::parse_integer(value, 1, kMaxCopy, copy);
            if (number != safeio::Number::ok)
                return mistake("--copy " + value + ": " + safeio::number_problem(number, 1, kMaxCopy));
        } else if (options && !arg.empty() && arg[0] == '-') {
            return mistake("unknown option " + arg);
        } else if (!input.empty()) {
            return mistake("one stream at a time: " + arg);
        } else {
            input = arg;
        }
    }
    if (input.empty())
        return mistake("no stream IN.prn given");
    if (png.empty())
        return mistake("no --png OUT.png given");

    // Nothing but the picture goes where the picture goes: decided before
    // the picture takes the place of a file standard output may be.
    std::FILE* const says = safeio::is_standard_output(png) ? stderr : stdout;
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
    safeio::Scratch_File kept("prndecode", "the stream");
    std::string source = input;
    bool decoded;
    if (in.size() >= 0) {
        decoded = prndecode::decode_input(in, jobs, decode_error);
    } else {
        if (!kept.make()) {
            std::fprintf(stderr, "prndecode: %s\n", kept.error().c_str());
            return 1;
        }
        source = kept.path();
        decoded = prndecode::decode_input(in, jobs, decode_error,
                                          [&kept](const char(&tag)[4], const std::vector<uint8_t>& payload, uint64_t,
                                                  prndecode::DecodeError&) { return keep_block(kept, tag, payload); });
        // A stream that cannot be kept cannot be pictured: said as the
        // kept file's failure, not the stream's.
        if (kept.failed()) {
            std::fprintf(stderr, "prndecode: %s\n", kept.error().c_str());
            return 1;
        }
    }
    if (!decoded) {
        std::fprintf(stderr, "prndecode: %s: %s\n", input.c_str(), prndecode::describe(decode_error).c_str());
        return 1;
    }
    if (static_cast<std::size_t>(copy) > jobs.size() || jobs[copy - 1].pages.empty()) {
        std::fprintf(stderr, "prndecode: %s holds %zu %s; copy %lld has no page\n", input.c_str(), jobs.size(),
                     jobs.size() == 1 ? "copy" : "copies", copy);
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
    std::fprintf(says, "%s: %u x %u pixels, copy %lld of %zu\n", png.c_str(), page.width, page.rows, copy, jobs.size());
    return 0;
}
