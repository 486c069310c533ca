// Ways in for tests and the host program: a log of the model setters in the
// order they were called, and failure switches for creators and setters.
#pragma once

#include <string>
#include <vector>

class HT_Plotter_IO;
class HT_Plot_Sink;

namespace plotcfg {

// While on, every setter of meta capabilities, model, family, shoeboxes and
// the input/output capabilities appends "Class::setter(values)".
void record_calls(bool on);
std::vector<std::wstring> calls();
void clear_calls();
// Appends an entry when recording is on (used by the model classes).
void log_call(const std::wstring& entry);

// The named creator of the standard factory ("HD_Create_Model") returns null;
// so do the clone operations "HT_Meta_Capabilities::clone",
// "HT_Plotter_Capabilities::clone" and "HT_Plotter_Configuration::clone";
// "factory" makes the nothrow allocation of a factory answer null. Both hold
// until the failures are cleared.
void fail_creator(const std::string& name);
bool creator_fails(const char* name);

// The named setter of the standard capabilities or configuration
// ("set_media_capabilities") throws an HT_Error whose trace already holds
// `trace_entries` entries.
void throw_in_setter(const std::string& name, int trace_entries);
void check_setter(const char* name);

void clear_failures();

// The plotter output object the standard factory made last (null before
// any, or after forget_plotter_io); it is owned by whoever asked for it.
HT_Plotter_IO* last_plotter_io();
void note_plotter_io(HT_Plotter_IO* io);
void forget_plotter_io();

// The host's own sink for every plot opened from now on (null: the output
// objects' own file or memory); not owned.
void set_plot_sink(HT_Plot_Sink* sink);
HT_Plot_Sink* plot_sink();

// Plot files (HT_Plot_File) are safeio::Replacing_File objects, and these
// are safeio::testing's switches under the names the host's tests know:
// the next `count` writes fail, or the flushes at the close, or the
// renames into place, as on a full disk or a failing device; a limit lets
// only that many more bytes through (-1: no limit). An observer sees the
// bytes a file holds after every write, or the name of every temporary
// once it is made and held (tests stop the process there). Cleared by
// clear_failures.
void fail_plot_file_writes(int count);
void fail_plot_file_closes(int count);
void fail_plot_file_renames(int count);
void set_plot_file_write_limit(long long bytes);
void set_plot_file_observer(void (*observer)(long long bytes));
void set_temporary_observer(void (*observer)(const char* name));

}
