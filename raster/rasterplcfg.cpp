// Configuration constructor: six empty parts from a temporary factory.
#include "rasterplcfg.h"
#include "errors.h"
#include "rasterpldef.h"

#include <memory>

namespace {
const wchar_t kRevision[] = L"$Workfile: rasterplcfg $ $Revision: 5 $";
const wchar_t kLocation[] = L"HT_RASTER_Plotter_Configuration::HT_RASTER_Plotter_Configuration";

template <class T>
std::unique_ptr<T> created(T* p, const wchar_t* name)
{
    return created_or_raise(p, kLocation, name, kRevision);
}
}

HT_RASTER_Plotter_Configuration::HT_RASTER_Plotter_Configuration()
{
    std::unique_ptr<HT_RASTER_Plotter_Class_Factory> cf(new (std::nothrow) HT_RASTER_Plotter_Class_Factory);
    if (!cf)
        raise_host_error(MSG_MEMORY_ALLOCATION, L"raster\\rasterplcfg", L"pCF", kRevision);
    auto media = created(cf->HD_Create_Media_Configuration(), L"pMediaCfg");
    auto io = created(cf->HD_Create_Plotter_IO_Configuration(), L"pIOCfg");
    auto pen = created(cf->HD_Create_Pen_Configuration(), L"pPhysPenCfg");
    auto rcm = created(cf->HD_Create_ResColorMem_Configuration(), L"pRCMCfg");
    auto initterm = created(cf->HD_Create_InitTerm_Configuration(), L"pInitTermCfg");
    auto custom = created(cf->HD_Create_Custom_Configurations(), L"pCustomCfg");

    try {
        set_media_configuration(media.get());
        set_io_configuration(io.get());
        set_phys_pen_configuration(pen.get());
        set_res_color_mem_configuration(rcm.get());
        set_init_term_configuration(initterm.get());
        set_custom_configuration(custom.get());
    } catch (HT_Exception& e) {
        e.add_trace(kLocation);
        throw;
    }
}

HT_RASTER_Plotter_Configuration::~HT_RASTER_Plotter_Configuration() = default;
