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
//
// Every way into the configuration (this file, "set", the settings dialog's
// changes and the plot's check) reads a setting through one rule per
// setting, so that a value one of them refuses, none takes.
#pragma once

#include "config_file.h"

#include <ht_exception.h>
#include <plotcfg.h>

#include <string>
#include <vector>

// How a command reads the file. `strict`: a value the driver does not
// take fails the load; a media size the driver describes is taken even
// where its table for the source and Device_ID lacks it (files of earlier
// builds hold such pairs). `to_plot`: strict, and such a size fails too.
// `as_it_stands`: such values are held as the file has them (or, when the
// configuration cannot hold one, kept as its line), for "set" and the
// settings dialog's OK, which may replace them.
enum class Load { strict, to_plot, as_it_stands };
Load load_for(const std::string& command);

// Applies the file to the definition's configuration; only a missing file
// leaves the definition as it is. Items are only updated, never created:
// an item the driver lacks is skipped. False with a message that names the
// file for a file that cannot be read (config_file.h), and the file and the
// line with the values the setting takes and the "set" that mends it for a
// line that is malformed or (strict) holds a value the driver does not
// take, alone or with the other settings.
bool load_configuration(const std::string& path, const HT_Plotter_Definition& definition, std::string& error,
                        Load mode = Load::strict);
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
// meanwhile stays. A changed value the driver does not take keeps the
// setting's value from `before` and is named in `not_kept`, the other
// changes saved; a change that leaves another setting with such a value
// is refused and nothing is saved. Such values the file had already stay
// as they were; `notes` names each, as "set" does, with the "set" that
// mends it. The caller holds the ConfigurationLock.
bool save_changes(const std::string& path, const HT_Plotter_Definition& definition,
                  const std::vector<ConfigurationSetting>& before, std::vector<std::string>& not_kept,
                  std::vector<std::string>& notes, std::string& error);

// "set": reads the file as it stands, sets one setting from what a user
// typed and saves, every other line of the file kept. The setting is a
// settings item by its name ("Device_ID", with "1", "true" or, for a
// colour, "0x0000FF"), or an entry by its file key (res_color_mem.entry,
// res_color_mem.resolution, which also takes dots per inch as "600" or
// "600x600", media.source, media.size, io.port). `shown` is the value
// kept, as people read it; `notes` the settings the driver still does not
// take, each with the "set" that mends it (a size another source or
// Device_ID leaves outside, or what the file had). False, the file as it
// was, with a message that names the values the setting takes, when the
// name is unknown, the value is not one the driver takes, or it would
// leave a place in a list (a resolution of another entry) outside it. The
// caller holds the ConfigurationLock.
bool set_and_save(const std::string& path, const HT_Plotter_Definition& definition, const std::string& name,
                  const std::string& value, std::string& shown, std::vector<std::string>& notes, std::string& error);

// Every setting of the configuration that the driver does not take, each
// as a sentence that names the setting, the values it takes and the
// command that mends it.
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
