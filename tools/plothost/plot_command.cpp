// plothost plot DRAWING [PLOTFILE] [-o OUT] [--preview PNG] [--copies N]:
// plays the host's renderer. It creates the driver's device, hands it the
// error handler and the plotter definition, establishes the configuration,
// and for the one picture calls begin_picture, the clear action, the
// drawing's primitives through the device's action records, and
// end_picture. The plot goes to PLOTFILE or, without one, to the device,
// whose data -o saves (plot_output.h); --preview decodes the data into
// pictures (plot_preview.h).
#include "commands.h"
#include "config_store.h"
#include "messages.h"
#include "plot_drawing.h"
#include "plot_output.h"
#include "plot_preview.h"
#include "plot_render.h"

#include <driver_messages.h>
#include <prndecode.h>
#include <terminal_bar.h>

#include <safeio.h>

#include <ht_exception.h>
#include <ht_renderer.h>
#include <plotcfg.h>
#include <plotcfg_testing.h>
#include <win32_host.h>
#include <win32_windows.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <system_error>

namespace {

// The driver's copies spool for a plot to the device: velko.cpy in the
// folder of the plot file name, which is empty, so the current folder.
const char kSpoolFile[] = "velko.cpy";

// The driver's errors that plothost words itself, recognised through the
// driver's own texts, ids and statuses.
namespace driver_errors {

// The first copy went out whole; the copies after it did not.
bool no_further_copies(const HT_Exception& e)
{
    return driver_messages::is_no_further_copies(e.message_id(), e.detail().str());
}

// A page image too large for memory, in words for the user.
bool page_memory(const HT_Exception& e) { return driver_messages::is_page_memory(e.message_id(), e.detail().str()); }

// A short write of the plot output, reported to the progress object.
bool short_write(const std::vector<int>& statuses)
{
    return std::find(statuses.begin(), statuses.end(), HT_Plot_Progress::status_short_write) != statuses.end();
}

// What became of the copies spool, by the system's reason the driver
// leaves as the last error, and what the user can do.
struct Spool_Failure {
    DWORD error;
    const char* what;    // after "... velko.cpy in FOLDER, which"
    const char* advice;  // a sentence
};

// clang-format off
const Spool_Failure kSpoolFailures[] = {
    // error                    what                                              advice
    {ERROR_SHARING_VIOLATION,   "is in use by another plot with copies",          "Wait until that plot has ended, or plot from another folder."},
    {ERROR_ACCESS_DENIED,       "cannot be written (the folder takes no new file, or the file there is read-only or a link)",
                                                                                  "Plot from a folder you may write to, where velko.cpy is a file of your own."},
    {ERROR_DISK_FULL,           "cannot be written: the disk is full",            "Free space on that disk, or plot from a folder on another disk."},
    {ERROR_NOT_ENOUGH_MEMORY,   "cannot be read back: not enough memory",         "Close other programs, or plot fewer copies at a time."},
    {ERROR_READ_FAULT,          "cannot be read back whole",                       "Plot again, with no other program writing that file."},
};
// clang-format on

// The lines after the driver's own sentence: the spool file, its folder,
// why and what to do.
std::string spool_failure_text(DWORD error, const std::string& spool)
{
    std::error_code ec;
    const std::string folder = std::filesystem::current_path(ec).string();
    std::string text = "the further copies are made from " + spool + " in " + (ec ? "the current folder" : folder);
    for (const Spool_Failure& f : kSpoolFailures)
        if (f.error == error)
            return text + ", which " + f.what + ". " + f.advice;
    return text + ", which cannot be used (system error " + std::to_string(error) + ")." + " Plot from another folder.";
}

}  // namespace driver_errors

struct PlotOptions {
    std::string drawing, plot_file, out, preview;
    int copies = 0;  // 0: as the configuration says
};

// False after saying in one line what is wrong with the command line.
bool parse_options(const std::vector<std::string>& args, PlotOptions& options)
{
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            positional.insert(positional.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        const bool takes_value = a == "-o" || a == "--preview" || a == "--copies";
        // An empty name (an unset shell variable) is no name: taken as
        // none, the data would go where the user did not ask.
        if (takes_value && (i + 1 >= args.size() || args[i + 1].empty())) {
            complain() << "plot: " << a << (a == "--copies" ? " needs a number" : " needs a file name") << "\n";
            return false;
        }
        if (a == "-o") {
            options.out = args[++i];
        } else if (a == "--preview") {
            options.preview = args[++i];
        } else if (a == "--copies") {
            const std::string& value = args[++i];
            long long n = 0;
            if (safeio::parse_integer(value, 1, prndecode::kMaxCopies, n) != safeio::Number::ok) {
                complain() << "--copies " << value << ": the number of copies is 1 to " << prndecode::kMaxCopies
                           << "\n";
                return false;
            }
            options.copies = static_cast<int>(n);
        } else if (!a.empty() && a[0] == '-') {
            complain() << "plot: unknown option " << a << "\n";
            return false;
        } else {
            positional.push_back(a);
        }
    }
    if (positional.empty()) {
        complain() << "plot: no drawing given\n";
        return false;
    }
    if (positional.size() > 2) {
        complain() << "plot: " << positional[2] << ": a plot takes a drawing and at most one plot file\n";
        return false;
    }
    options.drawing = positional[0];
    if (positional.size() > 1) {
        if (positional[1].empty()) {
            complain() << "plot: the plot file needs a file name\n";
            return false;
        }
        options.plot_file = positional[1];
    }
    if (!options.plot_file.empty() && options.copies > 1) {
        complain() << "--copies " << options.copies << ": a plot to a named file (" << options.plot_file
                   << ") is made once\n";
        return false;
    }
    if (!options.plot_file.empty() && !options.out.empty()) {
        complain() << "-o " << options.out << ": the plot goes to the named file " << options.plot_file
                   << "; -o saves a plot to the device\n";
        return false;
    }
    return true;
}

// The files the command reads: the drawing and each image it names, the
// files of the driver, the configuration and the printer list.
// The files mapped into the process: the program, its libraries and the
// modules it has loaded. Replacing one breaks every later run.
std::vector<std::string> files_loaded()
{
    std::vector<std::string> files;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // address, permissions, offset, device and inode, then the path.
        const std::size_t at = line.find('/');
        if (at == std::string::npos ||
            line.compare(line.size() - std::min<std::size_t>(line.size(), 10), 10, " (deleted)") == 0)
            continue;
        const std::string path = line.substr(at);
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec) && std::find(files.begin(), files.end(), path) == files.end())
            files.push_back(path);
    }
    return files;
}

