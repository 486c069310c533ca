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

#include "config_file.h"

#include <ht_exception.h>
#include <plotcfg.h>

#include <string>
#include <vector>

// Applies the file to the definition's configuration; only a missing file
// leaves the definition as it is. Items are only updated, never created.
// False with a message that names the file for a file that cannot be read
// (config_file.h) or a malformed line. Values are not checked against the
// capabilities here, so a file from another driver still loads and can be
// mended with "set".
bool load_configuration(const std::string& path, const HT_Plotter_Definition& definition, std::string& error);
// Replaces the file with the definition's configuration (config_file.h);
// false, the file untouched, when a value could not be read back as the
// same one or the file could not be written.
bool save_configuration(const std::string& path, const HT_Plotter_Definition& definition, std::string& error);

// The configuration's settings as the file keeps them, key and value text
// in the file's order.
struct ConfigurationSetting {
    std::string key, value;
};
std::vector<ConfigurationSetting> configuration_settings(const HT_Plotter_Definition& definition);

// For a change made in the process while the file may have changed under
// it (the settings dialog): reads the file again, puts back the settings
// that differ from `before` and saves, so that what another command wrote
// meanwhile stays. The caller holds the ConfigurationLock.
bool save_changes(const std::string& path, const HT_Plotter_Definition& definition,
                  const std::vector<ConfigurationSetting>& before, std::string& error);

// Sets one item from text ("1", "true", "0x10"); false with a message that
// names the values the item takes when the item is missing or the value is
// not one the capabilities allow.
bool set_item_value(const HT_Plotter_Definition& definition, const std::wstring& name, const std::string& text,
                    std::string& error);

// Sets one entry of the configuration by its file key (res_color_mem.entry,
// res_color_mem.resolution, media.source, media.size, io.port); false with
// a message naming the allowed values when the key is unknown or the value
// is not one of them. The resolution takes an index of the entry's list or
// dots per inch ("600", "600x600").
bool set_configuration_value(const HT_Plotter_Definition& definition, const std::string& key, const std::string& value,
                             std::string& error);

// Every setting of the configuration that the capabilities do not allow,
// each as a sentence that names the setting and the command that mends it.
std::vector<std::string> configuration_problems(const HT_Plotter_Definition& definition);

// What the host tells the user when a plot failed with e: the settings that
// are wrong when the driver refused the configuration, else the error.
std::string plot_failure_text(const HT_Plotter_Definition& definition, const HT_Exception& e);

// The item's value as text ("true", "16777215"); "(no data)" without data.
std::wstring item_value_text(const HT_Custom_Config_Item& item);
// The same for people: colours as 0x00BBGGRR hex.
std::wstring item_display_text(const HT_Custom_Config_Item& item);
// Colour items hold 0x00BBGGRR values and have no capability.
bool is_color_item(const std::wstring& name);
