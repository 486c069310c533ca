// The preview of a plot: the first page of every copy in the printer data
// as a PNG, and the printer data that a preview alone needs when the plot
// keeps none.
#pragma once

#include <safeio.h>

#include <string>

// The printer data that only the preview reads, in the temporary folder.
class Preview_Data : public safeio::Scratch_File {
public:
    Preview_Data() : Scratch_File("plothost", "the preview") {}
};

// Writes the first page of every copy in the printer data file as a PNG,
// copy N at copy_path(path, N), each replacing its old file only when
// whole; says what it wrote, or what failed and answers false.
bool write_preview(const std::string& data_file, const std::string& path);
