// plothost plot DRAWING [PLOTFILE] [-o OUT] [--preview PNG] [--copies N]:
// plays the host's renderer. It creates the driver's device, hands it the
// error handler and the plotter definition, establishes the configuration,
// and for the one picture calls begin_picture, the clear action, the
// drawing's primitives through the device's action records, and
// end_picture. Without PLOTFILE the plot goes to the device (the output
// object's memory), which -o saves and --preview turns into a picture.
#include "commands.h"
#include "config_store.h"
#include "plot_drawing.h"
#include "plot_render.h"

#include <prndecode.h>
#include <raster.h>

#include <ht_exception.h>
#include <ht_renderer.h>
#include <win32_host.h>
#include <win32_windows.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>

namespace {

struct PlotOptions {
    std::string drawing, plot_file, out, preview;
    int copies = 0;  // 0: as the configuration says
};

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
            char* end = nullptr;
            const long n = std::strtol(args[++i].c_str(), &end, 10);
            if (*end != '\0' || n < 1 || n > 999)
                return false;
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
    return true;
}

bool save_output(const std::vector<std::uint8_t>& output, const std::string& path)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(output.data()), std::streamsize(output.size()));
    if (!file.flush()) {
        std::cerr << "plothost: " << path << ": cannot be written\n";
        return false;
    }
    std::cout << "wrote " << output.size() << " bytes of printer data to " << path << "\n";
    return true;
}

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

// The first page of every copy as a PNG.
bool write_preview(const std::vector<std::uint8_t>& output, const std::string& path)
{
    std::vector<prndecode::Job> jobs;
    prndecode::DecodeError error;
    if (!prndecode::decode(output.data(), output.size(), jobs, error) || jobs.empty()) {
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
        if (!prndecode::write_png(jobs[copy - 1].pages[0], file, message)) {
            std::cerr << "plothost: " << file << ": " << message << "\n";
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
    HT_Counting_Progress progress;
    if (acad) {
        acad->set_progress(&progress);
        acad->set_plot_file_name(options.plot_file.empty() ? L"" : win32::windows_path(options.plot_file).c_str());
    }
    if (options.copies > 0) {
        HT_Smart_Pointer<HT_Plotter_Configuration> config = definition->get_plotter_configuration();
        HT_Smart_Pointer<HT_Media_Configuration> media = config ? config->get_media_configuration() : nullptr;
        if (media)
            media->set_copies(options.copies);
    }

    int rc = 0;
    TerminalBar bar;
    try {
        std::unique_ptr<HT_Plotter_Device_Data> device(create());
        device->set_error_handler(context.host.error_handler());
        device->set_plotter_definition(definition.get());
        device->establish_configuration();
        HT_Document_Info info;
        info.document_name = win32::windows_path(options.drawing).c_str();
        device->begin_picture(&info);
        render_drawing(*device, drawing);
        device->end_picture();
        const std::vector<std::uint8_t>& output = static_cast<RASTER_Driver&>(*device).m_plotter_io->memory();
        if (!options.out.empty() && !save_output(output, options.out))
            rc = 1;
        if (!options.preview.empty() && !write_preview(output, options.preview))
            rc = 1;
        const HT_Renderer_Options& o = device->current_options();
        std::cout << "plotted " << options.drawing << ": " << drawing.size() << " primitives on a page of "
                  << o.window_width() + 1 << " x " << o.window_height() + 1 << " pixels, colour system "
                  << o.color_system() << "\n";
    } catch (const HT_Exception& e) {
        std::cerr << "plothost: " << plot_failure_text(*definition, e) << "\n";
        rc = 1;
    }
    if (acad)
        acad->set_progress(nullptr);
    return rc;
}
