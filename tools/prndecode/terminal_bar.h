// A bar on the terminal that follows the rows of a picture being written.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace prndecode {

// The rows written as a bar on stderr when it is a terminal, redrawn when
// its percentage changes; the same bar as the host program's plot.
class TerminalBar {
public:
    TerminalBar() : shown_(isatty(STDERR_FILENO) ? -1 : -2) {}
    ~TerminalBar()
    {
        if (shown_ >= 0)
            std::fputc('\n', stderr);
    }
    void operator()(uint32_t done, uint32_t rows)
    {
        const int percent = rows ? static_cast<int>(100.0 * done / rows) : 100;
        if (shown_ == -2 || percent == shown_)
            return;
        shown_ = percent;
        std::fprintf(stderr, "\r[%.*s%.*s] %d%% ", percent / 4, "#########################", 25 - percent / 4,
                     ".........................", percent);
        std::fflush(stderr);
    }

private:
    int shown_;  // the percentage on show; -1 none yet, -2 not a terminal
};

}  // namespace prndecode
