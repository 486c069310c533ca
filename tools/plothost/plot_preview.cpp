// The preview: the printer data decoded back into pictures, one PNG a copy,
// and the temporary file of printer data it reads when the plot keeps none.
#include "plot_preview.h"

#include "messages.h"
#include "plot_output.h"

#include <prndecode.h>
#include <terminal_bar.h>

#include <safeio.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

bool write_preview(const std::string& data_file, const std::string& path)
{
    std::vector<prndecode::Job> jobs;
    prndecode::DecodeError error;
    if (!prndecode::decode_file(data_file, jobs, error)) {
        complain() << "the printer data cannot be previewed: " << prndecode::describe(error) << "\n";
        return false;
    }
    if (jobs.empty()) {
        complain() << "the printer data cannot be previewed: it holds no page\n";
        return false;
    }
    for (std::size_t copy = 1; copy <= jobs.size(); ++copy) {
        const std::string file = copy_path(path, copy);
        if (jobs[copy - 1].pages.empty()) {
            complain() << "copy " << copy << " has no page to preview\n";
            return false;
        }
        // The picture replaces its file only when whole.
        std::string message;
        bool written;
        {
            prndecode::TerminalBar bar;  // ends its line before the next message
            written = prndecode::write_png(data_file, jobs[copy - 1].pages[0], file, message,
                                           [&bar](uint32_t done, uint32_t rows) { bar(done, rows); });
        }
        if (!written) {
            complain() << message << "\n";
            return false;
        }
        report() << "preview of copy " << copy << " of " << jobs.size() << " written to " << file << "\n";
    }
    return true;
}