std::vector<Plot_Path> plot_inputs(const CommandContext& context, const std::string& drawing_path,
                                   const std::vector<Primitive>& drawing)
{
    std::vector<Plot_Path> inputs{{drawing_path, "the drawing " + drawing_path}};
    std::set<std::string> images;
    for (const Primitive& p : drawing)
        if (!p.image.file.empty() && images.insert(p.image.file).second)
            inputs.push_back({p.image.file, "the image " + p.image.file + " that the drawing reads"});
    for (const DriverHost::File_Read& file : context.host.files_read())
        inputs.push_back({file.path, file.what + " " + file.path});
    // Read when it exists; an output made under its name would be read by
    // every later command.
    inputs.push_back({context.config_path, "the configuration " + context.config_path});
    const std::string printers = win32::printer_list();
    if (!printers.empty())
        inputs.push_back({printers, "the printer list " + printers});
    for (const std::string& file : files_loaded())
        inputs.push_back({file, "the file " + file + " that plothost has loaded"});
    return inputs;
}

// The files the plot makes: its output, every copy's preview and, for
// copies to the device, the driver's spool in the current folder.
std::vector<Plot_Path> plot_outputs(const std::string& output, const std::string& preview, int copies, bool to_device)
{
    std::vector<Plot_Path> outputs;
    if (!output.empty())
        outputs.push_back({output, "the plot output " + output});
    for (int copy = 1; !preview.empty() && copy <= copies; ++copy) {
        const std::string file = copy_path(preview, copy);
        outputs.push_back({file, copies > 1 ? "the preview of copy " + std::to_string(copy) + " (" + file + ")"
                                            : "the preview " + file});
    }
    if (to_device && copies > 1)
        outputs.push_back({kSpoolFile, std::string("the copies spool file ") + kSpoolFile, false});
    return outputs;
}

