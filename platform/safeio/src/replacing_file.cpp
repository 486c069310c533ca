// Files the user sees appear whole or not at all: written to a held
// temporary beside the final target and renamed over it once complete.
#include "safeio.h"
#include "internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace safeio {

namespace {

std::string describe(const std::string& path, const char* what, const std::string& reason)
{
    return path + ": " + what + (reason.empty() ? std::string() : ": " + reason);
}

std::string reason_of(int error) { return error ? std::strerror(error) : std::string(); }

std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A hidden name beside the target. The target's name is cut (at a
// character) so that the temporary's stays within NAME_MAX even for a
// target name of the full length: only the target's own name can be too
// long.
std::string temporary_template(const std::string& target)
{
    const std::string folder = folder_of(target);
    std::string name = target.substr(folder.size());
    std::size_t cut = std::min<std::size_t>(name.size(), 200);
    while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return folder + "." + name.substr(0, cut) + ".XXXXXX";
}

struct Target {
    std::string path;  // the final name, links followed
    struct stat info;
    bool exists = false;
    bool in_place() const { return exists && !S_ISREG(info.st_mode); }
};

// Null when the target can be written by what the names and modes say;
// else what stands in the way, with the reason in `reason`.
const char* examine(const std::string& path, bool allow_device, Target& target, std::string& reason)
{
    reason.clear();
    if (path.empty())
        return "no file name";
    target.path = final_path(path);
    target.exists = stat(target.path.c_str(), &target.info) == 0;
    if (!target.exists) {
        // A name too long, a file standing as a folder, a folder we may
        // not search: the name itself can never be made.
        if (errno != ENOENT) {
            reason = reason_of(errno);
            return "cannot be written";
        }
        return nullptr;
    }
    if (S_ISDIR(target.info.st_mode))
        return "is a folder";
    const bool device = !S_ISREG(target.info.st_mode);
    if (device && !allow_device)
        return "is not a regular file (a pipe or a device)";
    // A file that may not be written is not replaced, which would get
    // round its mode.
    if (access(target.path.c_str(), W_OK) != 0) {
        reason = reason_of(errno);
        return device ? "cannot be opened" : "cannot be written";
    }
    if (device)
        return nullptr;
    // In a sticky folder (/tmp) only the owner of a file or of the folder
    // may rename over it; creating the temporary would still succeed.
    struct stat folder;
    const std::string name = folder_of(target.path);
    const uid_t me = geteuid();
    if (stat(name.empty() ? "." : name.c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) && me != 0 &&
        target.info.st_uid != me && folder.st_uid != me) {
        reason = "it belongs to another user in a folder where only owners replace files";
        return "may not be replaced";
    }
    return nullptr;
}

}  // namespace

Replacing_File::~Replacing_File() { discard(); }

bool Replacing_File::check(const std::string& path, std::string& error, bool allow_device)
{
    Target target;
    std::string reason;
    const char* what = examine(path, allow_device, target, reason);
    // The folder's say is had by asking it: a temporary is made and
    // removed (held meanwhile, and not shown to the tests' observer).
    if (!what && !target.in_place()) {
        std::string temp = temporary_template(target.path);
        int slot = -1;
        const int fd = detail::hold_temporary(temp, O_CLOEXEC, slot);
        if (fd < 0) {
            what = "cannot be written";
            reason = reason_of(errno);
        } else {
            ::close(fd);
            ::unlink(temp.c_str());
            release_temporary(slot);
        }
    }
    if (what)
        error = describe(path, what, reason);
    return !what;
}

bool Replacing_File::fail(const char* what, const std::string& reason)
{
    if (!m_failed)
        m_error = describe(m_path, what, reason);
    m_failed = true;
    return false;
}

bool Replacing_File::open(const std::string& path, bool allow_device)
{
    discard();
    m_path = path;
    m_failed = false;
    m_written = 0;
    m_error.clear();
    Target target;
    std::string reason;
    if (const char* what = examine(path, allow_device, target, reason))
        return fail(what, reason);
    if (target.in_place()) {
        m_fd = ::open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0)
            return fail("cannot be opened", reason_of(errno));
        m_path = target.path;
        m_open = true;
        return true;
    }
    std::string temp = temporary_template(target.path);
    m_fd = create_temporary(temp, O_CLOEXEC, m_slot);
    if (m_fd < 0)
        return fail("cannot be written", reason_of(errno));
    m_temp = temp;
    m_open = true;
    // mkostemp leaves the file to its owner alone: the new file gets the
    // owner and mode the old one had (the owner as far as we may give it,
    // and no set-id bits for another owner), or the usual mode for a new
    // file.
    const struct stat& info = target.info;
    mode_t mode = 0;
    if (target.exists) {
        mode = info.st_mode & 07777;
        if (fchown(m_fd, info.st_uid, info.st_gid) != 0)
            mode &= 0777;
    } else {
        const mode_t mask = umask(022);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(m_fd, mode) != 0) {
        fail("cannot be written", reason_of(errno));
        discard();
        return false;
    }
    m_path = target.path;
    return true;
}

std::size_t Replacing_File::write_some(const void* data, std::size_t length)
{
    if (m_fd < 0 || m_failed || !data || length == 0)
        return 0;
    if (detail::take_fault(detail::Fault::write)) {
        fail("cannot be written", reason_of(ENOSPC));
        return 0;
    }
    const auto allowed = static_cast<std::size_t>(detail::allowed(static_cast<long long>(length)));
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < allowed) {
        const ssize_t n = ::write(m_fd, bytes + done, std::min<std::size_t>(allowed - done, INT_MAX));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail("cannot be written", reason_of(n < 0 ? errno : ENOSPC));
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (done < length)
        fail("cannot be written", reason_of(ENOSPC));
    m_written += static_cast<std::int64_t>(done);
    detail::written(m_written);
    return done;
}

bool Replacing_File::write(const void* data, std::size_t length)
{
    return write_some(data, length) == length && !m_failed;
}

bool Replacing_File::close()
{
    if (m_fd < 0)
        return !m_failed;
    // A full disk can show only when the data is flushed or the file
    // closed. A device or a pipe takes no fsync.
    if (!m_temp.empty()) {
        if (detail::take_fault(detail::Fault::flush))
            fail("cannot be flushed", reason_of(EIO));
        else if (fsync(m_fd) != 0)
            fail("cannot be flushed", reason_of(errno));
    }
    if (::close(m_fd) != 0)
        fail("cannot be closed", reason_of(errno));
    m_fd = -1;
    return !m_failed;
}

bool Replacing_File::commit()
{
    if (!m_open || !close()) {
        discard();
        return false;
    }
    if (!m_temp.empty()) {
        const bool injected = detail::take_fault(detail::Fault::rename);
        if (injected || std::rename(m_temp.c_str(), m_path.c_str()) != 0) {
            fail("cannot be put in place", reason_of(injected ? EIO : errno));
            discard();
            return false;
        }
        // The name is the target's now: nothing to remove on a signal.
        release_temporary(m_slot);
        m_slot = -1;
        m_temp.clear();
    }
    m_open = false;
    return true;
}

void Replacing_File::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temp.empty())
        ::unlink(m_temp.c_str());
    m_temp.clear();
    release_temporary(m_slot);
    m_slot = -1;
    m_open = false;
}

bool replace_file(const std::string& path, const std::string& text, std::string& error)
{
    Replacing_File file;
    if (file.open(path, false) && file.write(text.data(), text.size()) && file.commit())
        return true;
    error = file.error();
    return false;
}

}  // namespace safeio
