// Files the user sees appear whole or not at all: written to a held
// temporary beside the final target and renamed over it once complete.
#include "safeio.h"
#include "internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <system_error>
#include <vector>

namespace safeio {

namespace {

std::string describe(const std::string& path, const std::string& what, int error, const std::string& reason)
{
    std::string text = path + ": " + what;
    if (!reason.empty() || error)
        text += ": " + (!reason.empty() ? reason : std::string(std::strerror(error)));
    return text;
}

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
    std::string path;  // the final name
    struct stat info;
    bool exists = false;
    int descriptor = -1;  // a descriptor of ours that the name leads to
    bool in_place() const { return descriptor >= 0 || (exists && !S_ISREG(info.st_mode)); }
};

// What stands in the way of writing the target, by what the names and
// modes say: none when `what` is empty; else what, with the system's error
// or a reason of our own.
struct Obstacle {
    std::string what = {};
    int error = 0;
    std::string reason = {};
};

// The way of a name, part by part.
std::deque<std::string> parts_of(const std::string& path)
{
    std::deque<std::string> parts;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t stop = path.find('/', start);
        if (stop == std::string::npos)
            stop = path.size();
        if (stop > start)
            parts.push_back(path.substr(start, stop - start));
        start = stop + 1;
    }
    return parts;
}

// The first link on the way of `path` that another user made in a sticky
// folder everyone may write to, unless that user owns the folder: the
// kernel's protected_symlinks rule, which the rename into place would get
// round. The name's own link counts only when `last` is followed. Empty
// when there is none.
std::string protected_link(const std::string& path, bool last)
{
    std::string done;  // the way so far, links followed; empty: the root
    if (path[0] != '/') {
        char* here = getcwd(nullptr, 0);
        if (!here)
            return {};
        done = here;
        free(here);
        if (done == "/")
            done.clear();
    }
    std::deque<std::string> rest = parts_of(path);
    const uid_t me = geteuid();
    for (int links = 0; !rest.empty() && links <= 40;) {
        const std::string part = rest.front();
        rest.pop_front();
        if (part == ".")
            continue;
        if (part == "..") {
            done.erase(std::min(done.size(), done.find_last_of('/')));
            continue;
        }
        const std::string next = done + "/" + part;
        struct stat link;
        if (lstat(next.c_str(), &link) != 0 || !S_ISLNK(link.st_mode) || (rest.empty() && !last)) {
            done = next;
            continue;
        }
        struct stat folder;
        const mode_t shared = S_ISVTX | S_IWOTH;
        if (stat(done.empty() ? "/" : done.c_str(), &folder) == 0 && (folder.st_mode & shared) == shared &&
            link.st_uid != me && link.st_uid != folder.st_uid)
            return next;
        char to[PATH_MAX];
        const ssize_t n = readlink(next.c_str(), to, sizeof to);
        if (n <= 0 || n >= static_cast<ssize_t>(sizeof to))
            return {};
        ++links;
        const std::string target(to, static_cast<std::size_t>(n));
        const std::deque<std::string> more = parts_of(target);
        rest.insert(rest.begin(), more.begin(), more.end());
        if (target[0] == '/')
            done.clear();
    }
    return {};
}

// A temporary that cannot be made beside the target: a folder that is
// there but takes no new file is named, the file itself may well be
// writable; a missing folder shows in the name.
Obstacle no_temporary(const std::string& target, int error)
{
    if (error != EACCES && error != EPERM && error != EROFS && error != ENOSPC && error != EDQUOT)
        return {"cannot be written", error};
    namespace fs = std::filesystem;
    const std::string folder = folder_of(target);
    std::error_code ec;
    std::string shown = fs::absolute(folder.empty() ? "." : folder, ec).lexically_normal().string();
    if (shown.size() > 1 && shown.back() == '/')
        shown.pop_back();
    return {"its folder " + shown + " takes no new file", error};
}

Obstacle examine(const std::string& path, bool allow_device, Links links, Target& target)
{
    if (path.empty())
        return {"no file name"};
    // A stream the process holds is written through its descriptor: a
    // name of it (/dev/stdout) leads to the file or pipe it holds only by
    // way of a link no rename may replace, or to a file with no name left.
    target.descriptor = detail::named_descriptor(path);
    if (target.descriptor >= 0) {
        target.path = path;
        if (!allow_device)
            return {"is a stream the program holds open, not a file"};
        const int flags = fcntl(target.descriptor, F_GETFL);
        if (flags < 0 || fstat(target.descriptor, &target.info) != 0)
            return {"cannot be opened", EBADF};
        target.exists = true;
        if (S_ISDIR(target.info.st_mode))
            return {"is a folder"};
        if ((flags & O_ACCMODE) == O_RDONLY || (flags & O_PATH))
            return {"cannot be written", EBADF, "it is open for reading only"};
        return {};
    }
    const std::string link = protected_link(path, links == Links::follow);
    if (!link.empty())
        return {"may not be followed", EACCES,
                link + " is another user's link in a sticky folder that everyone may write to"};
    target.path = links == Links::follow ? final_path(path) : path;
    target.exists = (links == Links::follow ? stat(target.path.c_str(), &target.info)
                                            : lstat(target.path.c_str(), &target.info)) == 0;
    if (!target.exists) {
        // A name too long, a file standing as a folder, a folder we may
        // not search: the name itself can never be made.
        if (errno != ENOENT)
            return {"cannot be written", errno};
        return {};
    }
    // A link to be replaced is no file of ours to keep the mode of.
    if (S_ISLNK(target.info.st_mode)) {
        target.exists = false;
        return {};
    }
    if (S_ISDIR(target.info.st_mode))
        return {"is a folder"};
    const bool device = !S_ISREG(target.info.st_mode);
    if (device && !allow_device)
        return {"is not a regular file (a pipe or a device)"};
    // A socket takes no data by its name: open() would fail only once the
    // data is there to write.
    if (device && !S_ISFIFO(target.info.st_mode) && !S_ISCHR(target.info.st_mode) && !S_ISBLK(target.info.st_mode))
        return {"cannot be written", 0,
                std::string("it is ") + (S_ISSOCK(target.info.st_mode) ? "a socket" : "no file") +
                    "; an output is a file, a pipe, a terminal or a device"};
    // A file that may not be written is not replaced, which would get
    // round its mode.
    if (access(target.path.c_str(), W_OK) != 0)
        return {device ? "cannot be opened" : "cannot be written", errno};
    if (device)
        return {};
    // In a sticky folder (/tmp) only the owner of a file or of the folder
    // may rename over it; creating the temporary would still succeed.
    struct stat folder;
    const std::string name = folder_of(target.path);
    const uid_t me = geteuid();
    if (stat(name.empty() ? "." : name.c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) && me != 0 &&
        target.info.st_uid != me && folder.st_uid != me)
        return {"may not be replaced", EPERM, "it belongs to another user in a folder where only owners replace files"};
    return {};
}

