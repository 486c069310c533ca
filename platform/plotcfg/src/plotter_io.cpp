// The plotter output object and the counting progress object.
#include "plotcfg.h"
#include "plotcfg_testing.h"

#include <win32_host.h>

#include <algorithm>

HT_Plot_Progress::~HT_Plot_Progress() = default;
HT_Plot_Sink::~HT_Plot_Sink() = default;

// Counts every query. With m_cancel_at = 3, queries 1 and 2 return 0 and the third and later
// return 1. A value of zero or less never cancels.
int HT_Counting_Progress::abort_query(int)
{
    ++m_queries;
    return m_cancel_at > 0 && m_queries >= m_cancel_at ? 1 : 0;
}

HT_Plotter_IO::HT_Plotter_IO(HT_Smart_Pointer<HT_Error_Handler> error_handler)
    : m_error_handler(std::move(error_handler))
{
}

// Closing first means an open plot file is committed or discarded. The last-IO record is cleared
// only if it still points here, so destroying an older object leaves a newer record in place.
HT_Plotter_IO::~HT_Plotter_IO()
{
    close();
    if (plotcfg::last_plotter_io() == this)
        plotcfg::forget_plotter_io();
}

void HT_Plotter_IO::set_plotter_definition(const HT_Plotter_Definition* definition) { m_definition = definition; }

void HT_Plotter_IO::start_document(const HT_Document_Info* info)
{
    m_document = info ? info->document_name : HT_String();
}

namespace {

// The two smart pointers are filled through references so the returned raw pointer stays alive
// while the caller holds them. A null at any step gives null.
HT_AutoCAD_Shoebox* autocad_shoebox(const HT_Plotter_Definition* definition, HT_Smart_Pointer<HT_Shoebox>& box,
                                    HT_Smart_Pointer<HT_AutoCAD_Shoebox>& acad)
{
    box = definition ? definition->get_shoebox() : nullptr;
    acad = box ? box->get_autocad_shoebox() : nullptr;
    return acad.get();
}

}  // namespace

// Any earlier output is closed first. The host sink takes priority. Without one, a plot file named
// by the AutoCAD shoebox is used. With no name, writes go to the memory buffer. A failed open
// leaves the object closed and does not count.
bool HT_Plotter_IO::open()
{
    close();
    if (m_open_fails)
        return false;
    HT_String name;
    HT_Smart_Pointer<HT_Shoebox> box;
    HT_Smart_Pointer<HT_AutoCAD_Shoebox> acad;
    if (autocad_shoebox(m_definition, box, acad))
        name = acad->get_plot_file_name();
    m_failed = false;
    m_sink = plotcfg::plot_sink();
    if (m_sink) {
        if (!m_sink->open(name)) {
            m_sink = nullptr;
            return false;
        }
    } else if (!name.empty()) {
        m_file.reset(new HT_Plot_File);
        if (!m_file->open(win32::unix_path(name.c_str()))) {
            m_file.reset();
            return false;
        }
    }
    m_open = true;
    ++m_open_count;
    return true;
}

void HT_Plotter_IO::set_output_mode(int mode) { m_mode = mode; }

// With m_limit 100, m_written 90 and length 30: take becomes 10, 10 bytes are written, and
// m_failed is set. Any short count from the sink or file also marks the job failed. With m_written
// already at the limit, take is 0.
DWORD HT_Plotter_IO::write(const void* data, DWORD length)
{
    if (!m_open || !data)
        return 0;
    std::int64_t take = length;
    if (m_limit >= 0)
        take = std::max<std::int64_t>(0, std::min<std::int64_t>(take, m_limit - m_written));
    if (m_sink) {
        take = m_sink->write(data, static_cast<DWORD>(take));
    } else if (m_file) {
        take = m_file->write(data, static_cast<DWORD>(take));
    } else {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        m_memory.insert(m_memory.end(), bytes, bytes + take);
    }
    m_written += take;
    if (take < length)
        m_failed = true;
    return static_cast<DWORD>(take);
}

// The sink is closed and dropped first. The file is committed only if no write came up short, and
// is discarded otherwise. A short write is reported to the shoebox's progress only when the
// failure showed up at the commit, because earlier failures already set m_failed.
void HT_Plotter_IO::close()
{
    if (!m_open)
        return;
    m_open = false;
    if (m_sink)
        m_sink->close();
    m_sink = nullptr;
    if (!m_file)
        return;
    const bool whole = !m_failed && m_file->commit();
    if (!whole)
        m_file->discard();
    // A plot file that did not come out whole is a short write of the job,
    // even when only the close showed it.
    if (!whole && !m_failed) {
        m_failed = true;
        HT_Smart_Pointer<HT_Shoebox> box;
        HT_Smart_Pointer<HT_AutoCAD_Shoebox> acad;
        if (autocad_shoebox(m_definition, box, acad) && acad->get_progress())
            acad->get_progress()->report_status(HT_Plot_Progress::status_short_write);
    }
    m_file.reset();
}
