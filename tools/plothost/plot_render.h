// Plays the host's renderer: draws a drawing into a device whose picture
// has begun.
#pragma once

#include "plot_drawing.h"

#include <ht_renderer.h>

#include <vector>

void render_drawing(HT_Plotter_Device_Data& device, const std::vector<Primitive>& drawing);
