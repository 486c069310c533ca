// The printer's information block: the texts that identify the printer, and
// the query of the printer status subsystem that fills the block.
#include "raster.h"

#include <hc_info.h>

#include <cstring>

void RASTER_Driver::get_driver_and_port_names(CString& model, CString& port)
{
    model = L"";
    port = L"";
    if (!m_plotter_definition)
        return;
    if (HT_Smart_Pointer<HT_Meta_Capabilities> meta = m_plotter_definition->get_meta_capabilities())
        if (HT_Smart_Pointer<HT_Model> m = meta->get_model())
            model = CString(hc_model_name(m->get_description().str()));
    if (HT_Smart_Pointer<HT_Plotter_Configuration> config = m_plotter_definition->get_plotter_configuration())
        if (HT_Smart_Pointer<HT_Plotter_IO_Configuration> io = config->get_io_configuration())
            port = CString(io->get_port_name().str());
}

void RASTER_Driver::query_printer_hc_info()
{
    CString model, port;
    get_driver_and_port_names(model, port);
    unsigned char block[kHcInfoSize];
    m_hc_info_valid = ::query_printer_hc_info(model, port, block) ? 1 : 0;
    static_assert(sizeof block == sizeof m_hc_info, "the block is the device's 256 bytes");
    std::memcpy(m_hc_info, block, sizeof m_hc_info);
}
