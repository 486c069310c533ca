// Capabilities constructor: eight empty parts from a temporary factory.
#include "rasterplcaps.h"
#include "errors.h"
#include "rasterpldef.h"

#include <memory>

namespace {
const wchar_t kRevision[] = L"$Workfile: rasterplcaps $ $Revision: 5 $";
const wchar_t kLocation[] = L"HT_RASTER_Plotter_Capabilities::HT_RASTER_Plotter_Capabilities";

template <class T>
std::unique_ptr<T> created(T* p, const wchar_t* name)
{
    return created_or_raise(p, kLocation, name, kRevision);
}
}

HT_RASTER_Plotter_Capabilities::HT_RASTER_Plotter_Capabilities()
{
    // Declaration order is creation order, so the temporaries go in reverse,
    // the factory last, on every path.
    auto cf = created(new (std::nothrow) HT_RASTER_Plotter_Class_Factory, L"pCF");
    auto media = created(cf->HD_Create_Media_Capabilities(), L"pMediaCaps");
    auto io = created(cf->HD_Create_Plotter_IO_Capabilities(), L"pIOCaps");
    auto pen = created(cf->HD_Create_Pen_Capabilities(), L"pPhysPenCaps");
    auto raster = created(cf->HD_Create_Raster_Capabilities(), L"pRasterCaps");
    auto linetype = created(cf->HD_Create_Linetype_Capabilities(), L"pLinetypeCaps");
    auto rcm = created(cf->HD_Create_ResColorMem_Capabilities(), L"pRCMCaps");
    auto initterm = created(cf->HD_Create_InitTerm_Capabilities(), L"pInitTermCaps");
    auto custom = created(cf->HD_Create_Custom_Capabilities(), L"pCustomCaps");

    try {
        set_media_capabilities(media.get());
        set_io_capabilities(io.get());
        set_phys_pen_capabilities(pen.get());
        set_raster_capabilities(raster.get());
        set_linetype_capabilities(linetype.get());
        set_res_color_mem_capabilities(rcm.get());
        set_init_term_capabilities(initterm.get());
        set_custom_capabilities(custom.get());
    } catch (HT_Exception& e) {
        e.add_trace(kLocation);
        throw;
    }
}

HT_RASTER_Plotter_Capabilities::~HT_RASTER_Plotter_Capabilities() = default;
