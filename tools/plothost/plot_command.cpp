// plothost plot DRAWING [PLOTFILE] [-o OUT] [--preview PNG] [--copies N]:
// plays the host's renderer. It creates the driver's device, hands it the
// error handler and the plotter definition, establishes the configuration,
// and for the one picture calls begin_picture, the clear action, the
// drawing's primitives through the device's action records, and
// end_picture. The plot goes to PLOTFILE or, without one, to the device,
// whose data -o saves. Either way the host's own sink receives the data as
// it comes and writes it to a file that replaces the old one only when the
// plot came out whole; --preview decodes that file into a picture.
#include "commands.h"
#include "config_store.h"
#include "plot_drawing.h"
#include "plot_render.h"

#include <driver_messages.h>
#include <prndecode.h>
#include <terminal_bar.h>

#include <ht_exception.h>
#include <ht_renderer.h>
#include <plotcfg.h>
#include <plotcfg_temporaries.h>
#include <plotcfg_testing.h>
#include <win32_host.h>
#include <win32_windows.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

namespace {

const wchar_t kIncomplete[] = L"The plot output is incomplete.";
using driver_messages::kNoFurtherCopies;

struct PlotOptions {
    std::string drawing, plot_file, out, preview;
    int copies = 0;  // 0: as the configuration says
};

// False after saying what is wrong, or with nothing said for a plain usage
// error.
bool parse_options(const std::vector<std::string>& args, PlotOptions& options)
{
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool has_value = i + 1 < args.size();
        if (a == "-o" && has_value) {
            options.out = args[++i];
        } else if (a == "--preview" && has_value) {
            options.preview = args[++i];
        } else if (a == "--copies" && has_value) {
            const std::string& value = args[++i];
            char* end = nullptr;
            errno = 0;
            const long n = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || errno != 0 || n < 1 || n > 999) {
                std::cerr << "plothost: --copies " << value << ": the number of copies is 1 to 999\n";
                return false;
            }
            options.copies = static_cast<int>(n);
        } else if (!a.empty() && a[0] == '-') {
            return false;
        } else {
            positional.push_back(a);
        }
    }
    if (positional.empty() || positional.size() > 2)
        return false;
    options.drawing = positional[0];
    if (positional.size() > 1)
        options.plot_file = positional[1];
    if (!options.plot_file.empty() && options.copies > 1) {
        std::cerr << "plothost: --copies " << options.copies << ": a plot to a named file (" << options.plot_file
                  << ") is made once\n";
        return false;
    }
    if (!options.plot_file.empty() && !options.out.empty()) {
        std::cerr << "plothost: -o " << options.out << ": the plot goes to the named file " << options.plot_file
                  << "; -o saves a plot to the device\n";
        return false;
    }
    return true;
}

// The host's side of the plot output. A plot to a named file goes to that
// file; a plot to the device goes to the -o file, to a temporary file that
// only the preview reads, or nowhere when neither is asked for. The data is
// written as it comes, and a file replaces the one it names only on commit.
class PlotOutput : public HT_Plot_Sink {
public:
    explicit PlotOutput(std::string device_file) : m_device_file(std::move(device_file)) {}

    bool open(const HT_String& plot_file) override
    {
        m_kept = false;
        m_bytes = 0;
        const std::string path = plot_file.empty() ? m_device_file : win32::unix_path(plot_file.c_str());
        if (plot_file.empty() && path.empty())
            return true;
        m_kept = true;
        return m_file.open(path);
    }
    DWORD write(const void* data, DWORD length) override
    {
        const DWORD taken = m_kept ? m_file.write(data, length) : length;
        m_bytes += taken;
        return taken;
    }
    void close() override
    {
        if (m_kept)
            m_file.close();
    }

    bool kept() const { return m_kept; }
    bool failed() const { return m_kept && m_file.failed(); }
    const HT_Plot_File& file() const { return m_file; }
    HT_Plot_File& file() { return m_file; }
    std::int64_t bytes() const { return m_bytes; }

private:
    std::string m_device_file;
    HT_Plot_File m_file;
    bool m_kept = false;
    std::int64_t m_bytes = 0;
};

// A unique name for the file a preview alone needs; removed with the object,
// or by SIGINT and SIGTERM.
class TemporaryName {
public:
    TemporaryName()
    {
        std::error_code ec;
        std::string templ = (std::filesystem::temp_directory_path(ec) / "plothost-XXXXXX").string();
        const int fd = ec ? -1 : plotcfg::create_temporary(templ, O_CLOEXEC, m_slot);
        if (fd >= 0) {
            ::close(fd);
            m_path = templ;
        }
    }
    ~TemporaryName()
    {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
        plotcfg::release_temporary(m_slot);
    }
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    int m_slot = -1;
};

// Undoes what run_plot lent to the host's objects, however it ends.
class PlotScope {
public:
    PlotScope(HT_AutoCAD_Shoebox* acad, HT_Plot_Progress* progress, HT_Plot_Sink* sink) : m_acad(acad)
    {
        if (m_acad)
            m_acad->set_progress(progress);
        plotcfg::set_plot_sink(sink);
    }
    ~PlotScope()
    {
        plotcfg::set_plot_sink(nullptr);
        if (m_acad)
            m_acad->set_progress(nullptr);
    }
    PlotScope(const PlotScope&) = delete;
    PlotScope& operator=(const PlotScope&) = delete;

private:
    HT_AutoCAD_Shoebox* m_acad;
};

