// prndecode IN.prn --png OUT.png [--copy N]: writes copy N (from 1; the
// first by default) of a printer data stream as a PNG picture of its first
// page. Exit status 0 on success, 1 when the stream or the picture fails,
// 2 for a wrong command line. On a terminal, a bar shows how far the
// picture got.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "prndecode.h"
#include "terminal_bar.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: prndecode IN.prn --png OUT.png [--copy N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string input, png;
    long copy = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--png" && i + 1 < argc) {
            png = argv[++i];
        } else if (arg == "--copy" && i + 1 < argc) {
            char* end = nullptr;
            copy = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || copy < 1)
                return usage();
        } else if (input.empty() && !arg.empty() && arg[0] != '-') {
            input = arg;
        } else {
            return usage();
        }
    }
    if (input.empty() || png.empty())
        return usage();

    // Block by block and row by row: a page of any size takes no more
    // memory than a band.
    std::vector<prndecode::Job> jobs;
    prndecode::DecodeError error;
    if (!prndecode::decode_file(input, jobs, error)) {
        std::fprintf(stderr, "prndecode: %s: offset %llu: %s\n", input.c_str(),
                     static_cast<unsigned long long>(error.offset), error.message.c_str());
        return 1;
    }
    if (static_cast<size_t>(copy) > jobs.size() || jobs[copy - 1].pages.empty()) {
        std::fprintf(stderr, "prndecode: %s holds %zu copies; copy %ld has no page\n", input.c_str(), jobs.size(),
                     copy);
        return 1;
    }
    const prndecode::Page& page = jobs[copy - 1].pages.front();
    std::string message;
    bool written;
    {
        prndecode::TerminalBar bar;
        written =
            prndecode::write_png(input, page, png, message, [&bar](uint32_t done, uint32_t rows) { bar(done, rows); });
    }
    if (!written) {
        std::fprintf(stderr, "prndecode: %s: %s\n", png.c_str(), message.c_str());
        return 1;
    }
    std::printf("%s: %u x %u pixels, copy %ld of %zu\n", png.c_str(), page.width, page.rows, copy, jobs.size());
    return 0;
}
