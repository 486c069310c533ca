// The preview of a plot: the first page of every copy in the printer data
// as a PNG, and the printer data that a preview alone needs when the plot
// keeps none.
#pragma once

#include <cstddef>
#include <string>

// One temporary file in the temporary folder, made once and held for
// removal on every signal that ends the process; removed with the object.
class Preview_Data {
public:
    Preview_Data() = default;
    ~Preview_Data();
    Preview_Data(const Preview_Data&) = delete;
    Preview_Data& operator=(const Preview_Data&) = delete;

    // False with error() naming the folder, what named it and the system's
    // reason.
    bool make();
    // All the bytes, or false with error() set; nothing more is taken once
    // a write failed.
    bool write(const void* data, std::size_t length);
    bool failed() const { return !m_error.empty(); }

    const std::string& path() const { return m_path; }
    const std::string& error() const { return m_error; }

private:
    std::string m_path, m_error;
    int m_fd = -1;
    int m_slot = -1;
};

// Writes the first page of every copy in the printer data file as a PNG,
// copy N at copy_path(path, N), each replacing its old file only when
// whole; says what it wrote, or what failed and answers false.
bool write_preview(const std::string& data_file, const std::string& path);
