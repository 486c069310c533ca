// Call log and failure switches of the plotter configuration library.
#include "plotcfg_testing.h"
#include "ht_exception.h"

#include <safeio.h>

#include <algorithm>

namespace {
// File-scope state shared by every caller in the process.
bool g_recording = false;
std::vector<std::wstring> g_calls;
std::vector<std::string> g_failing_creators;
std::string g_throwing_setter;
int g_setter_trace = 0;
HT_Plotter_IO* g_last_io = nullptr;
HT_Plot_Sink* g_sink = nullptr;
}

namespace plotcfg {

void record_calls(bool on) { g_recording = on; }
// Returns a copy, so later logging does not change a result already taken.
std::vector<std::wstring> calls() { return g_calls; }
void clear_calls() { g_calls.clear(); }

void log_call(const std::wstring& entry)
{
    if (g_recording)
        g_calls.push_back(entry);
}

// Names accumulate, and registering one twice changes nothing. Only clear_failures removes them.
void fail_creator(const std::string& name) { g_failing_creators.push_back(name); }

bool creator_fails(const char* name)
{
    return std::find(g_failing_creators.begin(), g_failing_creators.end(), name) != g_failing_creators.end();
}

void throw_in_setter(const std::string& name, int trace_entries)
{
    g_throwing_setter = name;
    g_setter_trace = trace_entries;
}

// An empty name means no setter throws. The error is given g_setter_trace "earlier" entries before
// it is thrown, so tests see a trace that already holds that many entries.
void check_setter(const char* name)
{
    if (g_throwing_setter.empty() || g_throwing_setter != name)
        return;
    HT_Error e(nullptr, 0, L"HT_Std_Plotter", L"injected setter failure", L"$Workfile: plotcfg $");
    for (int i = 0; i < g_setter_trace; ++i)
        e.add_trace(L"earlier");
    throw e;
}

// Also clears safeio's plot-file switches. The call log, the plot sink and the last-IO record are
// left as they are.
void clear_failures()
{
    g_failing_creators.clear();
    g_throwing_setter.clear();
    g_setter_trace = 0;
    safeio::testing::clear();
}

HT_Plotter_IO* last_plotter_io() { return g_last_io; }
void note_plotter_io(HT_Plotter_IO* io) { g_last_io = io; }
void forget_plotter_io() { g_last_io = nullptr; }

void set_plot_sink(HT_Plot_Sink* sink) { g_sink = sink; }
HT_Plot_Sink* plot_sink() { return g_sink; }

// These forward under the host's names; a "close" failure is a failing flush in safeio.
void fail_plot_file_writes(int count) { safeio::testing::fail_writes(count); }
void fail_plot_file_closes(int count) { safeio::testing::fail_flushes(count); }
void fail_plot_file_renames(int count) { safeio::testing::fail_renames(count); }
void set_plot_file_write_limit(long long bytes) { safeio::testing::set_write_limit(bytes); }
void set_plot_file_observer(void (*observer)(long long)) { safeio::testing::set_write_observer(observer); }
void set_temporary_observer(void (*observer)(const char*)) { safeio::testing::set_temporary_observer(observer); }

}
