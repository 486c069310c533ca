// A temporary folder for the tests' description files, reachable as a
// Windows drive, and the reading of a text file.
#pragma once

#include "win32_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sstream>

class Temp_Drive {
public:
    // Maps the new folder as drive `letter`.
    explicit Temp_Drive(wchar_t letter) : m_letter(letter)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pm_test_XXXXXX").string();
        if (!mkdtemp(&pattern[0]))
            ADD_FAILURE() << "cannot create a temporary folder";
        m_folder = pattern;
        win32::map_drive(m_letter, m_folder);
    }
    ~Temp_Drive()
    {
        win32::unmap_drive(m_letter);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    Temp_Drive(const Temp_Drive&) = delete;
    Temp_Drive& operator=(const Temp_Drive&) = delete;

    // Writes a file at a path relative to the folder (forward slashes),
    // creating its folders; answers its Windows path on the drive.
    std::wstring write(const std::string& relative, const std::string& text) const
    {
        std::filesystem::path p = std::filesystem::path(m_folder) / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return windows(relative);
    }

    std::wstring windows(const std::string& relative) const
    {
        std::wstring w = std::wstring(1, m_letter) + L":\\";
        for (char c : relative)
            w += c == '/' ? L'\\' : static_cast<wchar_t>(c);
        return w;
    }

private:
    wchar_t m_letter;
    std::string m_folder;
};

inline std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
