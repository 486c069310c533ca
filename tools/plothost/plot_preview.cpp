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

namespace {

// The temporary folder as the C++ library finds it: the first of these
// variables that is set, else /tmp. Says which variable named it.
std::string temporary_folder(std::string& named_by)
{
    for (const char* variable : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            named_by = variable;
            return value;
        }
    }
    named_by.clear();
    return "/tmp";
}

}  // namespace

Preview_Data::~Preview_Data()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_path.empty())
        ::unlink(m_path.c_str());
    safeio::release_temporary(m_slot);
}

bool Preview_Data::make()
{
    std::string named_by;
    const std::string folder = temporary_folder(named_by);
    std::string templ = folder + (folder.back() == '/' ? "" : "/") + "plothost-XXXXXX";
    m_fd = safeio::create_temporary(templ, O_CLOEXEC, m_slot);
    if (m_fd < 0) {
        m_error = "no temporary file for the preview in " + folder +
                  (named_by.empty() ? std::string() : " (named by " + named_by + ")") + ": " + std::strerror(errno);
        return false;
    }
    m_path = templ;
    return true;
}

bool Preview_Data::write(const void* data, std::size_t length)
{
    if (m_fd < 0 || failed())
        return false;
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = ::write(m_fd, bytes, std::min<std::size_t>(length, INT_MAX));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_error = m_path + " (the printer data for the preview): cannot be written: " +
                      std::strerror(n < 0 ? errno : ENOSPC);
            return false;
        }
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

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
