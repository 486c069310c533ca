// Capabilities constructor: eight empty parts from a temporary factory.
#include "rasterplcaps.h"
#include "plotter_parts.h"

namespace {
// Revision tag handed to the part maker together with the location name; nothing else in this file
// reads it.
const wchar_t kRevision[] = L"$Workfile: rasterplcaps $ $Revision: 5 $";
const wchar_t kLocation[] = L"HT_RASTER_Plotter_Capabilities::HT_RASTER_Plotter_Capabilities";
}

// Eight parts are made one after another through members of the host's class factory, each with
// the name passed beside it. The setters run in the callback given to hand_over only after all
// eight creates have returned, so a create that throws leaves no part set on this object.
HT_RASTER_Plotter_Capabilities::HT_RASTER_Plotter_Capabilities()
{
    // Declaration order is creation order, so the temporaries go in reverse,
    // the factory last, on every path.
    const Plotter_Part_Maker maker(kLocation, kLocation, kRevision);
    using CF = HT_Plotter_Class_Factory;
    auto media = maker.create(&CF::HD_Create_Media_Capabilities, L"pMediaCaps");
    auto io = maker.create(&CF::HD_Create_Plotter_IO_Capabilities, L"pIOCaps");
    auto pen = maker.create(&CF::HD_Create_Pen_Capabilities, L"pPhysPenCaps");
    auto raster = maker.create(&CF::HD_Create_Raster_Capabilities, L"pRasterCaps");
    auto linetype = maker.create(&CF::HD_Create_Linetype_Capabilities, L"pLinetypeCaps");
    auto rcm = maker.create(&CF::HD_Create_ResColorMem_Capabilities, L"pRCMCaps");
    auto initterm = maker.create(&CF::HD_Create_InitTerm_Capabilities, L"pInitTermCaps");
    auto custom = maker.create(&CF::HD_Create_Custom_Capabilities, L"pCustomCaps");

    maker.hand_over([&] {
        set_media_capabilities(media.get());
        set_io_capabilities(io.get());
        set_phys_pen_capabilities(pen.get());
        set_raster_capabilities(raster.get());
        set_linetype_capabilities(linetype.get());
        set_res_color_mem_capabilities(rcm.get());
        set_init_term_capabilities(initterm.get());
        set_custom_capabilities(custom.get());
    });
}

// Defaulted; this class adds no state of its own to release.
HT_RASTER_Plotter_Capabilities::~HT_RASTER_Plotter_Capabilities() = default;
