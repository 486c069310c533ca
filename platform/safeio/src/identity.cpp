// Where a name leads, and whether two names are one file.
#include "safeio.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace safeio {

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
