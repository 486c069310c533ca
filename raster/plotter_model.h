// Queries on the host's plotter model shared by the definition, the device
// and the settings dialogs.
#pragma once

#include <plotcfg.h>

// The configured resolution/colour/memory entry: the configuration's
// selected index looked up in the capabilities; null when a piece is missing.
HT_Smart_Pointer<HT_ResColorMem> configured_res_color_mem(const HT_Plotter_Definition& definition);

// The configured entry's selected resolution in dots per inch; false (x
// and y untouched) when a piece is missing.
bool configured_resolution(const HT_Plotter_Definition& definition, float& x, float& y);

// The configuration's colour value; 0 when it has none.
int configured_colors(const HT_Plotter_Definition& definition);

// A colour device prints colour: colour value 4 or 256.
bool is_color_device(int colors);

// The "_Speed" settings apply at exactly 300 dpi, "_Quality" at any other.
bool uses_speed_values(int dpi);
