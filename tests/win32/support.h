// Shared pieces of the win32 tests: the log the test modules' entry points
// write to, where the test modules are, and a scratch folder.
#ifndef VELKO_TESTS_WIN32_SUPPORT_H
#define VELKO_TESTS_WIN32_SUPPORT_H

#include <windows.h>

#include <string>
#include <vector>

namespace win32_test {

struct EntryCall {
    std::string module;
    HINSTANCE instance;
    DWORD reason;
    std::wstring file_name;  // what GetModuleFileNameW told the entry point
};

std::vector<EntryCall>& entry_calls();

// Windows form of a Unix path under Z: ("/a/b" -> "Z:\a\b"), worked out
// here so that tests do not check the mapping against itself.
std::wstring on_z(const std::string& unix_path);

// Windows form of a test module ("counter.dll"), through Z:.
std::wstring module_path(const std::string& file);

// A fresh folder, removed with its files when the object goes.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::vector<unsigned char> read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace win32_test

#endif