// The page the printer gets, which its preview shows: the device draws
// into a window 9 columns wider than the page and as high as its rows, and
// on borderless paper (source P2) sends one row fewer.
struct Page_Size {
    long width, rows;
};

Page_Size printed_page(const HT_Renderer_Options& options, const HT_Media_Configuration* media)
{
    const bool borderless = media && media->get_source_name().str() == L"P2";
    return {long(options.window_width()) - 9, long(options.window_height()) - (borderless ? 1 : 0)};
}

// What came of the picture.
struct Picture {
    bool plotted = false;  // the first copy went out whole
    bool copies_failed = false;
    Page_Size page{0, 0};
    int color_system = 0;
};

using Create = HT_Plotter_Device_Data* (*)();

// The drawing as one picture through a device the driver creates, in the
// order the host calls it; says what failed.
Picture draw_picture(Create create, DriverHost& host, HT_Plotter_Definition& definition,
                     const HT_Media_Configuration* media, const std::string& name,
                     const std::vector<Primitive>& drawing)
{
    Picture picture;
    try {
        std::unique_ptr<HT_Plotter_Device_Data> device(create());
        device->set_error_handler(host.error_handler());
        say_printer_query(definition);
        device->set_plotter_definition(&definition);
        device->establish_configuration();
        HT_Document_Info info;
        info.document_name = win32::windows_path(name).c_str();
        device->begin_picture(&info);
        render_drawing(*device, drawing);
        try {
            device->end_picture();
        } catch (const HT_Exception& e) {
            const DWORD reason = GetLastError();
            // The first copy went out whole; it is kept.
            if (!driver_errors::no_further_copies(e))
                throw;
            complain() << utf8(e.detail().str()) << "\n";
            complain() << driver_errors::spool_failure_text(reason, kSpoolFile) << "\n";
            picture.copies_failed = true;
        }
        picture.plotted = true;
        picture.page = printed_page(device->current_options(), media);
        picture.color_system = device->current_options().color_system();
    } catch (const HT_Exception& e) {
        // A page too large for memory is the user's to change: the driver's
        // words alone.
        complain() << (driver_errors::page_memory(e) ? utf8(e.detail().str()) : plot_failure_text(definition, e))
                   << "\n";
    } catch (const std::exception& e) {
        complain() << e.what() << "\n";
    }
    return picture;
}

// While printer data goes to standard output, everything else said goes
// to standard error.
class Reports_Aside {
public:
    explicit Reports_Aside(bool on) { reports_to_standard_error(on); }
    ~Reports_Aside() { reports_to_standard_error(false); }
    Reports_Aside(const Reports_Aside&) = delete;
    Reports_Aside& operator=(const Reports_Aside&) = delete;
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

// The status window's page bar (the last bar it made) on the terminal, as
// the bar that the preview's pictures show.
class Window_Bar {
public:
    Window_Bar()
    {
        if (!isatty(STDERR_FILENO))
            return;
        m_observing = true;
        win32::set_window_observer([this](const win32::WindowState& w) { show(w); });
    }
    ~Window_Bar()
    {
        if (m_observing)
            win32::set_window_observer(nullptr);
    }
    Window_Bar(const Window_Bar&) = delete;
    Window_Bar& operator=(const Window_Bar&) = delete;

private:
    void show(const win32::WindowState& w)
    {
        if (w.class_name != L"msctls_progress32")
            return;
        if (w.destroyed) {
            m_bar.reset();  // ends the line it drew
            m_page = nullptr;
            m_page_y = -1;
            return;
        }
        if (w.handle != m_page && w.y >= m_page_y) {
            m_page = w.handle;
            m_page_y = w.y;
        }
        if (w.handle != m_page || w.range_max <= w.range_min)
            return;
        if (!m_bar)
            m_bar.emplace();
        const long done = std::clamp<long>(long(w.position) - w.range_min, 0, long(w.range_max) - w.range_min);
        (*m_bar)(std::uint32_t(done), std::uint32_t(long(w.range_max) - w.range_min));
    }

