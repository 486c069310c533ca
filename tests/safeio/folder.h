// A folder of its own for each test, and what it holds.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <sstream>

namespace safeio_test {

namespace fs = std::filesystem;

// Reads the whole file in binary, so bytes come back unchanged; a file that cannot be opened
// yields an empty string.
inline std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class Folder : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string templ = (fs::temp_directory_path() / "velko-safeio-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, so it writes into the string's own
        // buffer; if it fails, the assertion stops the test before m_folder is set.
        ASSERT_NE(mkdtemp(&templ[0]), nullptr);
        m_folder = templ;
    }
    void TearDown() override
    {
        std::error_code ec;
        // Tests may chmod the folder to 0555 or 0444, so owner rights are added back first; with
        // an error_code, nothing thrown stops the cleanup.
        fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_folder, ec);
    }
    std::string at(const std::string& name) const { return m_folder + "/" + name; }
    std::string file(const std::string& name, const std::string& text) const
    {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the path is returned.
        std::ofstream(at(name), std::ios::binary) << text;
        return at(name);
    }
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_folder))
            names.push_back(e.path().filename().string());
        // Sorted so tests can compare against a fixed list whatever order the folder lists its
        // entries in.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string m_folder;
};

}  // namespace safeio_test