// Copy N of a preview: copy 1 at the given path, the others beside it as
// "<stem>-N<extension>".
std::string copy_path(const std::string& path, std::size_t copy)
{
    if (copy == 1)
        return path;
    const std::size_t slash = path.find_last_of('/');
    std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
        dot = path.size();
    return path.substr(0, dot) + "-" + std::to_string(copy) + path.substr(dot);
}

// Whether two paths name one file: the same file where both exist, else
// the same place once the links on the way are followed (a link may name a
// file the plot is yet to make).
bool same_file(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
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

// The plot's file and the preview's, checked before anything is drawn: each
// can be made, and no copy's preview would replace the plot. False after
// saying why, with the exit status in `rc`.
bool check_outputs(const std::string& plot, const std::string& preview, int copies, int& rc)
{
    std::string error;
    rc = 1;
    if (!plot.empty() && !HT_Plot_File::check(plot, error)) {
        std::cerr << "plothost: " << error << "\n";
        return false;
    }
    for (int copy = 1; !preview.empty() && copy <= copies; ++copy) {
        const std::string file = copy_path(preview, copy);
        if (!plot.empty() && same_file(file, plot)) {
            std::cerr << "plothost: --preview " << preview << ": the preview";
            if (copies > 1)
                std::cerr << " of copy " << copy << " (" << file << ")";
            std::cerr << " would replace the plot output " << plot << "\n";
            rc = 64;
            return false;
        }
        if (!HT_Plot_File::check(file, error)) {
            std::cerr << "plothost: " << error << "\n";
            return false;
        }
    }
    return true;
}

// The first page of every copy in the printer data file as a PNG, read
// block by block and written row by row; like a plot file, each picture
// replaces the old one only when it came out whole.
bool write_preview(const std::string& data_file, const std::string& path)
{
    std::vector<prndecode::Job> jobs;
    prndecode::DecodeError error;
    if (!prndecode::decode_file(data_file, jobs, error) || jobs.empty()) {
        std::cerr << "plothost: the printer data cannot be previewed: "
                  << (error.message.empty() ? "no page" : error.message) << "\n";
        return false;
    }
    for (std::size_t copy = 1; copy <= jobs.size(); ++copy) {
        const std::string file = copy_path(path, copy);
        std::string message;
        if (jobs[copy - 1].pages.empty()) {
            std::cerr << "plothost: copy " << copy << " has no page to preview\n";
            return false;
        }
        HT_Plot_File picture;
        if (!picture.open(file)) {
            std::cerr << "plothost: " << picture.error() << "\n";
            return false;
        }
        bool written;
        {
            prndecode::TerminalBar bar;  // ends its line before the next message
            written = prndecode::write_png(data_file, jobs[copy - 1].pages[0], picture.written_path(), message,
                                           [&bar](uint32_t done, uint32_t rows) { bar(done, rows); });
        }
        if (!written) {
            std::cerr << "plothost: " << file << ": " << message << "\n";
            return false;
        }
        if (!picture.commit()) {
            std::cerr << "plothost: " << picture.error() << "\n";
            return false;
        }
        std::cout << "preview of copy " << copy << " of " << jobs.size() << " written to " << file << "\n";
    }
    return true;
}

// The status window's page bar (the last bar it made) as a bar on the
// terminal, redrawn when its percentage changes.
class TerminalBar {
public:
    TerminalBar()
    {
        if (!isatty(STDERR_FILENO))
            return;
        win32::set_window_observer([this](const win32::WindowState& w) { show(w); });
    }
    ~TerminalBar()
    {
        win32::set_window_observer(nullptr);
        if (m_shown)
            std::cerr << "\n";
    }

private:
    void show(const win32::WindowState& w)
    {
        if (w.class_name != L"msctls_progress32")
            return;
        if (w.destroyed) {
            if (w.handle == m_page && m_shown)
                std::cerr << "\n";
            m_shown = false;
            m_page = nullptr;
            m_page_y = m_percent = -1;
            return;
        }
        if (w.handle != m_page && w.y >= m_page_y) {
            m_page = w.handle;
            m_page_y = w.y;
        }
        if (w.handle != m_page || w.range_max <= w.range_min)
            return;
        const int percent = int(100.0 * (w.position - w.range_min) / (w.range_max - w.range_min));
        if (percent == m_percent)
            return;
        m_percent = percent;
        m_shown = true;
        std::cerr << "\r[" << std::string(percent / 4, '#') << std::string(25 - percent / 4, '.') << "] " << percent
                  << "% " << std::flush;
    }

    HWND m_page = nullptr;
    int m_page_y = -1;
    int m_percent = -1;
    bool m_shown = false;
};

}  // namespace

