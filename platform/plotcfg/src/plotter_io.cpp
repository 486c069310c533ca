// The plotter output object, plot files that appear whole or not at all, and
// the counting progress object.
#include "plotcfg.h"
#include "plotcfg_temporaries.h"
#include "plotcfg_testing.h"

#include <win32_host.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

HT_Plot_Progress::~HT_Plot_Progress() = default;
HT_Plot_Sink::~HT_Plot_Sink() = default;

int HT_Counting_Progress::abort_query(int)
{
    ++m_queries;
    return m_cancel_at > 0 && m_queries >= m_cancel_at ? 1 : 0;
}

HT_Plot_File::~HT_Plot_File() { discard(); }

namespace {

std::string describe(const std::string& path, const std::string& what, int error)
{
    return path + ": " + what + (error ? std::string(": ") + std::strerror(error) : std::string());
}

// Where a plot to a path goes. A link is followed, so that the file it
// names is replaced and the link stays.
struct Plot_Target {
    std::string path;
    struct stat info;
    bool exists = false;
};

// Null when a plot file can be made for `path`; else what stands in the
// way, with the system's reason in `error` (0 for none).
const char* examine(const std::string& path, Plot_Target& target, int& error)
{
    error = 0;
    target.path = path;
    if (path.empty())
        return "no file name";
    target.exists = stat(path.c_str(), &target.info) == 0;
    if (target.exists) {
        if (char* real = realpath(path.c_str(), nullptr)) {
            target.path = real;
            std::free(real);
        }
        if (S_ISDIR(target.info.st_mode))
            return "is a folder";
        // A device or a pipe is written in place; a file that may not be
        // written is not replaced, which would get round its mode.
        const bool device = !S_ISREG(target.info.st_mode);
        if (access(target.path.c_str(), W_OK) != 0) {
            error = errno;
            return device ? "cannot be opened" : "cannot be written";
        }
        if (device)
            return nullptr;
    }
    // The temporary file beside the target needs a folder that takes one.
    const std::size_t slash = target.path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.path.substr(0, slash + 1);
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        error = errno;
        return "cannot be written";
    }
    return nullptr;
}

}  // namespace

bool HT_Plot_File::check(const std::string& path, std::string& error)
{
    Plot_Target target;
    int reason = 0;
    const char* what = examine(path, target, reason);
    if (what)
        error = describe(path, what, reason);
    return !what;
}

bool HT_Plot_File::fail(const std::string& what, int error)
{
    if (!m_failed)
        m_error = describe(m_path, what, error);
    m_failed = true;
    return false;
}

bool HT_Plot_File::open(const std::string& path)
{
    discard();
    m_path = path;
    m_temp.clear();
    m_failed = m_committed = false;
    m_written = 0;
    m_error.clear();
    Plot_Target target;
    int reason = 0;
    if (const char* what = examine(path, target, reason))
        return fail(what, reason);
    const struct stat& info = target.info;
    const bool exists = target.exists;
    if (exists && !S_ISREG(info.st_mode)) {
        m_fd = ::open(target.path.c_str(), O_WRONLY | O_CLOEXEC);
        return m_fd >= 0 || fail("cannot be opened", errno);
    }
    const std::size_t slash = target.path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target.path : target.path.substr(slash + 1);
    // The name is cut so that the temporary name stays within NAME_MAX.
    std::string temp = folder + "." + name.substr(0, 200) + ".XXXXXX";
    m_fd = plotcfg::create_temporary(temp, O_CLOEXEC, m_slot);
    if (m_fd < 0)
        return fail("cannot be written", errno);
    m_temp = temp;
    // mkostemp leaves the file to its owner alone; the plot gets the owner
    // and mode the old file had (as far as we may give them), or the usual
    // mode for a new file.
    mode_t mode = exists ? info.st_mode & 07777 : 0;
    if (exists && fchown(m_fd, info.st_uid, info.st_gid) != 0)
        mode &= 0777;
    if (!exists) {
        const mode_t mask = umask(022);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(m_fd, mode);
    m_path = target.path;
    return true;
}

DWORD HT_Plot_File::write(const void* data, DWORD length)
{
    if (m_fd < 0 || m_failed || !data)
        return 0;
    if (plotcfg::detail::take_plot_file_fault(0)) {
        fail("cannot be written", ENOSPC);
        return 0;
    }
    const auto allowed = static_cast<DWORD>(plotcfg::detail::plot_file_allowed(length));
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    DWORD done = 0;
    while (done < allowed) {
        const ssize_t n = ::write(m_fd, bytes + done, std::min<DWORD>(allowed - done, INT_MAX));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail("cannot be written", n < 0 ? errno : ENOSPC);
            break;
        }
        done += static_cast<DWORD>(n);
    }
    if (done < length)
        fail("cannot be written", ENOSPC);
    m_written += done;
    plotcfg::detail::plot_file_written(m_written);
    return done;
}

