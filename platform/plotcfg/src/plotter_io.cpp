// The plotter output object and the counting progress object.
#include "plotcfg.h"
#include "plotcfg_testing.h"

#include <win32_host.h>

#include <algorithm>

HT_Plot_Progress::~HT_Plot_Progress() = default;

int HT_Counting_Progress::abort_query(int)
{
    ++m_queries;
    return m_cancel_at > 0 && m_queries >= m_cancel_at ? 1 : 0;
}

HT_Plotter_IO::HT_Plotter_IO(HT_Smart_Pointer<HT_Error_Handler> error_handler)
    : m_error_handler(std::move(error_handler))
{
}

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

bool HT_Plotter_IO::open()
{
    close();
    if (m_open_fails)
        return false;
    HT_String name;
    if (m_definition) {
        HT_Smart_Pointer<HT_Shoebox> box = m_definition->get_shoebox();
        HT_Smart_Pointer<HT_AutoCAD_Shoebox> acad = box ? box->get_autocad_shoebox() : nullptr;
        if (acad)
            name = acad->get_plot_file_name();
    }
    if (!name.empty()) {
        std::string path = win32::unix_path(name.c_str());
        m_file = path.empty() ? nullptr : std::fopen(path.c_str(), "wb");
        if (!m_file)
            return false;
    }
    m_open = true;
    ++m_open_count;
    return true;
}

void HT_Plotter_IO::set_output_mode(int mode) { m_mode = mode; }

DWORD HT_Plotter_IO::write(const void* data, DWORD length)
{
    if (!m_open || !data)
        return 0;
    std::int64_t take = length;
    if (m_limit >= 0)
        take = std::max<std::int64_t>(0, std::min<std::int64_t>(take, m_limit - m_written));
    if (m_file)
        take = static_cast<std::int64_t>(std::fwrite(data, 1, static_cast<std::size_t>(take), m_file));
    else {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        m_memory.insert(m_memory.end(), bytes, bytes + take);
    }
    m_written += take;
    return static_cast<DWORD>(take);
}

void HT_Plotter_IO::close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    m_open = false;
}
