// Reading, replacing and locking the host's configuration file.
#include "config_file.h"

#include <safeio.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

int g_open_faults = 0;

std::string with_reason(const std::string& text, int error)
{
    return error ? text + ": " + std::strerror(error) : text;
}

}  // namespace

ConfigurationRead read_configuration_file(const std::string& path, std::string& text, std::string& error)
{
    text.clear();
    if (g_open_faults > 0) {
        --g_open_faults;
        error = "cannot read the configuration " + path + ": " + std::strerror(EACCES);
        return ConfigurationRead::failed;
    }
    // Opened once and judged by what was opened: a pipe or a device under
    // the name is refused at once, never waited on or read without end.
    std::string reason;
    switch (safeio::read_input(path, safeio::Kind::file, kConfigurationFileLimit, text, reason)) {
    case safeio::Read::read:
        return ConfigurationRead::read;
    case safeio::Read::missing:
        return ConfigurationRead::missing;
    case safeio::Read::failed:
        break;
    }
    error = "cannot read the configuration " + reason;
    return ConfigurationRead::failed;
}

bool replace_configuration_file(const std::string& path, const std::string& text, std::string& error)
{
    return safeio::replace_file(path, text, error);
}

ConfigurationLock::ConfigurationLock(const std::string& path, Wait wait)
{
    // Beside the file every name of the configuration leads to, so that a
    // link and the real name take one lock.
    const std::string name = safeio::final_path(path) + ".lock";
    // Never through a link: one planted under the name would have us
    // create or lock a file of someone else's choosing.
    m_fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        m_error = errno == ELOOP
                      ? "the lock file " + name + " is a symbolic link; remove it, plothost creates its own"
                      : with_reason("cannot open the lock file " + name + " of the configuration " + path, errno) +
                            "; give a configuration in a folder you may write to with --config FILE";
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
    while ((rc = flock(m_fd, wait == Wait::yes ? LOCK_EX : LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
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

void fail(Fault fault, int count)
{
    switch (fault) {
    case Fault::open:
        g_open_faults = count;
        break;
    case Fault::write:
        safeio::testing::fail_writes(count);
        break;
    case Fault::flush:
        safeio::testing::fail_flushes(count);
        break;
    case Fault::rename:
        safeio::testing::fail_renames(count);
        break;
    }
}

void clear_faults()
{
    g_open_faults = 0;
    safeio::testing::clear();
}

}  // namespace config_file_testing
