// Shared pieces of the win32 tests (see support.h).
#include "support.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sstream>

#include "entry_log.h"

// C linkage and default visibility keep this symbol exported under its plain name, so it can be
// resolved from outside this object. Each call appends one record to the shared log.
extern "C" __attribute__((visibility("default"))) void win32_test_record(const char* module, HINSTANCE instance,
                                                                         DWORD reason, const wchar_t* file_name)
{
    win32_test::entry_calls().push_back({module, instance, reason, file_name});
}

namespace win32_test {

std::vector<EntryCall>& entry_calls()
{
    // A function-local static is built on its first use, so records that arrive before any test
    // runs still find the vector ready.
    static std::vector<EntryCall> calls;
    return calls;
}

// Each byte is widened on its own and each slash becomes a backslash, so /tmp/a becomes Z:\tmp\a.
std::wstring on_z(const std::string& unix_path)
{
    std::wstring out = L"Z:";
    for (char c : unix_path)
        out += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    return out;
}

std::wstring module_path(const std::string& file) { return on_z(std::string(WIN32_TEST_MODULES) + "/" + file); }

ScratchFolder::ScratchFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/win32-test-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in the buffer itself, which is why the buffer is passed
    // in and then kept as the path.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder()
{
    // Entries are removed first because rmdir only removes an empty folder.
    if (DIR* dir = opendir(path_.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                std::remove(file(name).c_str());
        }
        closedir(dir);
    }
    rmdir(path_.c_str());
}

std::vector<unsigned char> read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string read = text.str();
    return std::vector<unsigned char>(read.begin(), read.end());
}

void write_bytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace win32_test
