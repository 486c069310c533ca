// The host's plotter output object, and the progress object that the host
// shoebox carries for a plot.
//
// The output object writes a plot to the file the host shoebox names (its
// plot-file name) or, without a name, to a memory sink standing in for the
// printer port; a host that installs a sink of its own (plotcfg::
// set_plot_sink) gets every plot there instead. Plot files appear whole or
// not at all. Tests can make writes short after a number of bytes.
#pragma once

#include "plotcfg_components.h"
#include <ht_renderer.h>
#include <safeio.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HT_Plotter_Definition;

// A plot in progress: the host's cancel button and status line.
class HT_Plot_Progress {
public:
    // The status reported when the plot output took fewer bytes than it
    // was given.
    static constexpr int status_short_write = 2;

    virtual ~HT_Plot_Progress();
    // Nonzero when the user cancelled; the argument is 0 for a plain query.
    virtual int abort_query(int reason) = 0;
    virtual void report_status(int status) = 0;
};

// A progress object for tests and the host program: cancels from the
// n-th abort query on (never when n is 0) and keeps the reported statuses.
class HT_Counting_Progress : public HT_Plot_Progress {
public:
    explicit HT_Counting_Progress(long cancel_at_query = 0) : m_cancel_at(cancel_at_query) {}
    int abort_query(int reason) override;
    void report_status(int status) override { m_statuses.push_back(status); }

    void set_cancel_at(long query) { m_cancel_at = query; }
    long queries() const { return m_queries; }
    const std::vector<int>& statuses() const { return m_statuses; }

private:
    long m_cancel_at;
    long m_queries = 0;
    std::vector<int> m_statuses;
};

// Where the host sends plots when it keeps them itself.
class HT_Plot_Sink {
public:
    virtual ~HT_Plot_Sink();
    // A plot starts, to the file the shoebox names (a Windows path) or, when
    // `plot_file` is empty, to the device. False: it cannot go there.
    virtual bool open(const HT_String& plot_file) = 0;
    // Bytes taken; fewer than asked when the output failed.
    virtual DWORD write(const void* data, DWORD length) = 0;
    virtual void close() = 0;
};

// A plot file that appears whole or not at all: a safeio::Replacing_File
// (a held temporary beside the target's final name, renamed over it once
// the plot is complete; a device or a pipe written in place) in the
// host's terms. Its failure switches are safeio::testing's, under the
// names plotcfg_testing.h gives them.
class HT_Plot_File {
public:
    // `path` is a path of this machine; false with error() set.
    bool open(const std::string& path) { return m_file.open(path); }
    // What open() would refuse, found before a plot without leaving
    // anything behind; false with the error open() would give.
    static bool check(const std::string& path, std::string& error)
    {
        return safeio::Replacing_File::check(path, error);
    }
    // Bytes taken; once a write failed, none.
    DWORD write(const void* data, DWORD length) { return static_cast<DWORD>(m_file.write_some(data, length)); }
    // Flushes and closes; false when that or any write failed.
    bool close() { return m_file.close(); }
    // Puts the file in place of the target; when anything failed, removes
    // it instead and answers false.
    bool commit() { return m_file.commit(); }
    // Removes the temporary file; the target stays as it was.
    void discard() { m_file.discard(); }

    bool failed() const { return m_file.failed(); }
    const std::string& path() const { return m_file.path(); }
    const std::string& written_path() const { return m_file.written_path(); }
    std::int64_t size() const { return m_file.size(); }
    const std::string& error() const { return m_file.error(); }

private:
    safeio::Replacing_File m_file;
};

class HT_Plotter_IO : public HT_Object {
public:
    explicit HT_Plotter_IO(HT_Smart_Pointer<HT_Error_Handler> error_handler);
    ~HT_Plotter_IO() override;

    // The definition whose host shoebox names the plot file; not owned.
    virtual void set_plotter_definition(const HT_Plotter_Definition* definition);
    virtual void start_document(const HT_Document_Info* info);
    // Opens the host's sink when one is installed, else the plot file, or
    // the memory sink when the shoebox names none.
    virtual bool open();
    // 0: the data goes out as it is written.
    virtual void set_output_mode(int mode);
    // Bytes taken; fewer than asked when the sink is full or failing.
    virtual DWORD write(const void* data, DWORD length);
    // A plot file is put in place when every byte reached it; otherwise it
    // is dropped and the failure reported (status 2) to the shoebox's
    // progress object, as a short write would be.
    virtual void close();

    const HT_Plotter_Definition* plotter_definition() const { return m_definition; }
    const HT_String& document_name() const { return m_document; }
    int output_mode() const { return m_mode; }
    bool is_open() const { return m_open; }
    // What reached the memory sink, over all openings.
    const std::vector<std::uint8_t>& memory() const { return m_memory; }
    // Writes take at most this many bytes in all, then none (-1: no limit).
    void set_write_limit(std::int64_t bytes) { m_limit = bytes; }
    void set_open_fails(bool fails) { m_open_fails = fails; }
    int open_count() const { return m_open_count; }
    // A write came out short or the plot file could not be completed.
    bool failed() const { return m_failed; }

private:
    HT_Smart_Pointer<HT_Error_Handler> m_error_handler;
    const HT_Plotter_Definition* m_definition = nullptr;
    HT_String m_document;
    int m_mode = -1;
    bool m_open = false;
    bool m_open_fails = false;
    int m_open_count = 0;
    bool m_failed = false;
    HT_Plot_Sink* m_sink = nullptr;
    std::unique_ptr<HT_Plot_File> m_file;
    std::vector<std::uint8_t> m_memory;
    std::int64_t m_limit = -1;
    std::int64_t m_written = 0;
};
