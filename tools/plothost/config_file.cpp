// Reading, replacing and locking the host's configuration file.
#include "config_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int g_faults[4] = {0, 0, 0, 0};

bool take_fault(config_file_testing::Fault fault)
{
    int& left = g_faults[static_cast<int>(fault)];
    if (left <= 0)
        return false;
    --left;
    return true;
}

std::string with_reason(const std::string& text, int error)
{
    return error ? text + ": " + std::strerror(error) : text;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

bool write_all(int fd, const std::string& text)
{
    if (take_fault(config_file_testing::Fault::write)) {
        errno = ENOSPC;
        return false;
    }
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool flush(int fd)
{
    if (take_fault(config_file_testing::Fault::flush)) {
        errno = EIO;
        return false;
    }
    return fsync(fd) == 0;
}

bool rename_over(const std::string& from, const std::string& to)
{
    if (take_fault(config_file_testing::Fault::rename)) {
        errno = EIO;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

ConfigurationRead read_configuration_file(const std::string& path, std::string& text, std::string& error)
{
    text.clear();
    auto failed = [&](const std::string& why, int reason) {
        error = with_reason(path + ": " + why, reason);
        text.clear();
        return ConfigurationRead::failed;
    };
    // Non-blocking, so that a pipe standing under the name is opened at
    // once and refused below instead of waiting for a writer.
    const int fd = take_fault(config_file_testing::Fault::open)
                       ? (errno = EACCES, -1)
                       : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return ConfigurationRead::missing;
        return failed("cannot read the configuration", errno);
    }
    Descriptor file(fd);
    struct stat info;
    if (fstat(fd, &info) != 0)
        return failed("cannot read the configuration", errno);
    if (S_ISDIR(info.st_mode))
        return failed("is a folder, not a configuration file", 0);
    if (!S_ISREG(info.st_mode))
        return failed("is not a regular file (a pipe or a device), not a configuration file", 0);
    const std::string too_large =
        "is larger than a configuration can be (" + std::to_string(kConfigurationFileLimit) + " bytes)";
    if (info.st_size > kConfigurationFileLimit)
        return failed(too_large, 0);
    // The size may change while the file is read, or say nothing (files
    // of /proc): the bound holds for what is read too.
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed("cannot read the configuration", errno);
        if (n == 0)
            return ConfigurationRead::read;
        text.append(buffer, static_cast<std::size_t>(n));
        if (static_cast<long long>(text.size()) > kConfigurationFileLimit)
            return failed(too_large, 0);
    }
}

bool replace_configuration_file(const std::string& path, const std::string& text, std::string& error)
{
    // A link is followed, so that the file it names is replaced and the
    // link stays.
    std::string target = path;
    struct stat info;
    const bool exists = stat(path.c_str(), &info) == 0;
    if (exists) {
        if (!S_ISREG(info.st_mode)) {
            error = path + ": is not a regular file; the configuration is not written over it";
            return false;
        }
        char* real = realpath(path.c_str(), nullptr);
        if (!real) {
            error = with_reason("cannot find the file " + path + " names", errno);
            return false;
        }
        target = real;
        std::free(real);
    }
    // A name of its own per writer: writers running at once never share
    // or truncate each other's file.
    std::string temp = target + ".XXXXXX";
    const int fd = mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0) {
        error = with_reason("cannot create a file beside " + target, errno);
        return false;
    }
    // mkostemp leaves the file to its owner alone: the configuration gets
    // the mode and owner the old file had (the owner as far as we may give
    // it), or the usual mode for a new file.
    mode_t mode = 0;
    if (exists) {
        mode = info.st_mode & 07777;
        if (fchown(fd, info.st_uid, info.st_gid) != 0)
            mode &= 0777;
    } else {
        const mode_t mask = umask(022);
        umask(mask);
        mode = 0666 & ~mask;
    }
    int reason = 0;
    if (fchmod(fd, mode) != 0 || !write_all(fd, text) || !flush(fd))
        reason = errno;
    if (::close(fd) != 0 && reason == 0)
        reason = errno;
    if (reason != 0) {
        error = with_reason("cannot write the configuration " + path, reason);
        ::unlink(temp.c_str());
        return false;
    }
    if (!rename_over(temp, target)) {
        error = with_reason("cannot replace " + path, errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

ConfigurationLock::ConfigurationLock(const std::string& path)
{
    const std::string name = path + ".lock";
    // Never through a link: one planted under the name would have us
    // create or lock a file of someone else's choosing.
    m_fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        m_error = errno == ELOOP ? "the lock file " + name + " is a symbolic link; remove it, plothost creates its own"
                                 : with_reason("cannot open the lock file " + name, errno);
        return;
    }
    struct stat info;
    if (fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        m_error = "the lock file " + name + " is not a regular file; remove it, plothost creates its own";
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    int rc;
    while ((rc = flock(m_fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        m_error = with_reason("cannot lock " + name, errno);
        ::close(m_fd);
        m_fd = -1;
    }
}

ConfigurationLock::~ConfigurationLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

namespace config_file_testing {

void fail(Fault fault, int count) { g_faults[static_cast<int>(fault)] = count; }

void clear_faults()
{
    for (int& left : g_faults)
        left = 0;
}

}  // namespace config_file_testing
