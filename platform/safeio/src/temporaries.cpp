// The table of held temporary files and the signal handler that removes
// them, and the scratch file in the temporary folder. The handler touches
// only the table: lock-free states and fixed name buffers, unlink, and the
// calls that end the process by the signal, all of them safe in a signal
// handler.
#include "safeio.h"
#include "internal.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// A slot is free (0), being filled (1), or holds a name to remove (2).
struct Held {
    std::atomic<int> state{0};
    char name[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the states");

// A plot holds three at most: its file, and a preview's picture and data.
Held g_held[16];

// Every signal whose default action ends the process and that is sent from
// outside it: a closed terminal, a key, a reader gone, a timer, kill, a
// limit reached. The faults the program itself raises (SEGV, BUS, ILL, FPE,
// ABRT, TRAP, SYS) stay with the sanitizers and debuggers that handle them;
// the real-time signals belong to the threads library and to emulators.
const int kSignals[] = {
    SIGHUP,    SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGPROF, SIGVTALRM, SIGXCPU, SIGXFSZ,
#if defined(SIGPOLL)
    SIGPOLL,  // SIGIO on Linux
#elif defined(SIGIO)
    SIGIO,
#endif
#if defined(SIGPWR)
    SIGPWR,
#endif
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
};

sigset_t stop_signals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kSignals)
        sigaddset(&set, sig);
    return set;
}

void remove_and_stop(int sig)
{
    for (Held& held : g_held)
        if (held.state.load() == 2)
            unlink(held.name);
    // Ended by the signal itself, so that a shell sees an interrupted
    // command and stops a loop running it.
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

}  // namespace

namespace safeio {

namespace {

// Makes the file and holds its name with no signal in between.
int make_and_hold(std::string& name, int (*make)(std::string& name, int flags), int flags, int& slot)
{
    slot = -1;
    const sigset_t stops = stop_signals();
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &stops, &before);
    const int fd = make(name, flags);
    const int error = errno;
    for (int i = 0; fd >= 0 && slot < 0 && i < int(std::size(g_held)) && name.size() < PATH_MAX; ++i) {
        int free = 0;
        if (!g_held[i].state.compare_exchange_strong(free, 1))
            continue;
        std::memcpy(g_held[i].name, name.c_str(), name.size() + 1);
        g_held[i].state.store(2);
        slot = i;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return fd;
}

int make_unique(std::string& templ, int flags) { return mkostemp(&templ[0], flags); }

int make_new(std::string& name, int flags) { return ::open(name.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666); }

}  // namespace

int detail::hold_temporary(std::string& templ, int flags, int& slot)
{
    return make_and_hold(templ, make_unique, flags, slot);
}

int create_held(const std::string& name, int flags, int& slot)
{
    std::string made = name;
    const int fd = make_and_hold(made, make_new, flags, slot);
    if (fd >= 0)
        detail::temporary_made(made.c_str());
    return fd;
}

int create_temporary(std::string& templ, int flags, int& slot)
{
    const int fd = detail::hold_temporary(templ, flags, slot);
    if (fd >= 0)
        detail::temporary_made(templ.c_str());
    return fd;
}

void release_temporary(int slot)
{
    if (slot >= 0 && slot < int(std::size(g_held)))
        g_held[slot].state.store(0);
}

Temporary_Cleanup::Temporary_Cleanup()
{
    static_assert(std::size(kSignals) <= kMaxSignals, "a handler kept per signal");
    struct sigaction action {};
    action.sa_handler = remove_and_stop;
    action.sa_mask = stop_signals();
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        m_installed[i] = false;
        if (sigaction(kSignals[i], nullptr, &m_old[i]) != 0)
            continue;
        // A job started in the background ignores SIGINT and SIGQUIT, one
        // run under nohup SIGHUP: it goes on ignoring them.
        if (!(m_old[i].sa_flags & SA_SIGINFO) && m_old[i].sa_handler == SIG_IGN)
            continue;
        m_installed[i] = sigaction(kSignals[i], &action, nullptr) == 0;
    }
}

Temporary_Cleanup::~Temporary_Cleanup()
{
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        if (m_installed[i])
            sigaction(kSignals[i], &m_old[i], nullptr);
}

Scratch_File::~Scratch_File()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_path.empty())
        ::unlink(m_path.c_str());
    release_temporary(m_slot);
}

bool Scratch_File::make()
{
    std::string folder = "/tmp", named_by;
    for (const char* variable : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            folder = value;
            named_by = variable;
            break;
        }
    }
    std::string templ = folder + (folder.back() == '/' ? "" : "/") + m_prefix + "-XXXXXX";
    m_fd = create_temporary(templ, O_CLOEXEC, m_slot);
    if (m_fd < 0) {
        m_error = "no temporary file for " + m_what + " in " + folder +
                  (named_by.empty() ? std::string() : " (named by " + named_by + ")") + ": " + std::strerror(errno);
        return false;
    }
    m_path = templ;
    return true;
}

bool Scratch_File::write(const void* data, std::size_t length)
{
    if (m_fd < 0 || failed())
        return false;
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = ::write(m_fd, bytes, std::min<std::size_t>(length, INT_MAX));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_error = m_path + " (the temporary file for " + m_what +
                      "): cannot be written: " + std::strerror(n < 0 ? errno : ENOSPC);
            return false;
        }
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace safeio
