// The plot's outputs: the names checked before the plot, and the sink that
// takes the printer data while the driver writes it.
#include "plot_output.h"

#include "messages.h"
#include "plot_preview.h"

#include <safeio.h>
#include <win32_host.h>

// Copy 2 of "out/p.png" finds the slash at 3 and the dot at 5, giving "out/p-2.png"; copy 1 keeps
// the path unchanged.
std::string copy_path(const std::string& path, std::size_t copy)
{
    if (copy == 1)
        return path;
    const std::size_t slash = path.find_last_of('/');
    std::size_t dot = path.find_last_of('.');
    // A dot inside a folder name, or a dot that starts the file name, is no extension, so the
    // suffix goes at the end: "a.d/plot" copy 3 gives "a.d/plot-3". With no slash, slash + 1 wraps
    // to 0, so ".rc" also counts as a bare name.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
        dot = path.size();
    return path.substr(0, dot) + "-" + std::to_string(copy) + path.substr(dot);
}

bool can_be_read_back(const std::string& path) { return !safeio::Replacing_File::writes_in_place(path); }

bool check_outputs(const std::vector<Plot_Path>& inputs, const std::vector<Plot_Path>& outputs)
{
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const Plot_Path& output = outputs[i];
        for (const Plot_Path& input : inputs)
            if (safeio::same_file(output.path, input.path)) {
                complain() << output.words << " would replace " << input.words << "\n";
                return false;
            }
        // Each output is compared only with the outputs before it, so each pair is checked once
        // and the later one is named as the replacer.
        for (std::size_t j = 0; j < i; ++j)
            if (safeio::same_file(output.path, outputs[j].path)) {
                complain() << output.words << " would replace " << outputs[j].words << "\n";
                return false;
            }
    }
    // This pass runs only once every name is known to be distinct, and it skips the outputs the
    // driver makes itself.
    for (const Plot_Path& output : outputs) {
        if (!output.made_by_plothost)
            continue;
        // The temporary is made and removed: a name too long, a folder
        // that takes no file, a file that may not be replaced show now.
        std::string error;
        if (!safeio::Replacing_File::check(output.path, error)) {
            complain() << error << "\n";
            return false;
        }
    }
    return true;
}

bool Plot_Output::open(const HT_String& plot_file)
{
    m_bytes = 0;
    m_to = To::nowhere;
    m_copy_to_scratch = false;
    // An empty name from the driver means a plot to the device, which goes to the -o file.
    const std::string path = plot_file.empty() ? m_device_file : win32::unix_path(plot_file.c_str());
    if (!path.empty()) {
        m_to = To::file;
        const bool opened = m_file.open(path);
        // A file written in place cannot be read back whole, so the preview gets its own copy in
        // the scratch.
        m_copy_to_scratch = opened && m_scratch && m_file.in_place();
        return opened;
    }
    if (m_scratch)
        m_to = To::scratch;
    return true;
}

DWORD Plot_Output::write(const void* data, DWORD length)
{
    // With nowhere to go, every byte counts as taken, so the driver keeps writing.
    DWORD taken = length;
    if (m_to == To::file) {
        taken = static_cast<DWORD>(m_file.write_some(data, length));
        // The copy gets only the bytes the file took. A failure here does not shorten the plot;
        // preview_copy_whole reports it.
        if (m_copy_to_scratch && taken > 0)
            m_scratch->write(data, taken);
    } else if (m_to == To::scratch && !m_scratch->write(data, length))
        taken = 0;
    m_bytes += taken;
    return taken;
}

void Plot_Output::close()
{
    if (m_to == To::file)
        m_file.close();
}

bool Plot_Output::finish(bool whole)
{
    if (m_to == To::file && whole)
        m_file.commit();
    else
        m_file.discard();
    if (m_to == To::file && m_file.failed()) {
        complain() << m_file.error() << "\n";
        return false;
    }
    // A failed scratch copy of an in-place file is not reported here, only through
    // preview_copy_whole.
    if (m_to == To::scratch && m_scratch->failed()) {
        complain() << m_scratch->error() << "\n";
        return false;
    }
    return true;
}

bool Plot_Output::preview_copy_whole() const
{
    if (m_copy_to_scratch && m_scratch->failed()) {
        complain() << m_scratch->error() << "\n";
        return false;
    }
    return true;
}

std::string Plot_Output::data_path() const
{
    // The copy comes first because the in-place file it shadows cannot be read back.
    if (m_copy_to_scratch)
        return m_scratch->path();
    if (m_to == To::file)
        return m_file.path();
    return m_to == To::scratch ? m_scratch->path() : std::string();
}
