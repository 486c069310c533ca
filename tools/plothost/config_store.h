// The host's own copy of the plotter configuration: a small text file that
// keeps the configured entries and the driver's settings items between runs.
//
//   # comment
//   res_color_mem.entry = 0
//   res_color_mem.resolution = 1
//   media.source = P0
//   media.size = A4_Roll_Paper_Portrait
//   io.port = IP_127.0.0.1
//   item.Device_ID = long 1
//   item.RASTER_ChangeColor = bool 0
#pragma once

#include <plotcfg.h>

#include <string>

// Applies the file to the definition's configuration; a missing file is no
// error. Items are only updated, never created. False with a message for a
// malformed line.
bool load_configuration(const std::string& path, const HT_Plotter_Definition& definition, std::string& error);
bool save_configuration(const std::string& path, const HT_Plotter_Definition& definition, std::string& error);

// Sets one item from text ("1", "true", "0x10"); false when the item is
// missing or the text is not a value of its kind.
bool set_item_value(const HT_Plotter_Definition& definition, const std::wstring& name, const std::string& text);

// Sets one entry of the configuration by its file key (res_color_mem.entry,
// res_color_mem.resolution, media.source, media.size, io.port); false with
// a message when the key is unknown or the value does not fit it.
bool set_configuration_value(const HT_Plotter_Definition& definition, const std::string& key, const std::string& value,
                             std::string& error);

// The item's value as text ("true", "16777215"); "(no data)" without data.
std::wstring item_value_text(const HT_Custom_Config_Item& item);