    bool m_observing = false;
    std::optional<prndecode::TerminalBar> m_bar;
    HWND m_page = nullptr;
    int m_page_y = -1;
};

}  // namespace

int run_plot(CommandContext& context)
{
    PlotOptions options;
    if (!parse_options(context.args, options))
        return 64;
    safeio::Temporary_Cleanup cleanup;
    // A name the host cannot give the driver would send the plot to the
    // device instead.
    const std::wstring plot_file = options.plot_file.empty() ? L"" : win32::windows_path(options.plot_file);
    if (!options.plot_file.empty() && plot_file.empty()) {
        complain() << options.plot_file << ": cannot be used as the name of a plot file\n";
        return 1;
    }
    std::vector<Primitive> drawing;
    std::string error;
    if (!read_drawing(options.drawing, drawing, error)) {
        complain() << error << "\n";
        return 1;
    }
    auto create = reinterpret_cast<Create>(GetProcAddress(context.host.module(), "HD_Create_Plotter_Device"));
    if (!create) {
        complain() << "the driver has no HD_Create_Plotter_Device\n";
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
    const int copies =
        !options.plot_file.empty() ? 1 : std::clamp(media ? media->get_copies() : 1, 1, prndecode::kMaxCopies);

    // Nothing is made until every output is known to be one that can be.
    const std::string output_file = options.plot_file.empty() ? options.out : options.plot_file;
    const std::vector<Plot_Path> outputs =
        plot_outputs(output_file, options.preview, copies, options.plot_file.empty());
    if (!check_outputs(plot_inputs(context, options.drawing, drawing), outputs))
        return 1;
    const Reports_Aside aside(std::any_of(outputs.begin(), outputs.end(),
                                          [](const Plot_Path& p) { return safeio::is_standard_output(p.path); }));
    // The preview reads the printer data back: from the output when it is
    // a file made whole, else from a copy of its own.
    std::unique_ptr<Preview_Data> scratch;
    if (!options.preview.empty() && (output_file.empty() || !can_be_read_back(output_file))) {
        scratch.reset(new Preview_Data);
        if (!scratch->make()) {
            complain() << scratch->error() << "\n";
            return 1;
        }
    }

    Plot_Output output(options.out, scratch.get());
    HT_Counting_Progress progress;
    Picture picture;
    {
        Window_Bar bar;
        PlotScope scope(acad.get(), &progress, &output);
        picture = draw_picture(create, context.host, *definition, media.get(), options.drawing, drawing);
    }

    // A short write reported by the device, or a write, flush or close of
    // the file that failed: the old file stays as it was.
    const bool short_write = driver_errors::short_write(progress.statuses());
    const bool written = output.finish(picture.plotted && !short_write);
    if (picture.plotted && (short_write || !written)) {
        complain() << utf8(driver_messages::kOutputIncomplete) << "\n";
        return 1;
    }
    if (!picture.plotted)
        return 1;
    report() << "plotted " << options.drawing << ": " << drawing.size() << " primitives on a page of "
             << picture.page.width << " x " << picture.page.rows << " pixels, colour system " << picture.color_system
             << (output.kept() ? "" : "; the printer data was not kept (-o FILE keeps it)") << "\n";
    if (output.kept())
        report() << "wrote " << output.bytes() << " bytes of printer data to " << output_file << "\n";
    if (!options.preview.empty() &&
        (!output.preview_copy_whole() || !write_preview(output.data_path(), options.preview)))
        return 1;
    return picture.copies_failed ? 1 : 0;
}
