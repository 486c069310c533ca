// The host's configuration file as a file: read whole within a bound,
// replaced in one rename with the mode and the link it had, and locked
// beside it for a read-modify-write. What the lines mean is config_store's.
#pragma once

#include <string>

// The most a configuration file may hold. The host writes some 1.6 KB
// (five entries and about seventy items); the bound leaves room for
// comments and longer names while keeping a stray file out of memory.
constexpr long long kConfigurationFileLimit = 64 * 1024;

enum class ConfigurationRead {
    read,     // text holds the file
    missing,  // no file: the defaults stand
    failed,   // error says why, naming the path
};

// Reads the file (through a link) into text (safeio::read_input). Only a
// missing file is "missing"; a file that cannot be opened or read, a
// folder, a pipe, a device or a file larger than kConfigurationFileLimit
// is "failed". Never waits on a pipe.
ConfigurationRead read_configuration_file(const std::string& path, std::string& text, std::string& error);

// Writes text to a held temporary beside the file and renames it over the
// file (safeio::replace_file), so a reader sees the old file or the new
// one, never part of one, and a failed write or a terminating signal
// leaves the old one. A link is written through: its target is replaced
// and the link stays. The new file keeps the mode (and, as far as it may,
// the owner) of the one it replaces; a new file gets 0666 less the umask.
bool replace_configuration_file(const std::string& path, const std::string& text, std::string& error);

// An exclusive lock on the configuration file for a read-modify-write,
// held on a companion file because the file itself is replaced by rename.
// The companion lies beside the file the name finally leads to (links
// followed, a dangling one too) as "NAME.lock", so that every name of the
// file takes the same lock; it is never opened through a link, and must be
// a regular file. Waits until the lock is granted, or with Wait::no fails
// at once while another holds it.
class ConfigurationLock {
public:
    enum class Wait { yes, no };
    explicit ConfigurationLock(const std::string& path, Wait wait = Wait::yes);
    ~ConfigurationLock();
    ConfigurationLock(const ConfigurationLock&) = delete;
    ConfigurationLock& operator=(const ConfigurationLock&) = delete;
    bool locked() const { return m_fd >= 0; }
    const std::string& error() const { return m_error; }

private:
    int m_fd = -1;
    std::string m_error;
};

// Failure switches for tests: the next `count` opens for reading fail as
// on a file the user may not read (EACCES, which root never meets), or the
// next `count` writes (ENOSPC), flushes or renames (EIO) of a replacement
// (safeio::testing's switches, cleared with them).
namespace config_file_testing {

enum class Fault { open, write, flush, rename };
void fail(Fault fault, int count);
void clear_faults();

}  // namespace config_file_testing
