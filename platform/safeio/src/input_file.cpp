// Reading outside input: opened once, what was opened checked, read within
// a bound.
#include "safeio.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace safeio {

Input_File::~Input_File()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool Input_File::open(const std::string& path, Kind kind, std::string& error)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_size = -1;
    m_missing = false;
    auto refuse = [&](const std::string& why) {
        error = path + ": " + why;
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        return false;
    };
    // Without blocking, so that a FIFO is opened at once (and refused when
    // a file is meant) instead of waiting for a writer; never as our
    // controlling terminal.
    m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m_fd < 0) {
        m_missing = errno == ENOENT;
        return refuse(std::strerror(errno));
    }
    // What was opened is what is judged: the name may have changed since.
    struct stat info;
    if (fstat(m_fd, &info) != 0)
        return refuse(std::strerror(errno));
    if (S_ISDIR(info.st_mode))
        return refuse("is a folder");
    if (S_ISREG(info.st_mode))
        m_size = info.st_size;
    else if (kind == Kind::file)
        return refuse("is not a regular file (a pipe or a device)");
    const int flags = fcntl(m_fd, F_GETFL);
    if (flags < 0 || fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return refuse(std::strerror(errno));
    // A FIFO read before its writer came would end at once: wait for the
    // writer's first bytes or its end, as a blocking open would have.
    if (S_ISFIFO(info.st_mode)) {
        struct pollfd ready {
            m_fd, POLLIN, 0
        };
        while (poll(&ready, 1, -1) < 0)
            if (errno != EINTR)
                return refuse(std::strerror(errno));
    }
    return true;
}

long long Input_File::read(void* to, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(m_fd, static_cast<char*>(to) + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long long>(done);
}

Read read_input(const std::string& path, Kind kind, long long limit, std::string& text, std::string& error)
{
    text.clear();
    Input_File input;
    if (!input.open(path, kind, error))
        return input.missing() ? Read::missing : Read::failed;
    const std::string too_large = path + ": is larger than allowed (" + std::to_string(limit) + " bytes)";
    if (input.size() > limit) {
        error = too_large;
        return Read::failed;
    }
    // The size may change while the file is read, or say nothing (a
    // stream, files of /proc): the bound holds for what is read too.
    char buffer[4096];
    for (;;) {
        const long long got = input.read(buffer, sizeof buffer);
        if (got < 0) {
            error = path + ": " + std::strerror(errno);
            text.clear();
            return Read::failed;
        }
        if (got == 0)
            return Read::read;
        if (static_cast<long long>(text.size()) + got > limit) {
            error = too_large;
            text.clear();
            return Read::failed;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace safeio
