// Where a name leads, and whether two names are one file.
#include "safeio.h"
#include "internal.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace safeio {

namespace {

bool all_digits(const std::string& text)
{
    return !text.empty() && text.size() < 10 && text.find_first_not_of("0123456789") == std::string::npos;
}

// The folder of this process's descriptors as the kernel names it once
// its links are followed: /proc/PID/fd, or /proc/PID/task/TID/fd (by way
// of /proc/thread-self).
bool is_descriptor_folder(const std::string& folder)
{
    const std::string own = "/proc/" + std::to_string(getpid());
    if (folder == own + "/fd")
        return true;
    const std::string task = own + "/task/";
    if (folder.compare(0, task.size(), task) != 0 || folder.size() < task.size() + 4 ||
        folder.compare(folder.size() - 3, 3, "/fd") != 0)
        return false;
    return all_digits(folder.substr(task.size(), folder.size() - 3 - task.size()));
}

}  // namespace

int detail::named_descriptor(const std::string& path)
{
    // Link by link: the last link of a descriptor leads to what it holds
    // (a pipe, a deleted file), which no name reaches again.
    std::string name = path;
    for (int links = 0; links < 40 && !name.empty(); ++links) {
        const std::size_t slash = name.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
        const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
        char* real = realpath(folder.c_str(), nullptr);
        if (!real)
            return -1;
        const std::string where = real;
        free(real);
        if (all_digits(last) && is_descriptor_folder(where))
            return std::stoi(last);
        const std::string full = (where == "/" ? std::string() : where) + "/" + last;
        char to[PATH_MAX];
        const ssize_t n = readlink(full.c_str(), to, sizeof to);
        if (n <= 0 || n >= static_cast<ssize_t>(sizeof to))
            return -1;
        const std::string target(to, static_cast<std::size_t>(n));
        name = target[0] == '/' ? target : (where == "/" ? std::string() : where) + "/" + target;
    }
    return -1;
}

bool is_standard_output(const std::string& path)
{
    // By identity: every name of descriptor 1 leads to what it holds.
    struct stat out, named;
    return fstat(STDOUT_FILENO, &out) == 0 && stat(path.c_str(), &named) == 0 && out.st_dev == named.st_dev &&
           out.st_ino == named.st_ino;
}

std::string final_path(const std::string& path)
{
    if (path.empty())
        return path;
    if (char* real = realpath(path.c_str(), nullptr)) {
        std::string resolved = real;
        free(real);
        return resolved;
    }
    // There, yet with no name of its own (the pipe behind /dev/stdout).
    struct stat info;
    if (stat(path.c_str(), &info) == 0)
        return path;
    // Nothing at the end (yet): a dangling link leads where it points, so
    // that what is made through it is made there and the link stays.
    std::string name = path;
    char to[PATH_MAX];
    for (int links = 0; links < 40; ++links) {
        const ssize_t n = readlink(name.c_str(), to, sizeof to);
        if (n <= 0 || n >= static_cast<ssize_t>(sizeof to))
            return name;
        const std::string target(to, static_cast<std::size_t>(n));
        const std::size_t slash = name.find_last_of('/');
        name = target[0] == '/' || slash == std::string::npos ? target : name.substr(0, slash + 1) + target;
    }
    return name;
}

bool same_file(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // An output that does not exist yet is where its name leads: its folder
    // made canonical, then each link of the last name followed.
    const auto resolved = [](const std::string& path) {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::path p = fs::absolute(path, ec);
        for (int links = 0; links < 40 && !ec; ++links) {
            const fs::path folder = fs::weakly_canonical(p.parent_path(), ec);
            p = folder / p.filename();
            if (ec || !fs::is_symlink(fs::symlink_status(p, ec)))
                break;
            const fs::path to = fs::read_symlink(p, ec);
            p = to.is_absolute() ? to : folder / to;
        }
        return p.lexically_normal();
    };
    return resolved(a) == resolved(b);
}

}  // namespace safeio
