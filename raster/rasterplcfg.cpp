// Configuration constructor: six empty parts from a temporary factory.
#include "rasterplcfg.h"
#include "plotter_parts.h"

namespace {
const wchar_t kRevision[] = L"$Workfile: rasterplcfg $ $Revision: 5 $";
const wchar_t kLocation[] = L"HT_RASTER_Plotter_Configuration::HT_RASTER_Plotter_Configuration";
}

// Six parts, with no raster or linetype part as the capabilities have. The maker gets the source
// path as its second name, where the capabilities pass the constructor's name twice.
HT_RASTER_Plotter_Configuration::HT_RASTER_Plotter_Configuration()
{
    // Declaration order is creation order, so the temporaries go in reverse,
    // the factory last, on every path.
    const Plotter_Part_Maker maker(kLocation, L"raster\\rasterplcfg", kRevision);
    using CF = HT_Plotter_Class_Factory;
    auto media = maker.create(&CF::HD_Create_Media_Configuration, L"pMediaCfg");
    auto io = maker.create(&CF::HD_Create_Plotter_IO_Configuration, L"pIOCfg");
    auto pen = maker.create(&CF::HD_Create_Pen_Configuration, L"pPhysPenCfg");
    auto rcm = maker.create(&CF::HD_Create_ResColorMem_Configuration, L"pRCMCfg");
    auto initterm = maker.create(&CF::HD_Create_InitTerm_Configuration, L"pInitTermCfg");
    auto custom = maker.create(&CF::HD_Create_Custom_Configurations, L"pCustomCfg");

    // The setters run only after all six creates have returned, so a create that throws leaves the
    // configuration without any part.
    maker.hand_over([&] {
        set_media_configuration(media.get());
        set_io_configuration(io.get());
        set_phys_pen_configuration(pen.get());
        set_res_color_mem_configuration(rcm.get());
        set_init_term_configuration(initterm.get());
        set_custom_configuration(custom.get());
    });
}

// Defaulted; no state is added here.
HT_RASTER_Plotter_Configuration::~HT_RASTER_Plotter_Configuration() = default;
