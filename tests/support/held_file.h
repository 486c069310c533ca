// Another process holding a file open with no sharing, through the win32
// stand-in, until the test lets it go: share modes hold across processes.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <cstring>
#include <string>

class Held_File {
public:
    // Creates the file in a child process and writes `contents` into it.
    Held_File(const std::wstring& path, const char* contents)
    {
        if (pipe(m_held) != 0 || pipe(m_done) != 0)
            return;
        m_child = fork();
        if (m_child != 0)
            return;
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        const bool ok = file != INVALID_HANDLE_VALUE &&
                        WriteFile(file, contents, static_cast<DWORD>(std::strlen(contents)), &written, nullptr);
        char c = ok ? 'y' : 'n';
        if (write(m_held[1], &c, 1) != 1 || read(m_done[0], &c, 1) != 1)
            _exit(2);
        CloseHandle(file);
        _exit(ok ? 0 : 1);
    }
    Held_File(const Held_File&) = delete;
    Held_File& operator=(const Held_File&) = delete;
    ~Held_File()
    {
        release();
        for (int fd : {m_held[0], m_held[1], m_done[0], m_done[1]})
            if (fd >= 0)
                close(fd);
    }

    // True once the child holds the file with its contents written.
    bool held()
    {
        char c = 0;
        return m_child > 0 && read(m_held[0], &c, 1) == 1 && c == 'y';
    }
    // Lets the child close the file and end; true when it ended well.
    bool release()
    {
        if (m_child <= 0)
            return false;
        const pid_t child = m_child;
        m_child = -1;
        int status = 0;
        return write(m_done[1], "x", 1) == 1 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }

private:
    int m_held[2] = {-1, -1};
    int m_done[2] = {-1, -1};
    pid_t m_child = -1;
};