// Extended attributes and access lists go with the file where the file
// system and our rights take them, as the owner does. File capabilities
// never do: the kernel takes them from any file that is written.
void copy_attributes(const std::string& from, int to)
{
    const ssize_t listed = listxattr(from.c_str(), nullptr, 0);
    if (listed <= 0)
        return;
    std::vector<char> names(static_cast<std::size_t>(listed));
    const ssize_t size = listxattr(from.c_str(), names.data(), names.size());
    std::vector<char> value;
    for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names.data() + at)) + 1) {
        const char* name = names.data() + at;
        if (std::strcmp(name, "security.capability") == 0)
            continue;
        const ssize_t length = getxattr(from.c_str(), name, nullptr, 0);
        if (length < 0)
            continue;
        value.resize(static_cast<std::size_t>(length) + 1);
        const ssize_t got = getxattr(from.c_str(), name, value.data(), value.size());
        if (got >= 0)
            fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0);
    }
}

}  // namespace

Replacing_File::~Replacing_File() { discard(); }

bool Replacing_File::check(const std::string& path, std::string& error, bool allow_device, Links links)
{
    Target target;
    Obstacle obstacle = examine(path, allow_device, links, target);
    // The folder's say is had by asking it: a temporary is made and
    // removed (held meanwhile, and not shown to the tests' observer).
    if (obstacle.what.empty() && !target.in_place()) {
        std::string temp = temporary_template(target.path);
        int slot = -1;
        const int fd = detail::hold_temporary(temp, O_CLOEXEC, slot);
        if (fd < 0) {
            obstacle = no_temporary(target.path, errno);
        } else {
            ::close(fd);
            ::unlink(temp.c_str());
            release_temporary(slot);
        }
    }
    if (!obstacle.what.empty())
        error = describe(path, obstacle.what, obstacle.error, obstacle.reason);
    return obstacle.what.empty();
}

bool Replacing_File::writes_in_place(const std::string& path)
{
    Target target;
    return examine(path, true, Links::follow, target).what.empty() && target.in_place();
}

bool Replacing_File::fail(const std::string& what, int error, const std::string& reason)
{
    if (!m_failed) {
        m_error = describe(m_path, what, error, reason);
        m_errno = error;
    }
    m_failed = true;
    return false;
}

bool Replacing_File::open(const std::string& path, bool allow_device, Links links)
{
    discard();
    m_path = path;
    m_failed = false;
    m_errno = 0;
    m_written = 0;
    m_error.clear();
    Target target;
    const Obstacle obstacle = examine(path, allow_device, links, target);
    if (!obstacle.what.empty())
        return fail(obstacle.what, obstacle.error, obstacle.reason);
    if (target.descriptor >= 0) {
        // Its own descriptor, sharing the stream's place and its append.
        m_fd = fcntl(target.descriptor, F_DUPFD_CLOEXEC, 0);
        if (m_fd < 0)
            return fail("cannot be opened", errno);
        m_open = true;
        return true;
    }
    if (target.in_place()) {
        m_fd = ::open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0)
            return fail("cannot be opened", errno);
        m_path = target.path;
        m_open = true;
        return true;
    }
    std::string temp = temporary_template(target.path);
    m_fd = create_temporary(temp, O_CLOEXEC, m_slot);
    if (m_fd < 0) {
        const Obstacle refused = no_temporary(target.path, errno);
        return fail(refused.what, refused.error);
    }
    m_temp = temp;
    m_open = true;
    // mkostemp leaves the file to its owner alone: the new file gets the
    // owner, attributes and mode the old one had (the owner as far as we
    // may give it, and no set-id bits for another owner), or the usual
    // mode for a new file.
    const struct stat& info = target.info;
    mode_t mode = 0;
    if (target.exists) {
        mode = info.st_mode & 07777;
        if (fchown(m_fd, info.st_uid, info.st_gid) != 0)
            mode &= 0777;
        copy_attributes(target.path, m_fd);
    } else {
        const mode_t mask = umask(022);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(m_fd, mode) != 0) {
        fail("cannot be written", errno);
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
        fail("cannot be written", ENOSPC);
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
            fail("cannot be written", n < 0 ? errno : ENOSPC);
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (done < length)
        fail("cannot be written", ENOSPC);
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
            fail("cannot be flushed", EIO);
        else if (fsync(m_fd) != 0)
            fail("cannot be flushed", errno);
    }
    if (::close(m_fd) != 0)
        fail("cannot be closed", errno);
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
            fail("cannot be put in place", injected ? EIO : errno);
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
