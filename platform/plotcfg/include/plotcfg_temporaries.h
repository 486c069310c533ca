// Temporary files that SIGINT and SIGTERM do not leave behind.
//
// A plot writes tens of megabytes to temporary files beside its targets. A
// temporary is held in a fixed table from its creation until it was
// renamed into place or removed; while a Temporary_Cleanup is in scope,
// either signal unlinks every held name and ends the process by the same
// signal, so the old files stay as they were and the caller sees why it
// ended.
#pragma once

#include <signal.h>

#include <string>

namespace plotcfg {

// Creates a file from `templ` (ending in "XXXXXX", which is replaced) as
// mkostemp does and holds its name in one step: the signals are blocked in
// between. Answers the descriptor, or -1 with errno set; `slot` is the hold
// (-1 when the table was full: the file is made but not held).
int create_temporary(std::string& templ, int flags, int& slot);
// Forgets a held name, once its file was renamed or removed; -1 is ignored.
void release_temporary(int slot);

// While alive, SIGINT and SIGTERM remove the held temporaries and end the
// process by that signal; a signal the process ignored stays ignored. The
// handlers in place before come back with its end.
class Temporary_Cleanup {
public:
    Temporary_Cleanup();
    ~Temporary_Cleanup();
    Temporary_Cleanup(const Temporary_Cleanup&) = delete;
    Temporary_Cleanup& operator=(const Temporary_Cleanup&) = delete;

private:
    struct sigaction m_old[2];
    bool m_installed[2];
};

}