bool HT_Plot_File::close()
{
    if (m_fd < 0)
        return !m_failed;
    // A full disk can show only when the data is flushed or the file closed.
    if (!m_temp.empty() && fsync(m_fd) != 0)
        fail("cannot be flushed", errno);
    if (::close(m_fd) != 0)
        fail("cannot be closed", errno);
    m_fd = -1;
    if (plotcfg::detail::take_plot_file_fault(1))
        fail("cannot be closed", EIO);
    return !m_failed;
}

bool HT_Plot_File::commit()
{
    if ((m_fd >= 0 && !close()) || m_failed) {
        discard();
        return false;
    }
    if (m_temp.empty() || m_committed)
        return true;
    const bool injected = plotcfg::detail::take_plot_file_fault(2);
    if (injected || std::rename(m_temp.c_str(), m_path.c_str()) != 0) {
        fail("cannot be put in place", injected ? EIO : errno);
        discard();
        return false;
    }
    m_committed = true;
    m_temp.clear();
    plotcfg::release_temporary(m_slot);
    m_slot = -1;
    return true;
}

void HT_Plot_File::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temp.empty() && !m_committed)
        ::unlink(m_temp.c_str());
    m_temp.clear();
    plotcfg::release_temporary(m_slot);
    m_slot = -1;
}

HT_Plotter_IO::HT_Plotter_IO(HT_Smart_Pointer<HT_Error_Handler> error_handler)
    : m_error_handler(std::move(error_handler))
{
}

HT_Plotter_IO::~HT_Plotter_IO()
{
    close();
    if (plotcfg::last_plotter_io() == this)
        plotcfg::forget_plotter_io();
}

void HT_Plotter_IO::set_plotter_definition(const HT_Plotter_Definition* definition) { m_definition = definition; }

void HT_Plotter_IO::start_document(const HT_Document_Info* info)
{
    m_document = info ? info->document_name : HT_String();
}

namespace {

HT_AutoCAD_Shoebox* autocad_shoebox(const HT_Plotter_Definition* definition, HT_Smart_Pointer<HT_Shoebox>& box,
                                    HT_Smart_Pointer<HT_AutoCAD_Shoebox>& acad)
{
    box = definition ? definition->get_shoebox() : nullptr;
    acad = box ? box->get_autocad_shoebox() : nullptr;
    return acad.get();
}

}  // namespace

bool HT_Plotter_IO::open()
{
    close();
    if (m_open_fails)
        return false;
    HT_String name;
    HT_Smart_Pointer<HT_Shoebox> box;
    HT_Smart_Pointer<HT_AutoCAD_Shoebox> acad;
    if (autocad_shoebox(m_definition, box, acad))
        name = acad->get_plot_file_name();
    m_failed = false;
    m_sink = plotcfg::plot_sink();
    if (m_sink) {
        if (!m_sink->open(name)) {
            m_sink = nullptr;
            return false;
        }
    } else if (!name.empty()) {
        m_file.reset(new HT_Plot_File);
        if (!m_file->open(win32::unix_path(name.c_str()))) {
            m_file.reset();
            return false;
        }
    }
    m_open = true;
    ++m_open_count;
    return true;
}

void HT_Plotter_IO::set_output_mode(int mode) { m_mode = mode; }

DWORD HT_Plotter_IO::write(const void* data, DWORD length)
{
    if (!m_open || !data)
        return 0;
    std::int64_t take = length;
    if (m_limit >= 0)
        take = std::max<std::int64_t>(0, std::min<std::int64_t>(take, m_limit - m_written));
    if (m_sink) {
        take = m_sink->write(data, static_cast<DWORD>(take));
    } else if (m_file) {
        take = m_file->write(data, static_cast<DWORD>(take));
    } else {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        m_memory.insert(m_memory.end(), bytes, bytes + take);
    }
    m_written += take;
    if (take < length)
        m_failed = true;
    return static_cast<DWORD>(take);
}

void HT_Plotter_IO::close()
{
    if (!m_open)
        return;
    m_open = false;
    if (m_sink)
        m_sink->close();
    m_sink = nullptr;
    if (!m_file)
        return;
    const bool whole = !m_failed && m_file->commit();
    if (!whole)
        m_file->discard();
    // A plot file that did not come out whole is a short write of the job,
    // even when only the close showed it.
    if (!whole && !m_failed) {
        m_failed = true;
        HT_Smart_Pointer<HT_Shoebox> box;
        HT_Smart_Pointer<HT_AutoCAD_Shoebox> acad;
        if (autocad_shoebox(m_definition, box, acad) && acad->get_progress())
            acad->get_progress()->report_status(HT_Plot_Progress::status_short_write);
    }
    m_file.reset();
}
