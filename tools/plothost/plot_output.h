// Where a plot's printer data goes, and the names of the files a plot makes,
// checked before anything is drawn: no output may be a file the plot reads
// or another output, and each must be one that can be made.
#pragma once

#include <plotcfg.h>
#include <safeio.h>

#include <cstdint>
#include <string>
#include <vector>

class Preview_Data;

// A file the plot reads or makes, and the words that name it in a message
// ("the drawing d.drw", "the preview of copy 2 (p-2.png)"). An output the
// driver makes itself (the copies spool) is only kept apart from the
// others; plothost makes the rest and asks first whether it can.
struct Plot_Path {
    std::string path;
    std::string words;
    bool made_by_plothost = true;
};

// Copy N of a preview: copy 1 at the given path, the others beside it as
// "<stem>-N<extension>".
std::string copy_path(const std::string& path, std::size_t copy);

// False after saying why when an output is one of the inputs or another
// output (whatever names it: links, "./", another folder's ".."), or cannot
// be made: a socket, or a name its folder cannot take.
bool check_outputs(const std::vector<Plot_Path>& inputs, const std::vector<Plot_Path>& outputs);

// Whether what is written to the output can be read back whole under its
// name afterwards: a file made anew or replaced, not a pipe, a device or a
// file the process already holds open, which are written in place.
bool can_be_read_back(const std::string& path);

// The host's side of the printer data. A plot to a named file goes to that
// file; a plot to the device goes to the -o file, to the data that only the
// preview reads, or nowhere when neither is asked for. The data is written
// as it comes, and a file replaces the one it names only when the plot came
// out whole.
class Plot_Output : public HT_Plot_Sink {
public:
    // `device_file`: the -o file, or empty; `scratch`: where the data goes
    // when a preview needs it and has no file it can read back, or null. An
    // output written in place gives the preview a copy in the scratch.
    Plot_Output(std::string device_file, Preview_Data* scratch)
        : m_device_file(std::move(device_file)), m_scratch(scratch)
    {
    }

    bool open(const HT_String& plot_file) override;
    DWORD write(const void* data, DWORD length) override;
    void close() override;

    // After the plot: a whole plot's file is put in place, any other is
    // dropped and the old file kept. False after saying what failed.
    bool finish(bool whole);

    // Whether the data went to a file the user keeps.
    bool kept() const { return m_to == To::file; }
    // Where the preview reads the data once the plot is finished: the kept
    // file or the preview's copy; empty when it went nowhere.
    std::string data_path() const;
    // False after saying why when the preview's copy of data kept in place
    // could not be written; the plot itself is whole.
    bool preview_copy_whole() const;
    std::int64_t bytes() const { return m_bytes; }

private:
    enum class To { nowhere, file, scratch };

    std::string m_device_file;
    Preview_Data* m_scratch;
    safeio::Replacing_File m_file;
    To m_to = To::nowhere;
    bool m_copy_to_scratch = false;  // a file written in place, and a preview
    std::int64_t m_bytes = 0;
};
