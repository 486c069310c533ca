// Fuzz targets whose readers take a path: a private folder for the inputs,
// made once per process and removed at exit, and writing of whole files.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <ftw.h>
#include <unistd.h>

namespace fuzz_files {

// The process's own folder, so that parallel fuzzing jobs never share files.
// Its name is never destroyed: the removal at exit runs after the
// destructors of statics made later.
inline const std::string& folder()
{
    static const std::string* path = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/velko-fuzz-XXXXXX";
        if (mkdtemp(&pattern[0]) == nullptr)
            std::abort();
        std::atexit([] {
            nftw(
                folder().c_str(),
                [](const char* name, const struct stat*, int, struct FTW*) { return std::remove(name); }, 8,
                FTW_DEPTH | FTW_PHYS);
        });
        return new std::string(pattern);
    }();
    return *path;
}

// Writes the bytes as the file `name` in the folder; answers its path.
inline std::string write(const std::string& name, const void* data, std::size_t size)
{
    const std::string path = folder() + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || (size > 0 && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0)
        std::abort();
    return path;
}

inline std::string write(const std::string& name, const std::string& text)
{
    return write(name, text.data(), text.size());
}

// The input cut at each line "%%" into the parts of a set of files: the
// first part is the main file, the others the files it names.
inline std::vector<std::string> split_parts(const unsigned char* data, std::size_t size)
{
    static const std::string kMarker = "\n%%\n";
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(kMarker, start);
        if (at == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start + 1));
        start = at + kMarker.size();
    }
}

}  // namespace fuzz_files
