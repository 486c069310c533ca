// The driver's plotter configuration: the host's standard configuration,
// created with all six parts present and empty for the loader to fill.
#pragma once

#include "export.h"
#include <plotcfg.h>

class HT_RASTER_Plotter_Configuration : public HT_Std_Plotter_Configuration, public HT_Object {
public:
    HT_RASTER_Plotter_Configuration();
    ~HT_RASTER_Plotter_Configuration() override;
};
