// The driver's plotter capabilities: the host's standard capabilities,
// created with all eight parts present and empty for the loader to fill.
#pragma once

#include "export.h"
#include <plotcfg.h>

class HT_RASTER_Plotter_Capabilities : public HT_Std_Plotter_Capabilities, public HT_Object {
public:
    HT_RASTER_Plotter_Capabilities();
    ~HT_RASTER_Plotter_Capabilities() override;
};
