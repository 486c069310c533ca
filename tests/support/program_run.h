// Test support: one of the built programs run as a user runs it, through
// the launcher the tests themselves run under (qemu-i386 in the i386
// build; its words separated by "|"), with what it printed on each stream
// and how it ended.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

struct Program_Result {
    int status = -1;  // the exit status; -1 when it did not exit
    std::string out, err;
};

// Runs `program` with `args` in the working folder, `input` on its standard
// input (a pipe), and waits for it.
inline Program_Result run_program(const std::string& launcher, const std::string& program,
                                  const std::vector<std::string>& args, const std::string& input = "")
{
    std::vector<std::string> command;
    for (std::size_t start = 0; start < launcher.size();) {
        std::size_t stop = launcher.find('|', start);
        if (stop == std::string::npos)
            stop = launcher.size();
        if (stop > start)
            command.push_back(launcher.substr(start, stop - start));
        start = stop + 1;
    }
    command.push_back(program);
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    Program_Result result;
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return result;
    const pid_t child = fork();
    if (child == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // The input goes in beside the reading, so that neither side waits on
    // a full pipe; a program that stops reading ends the writing.
    const int writer_end = in[1];
    std::thread writer([writer_end, &input] {
        const sighandler_t before = signal(SIGPIPE, SIG_IGN);
        for (std::size_t done = 0; done < input.size();) {
            const ssize_t n = write(writer_end, input.data() + done, input.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        close(writer_end);
        signal(SIGPIPE, before);
    });
    pollfd ends[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&result.out, &result.err};
    for (int open_ends = 2; open_ends > 0;) {
        if (poll(ends, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (ends[i].fd < 0 || ends[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(ends[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(ends[i].fd);
                ends[i].fd = -1;
                --open_ends;
            }
        }
    }
    writer.join();
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    return result;
}

}  // namespace test_support