int run_plot(CommandContext& context)
{
    PlotOptions options;
    if (!parse_options(context.args, options))
        return 64;
    plotcfg::Temporary_Cleanup cleanup;
    // A name the host cannot give the driver would send the plot to the
    // device instead.
    const std::wstring plot_file = options.plot_file.empty() ? L"" : win32::windows_path(options.plot_file);
    if (!options.plot_file.empty() && plot_file.empty()) {
        std::cerr << "plothost: " << options.plot_file << ": cannot be used as the name of a plot file\n";
        return 1;
    }
    std::vector<Primitive> drawing;
    std::string error;
    if (!read_drawing(options.drawing, drawing, error)) {
        std::cerr << "plothost: " << options.drawing << ": " << error << "\n";
        return 1;
    }
    using Create = HT_Plotter_Device_Data* (*)();
    auto create = reinterpret_cast<Create>(GetProcAddress(context.host.module(), "HD_Create_Plotter_Device"));
    if (!create) {
        std::cerr << "plothost: the driver has no HD_Create_Plotter_Device\n";
        return 1;
    }
    HT_Smart_Pointer<HT_Plotter_Definition> definition = context.host.definition();
    HT_Smart_Pointer<HT_Shoebox> box = definition->get_shoebox();
    HT_Smart_Pointer<HT_AutoCAD_Shoebox> acad = box ? box->get_autocad_shoebox() : nullptr;
    if (acad)
        acad->set_plot_file_name(plot_file.c_str());
    HT_Smart_Pointer<HT_Plotter_Configuration> config = definition->get_plotter_configuration();
    HT_Smart_Pointer<HT_Media_Configuration> media = config ? config->get_media_configuration() : nullptr;
    if (media && options.copies > 0)
        media->set_copies(options.copies);
    // A plot file gets one copy; the device as many as the job asks for.
    const int copies = !options.plot_file.empty() ? 1 : std::clamp(media ? media->get_copies() : 1, 1, 999);
    int refused = 0;
    if (!check_outputs(options.plot_file.empty() ? options.out : options.plot_file, options.preview, copies, refused))
        return refused;

    std::unique_ptr<TemporaryName> temporary;
    if (options.plot_file.empty() && options.out.empty() && !options.preview.empty()) {
        temporary.reset(new TemporaryName);
        if (temporary->path().empty()) {
            std::cerr << "plothost: no temporary file for the preview\n";
            return 1;
        }
    }
    PlotOutput output(temporary ? temporary->path() : options.out);
    HT_Counting_Progress progress;
    int rc = 0;
    bool plotted = false, copies_failed = false;
    std::ostringstream summary;  // said once the output is known to be whole
    TerminalBar bar;
    {
        PlotScope scope(acad.get(), &progress, &output);
        try {
            std::unique_ptr<HT_Plotter_Device_Data> device(create());
            device->set_error_handler(context.host.error_handler());
            device->set_plotter_definition(definition.get());
            device->establish_configuration();
            HT_Document_Info info;
            info.document_name = win32::windows_path(options.drawing).c_str();
            device->begin_picture(&info);
            render_drawing(*device, drawing);
            try {
                device->end_picture();
            } catch (const HT_Exception& e) {
                // The first copy went out whole; it is kept.
                if (!driver_messages::is_no_further_copies(e.message_id(), e.detail().str()))
                    throw;
                std::cerr << "plothost: " << utf8(kNoFurtherCopies) << "\n";
                copies_failed = true;
            }
            plotted = true;
            const HT_Renderer_Options& o = device->current_options();
            summary << "plotted " << options.drawing << ": " << drawing.size() << " primitives on a page of "
                    << o.window_width() + 1 << " x " << o.window_height() + 1 << " pixels, colour system "
                    << o.color_system() << "\n";
        } catch (const HT_Exception& e) {
            // A page too large for memory is the user's to change: the
            // driver's words alone.
            const std::wstring detail = e.detail().str();
            const bool page_memory = driver_messages::is_page_memory(e.message_id(), detail);
            std::cerr << "plothost: " << (page_memory ? utf8(detail) : plot_failure_text(*definition, e)) << "\n";
            rc = 1;
        } catch (const std::exception& e) {
            std::cerr << "plothost: " << e.what() << "\n";
            rc = 1;
        }
    }

    // A short write reported by the device, or a write, flush or close of
    // the file that failed: the old file stays as it was.
    const auto& statuses = progress.statuses();
    const bool short_write =
        std::find(statuses.begin(), statuses.end(), HT_Plot_Progress::status_short_write) != statuses.end();
    if (plotted && output.kept() && !short_write)
        output.file().commit();
    else
        output.file().discard();
    if (output.failed())
        std::cerr << "plothost: " << output.file().error() << "\n";
    if (plotted && (short_write || output.failed())) {
        std::cerr << "plothost: " << utf8(kIncomplete) << "\n";
        return 1;
    }
    if (!plotted)
        return rc;
    std::cout << summary.str();
    if (!temporary && output.kept())
        std::cout << "wrote " << output.bytes() << " bytes of printer data to " << output.file().path() << "\n";
    if (!options.preview.empty() && !write_preview(output.file().path(), options.preview))
        return 1;
    return copies_failed ? 1 : 0;
}
