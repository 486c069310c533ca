// The driver's settings: names of the custom configuration items, and how
// an item is found, read and written. No code creates an item; a missing
// item is simply not read or written.
#pragma once

#include <plotcfg.h>

namespace settings_key {

// Colour substitution (Boolean).
extern const wchar_t RASTER_ChangeColor[];
extern const wchar_t RASTER_Draw2Black[];
extern const wchar_t RASTER_ConvertColor1[];
extern const wchar_t RASTER_ConvertColor2[];
extern const wchar_t RASTER_ConvertColor3[];

// Colour values (long, 0x00BBGGRR).
extern const wchar_t RASTER_RGB_Compare1_IndexColor[];
extern const wchar_t RASTER_RGB_Compare2_IndexColor[];
extern const wchar_t RASTER_RGB_Compare3_IndexColor[];
extern const wchar_t RASTER_RGB_Swap1_IndexColor[];
extern const wchar_t RASTER_RGB_Swap2_IndexColor[];
extern const wchar_t RASTER_RGB_Swap3_IndexColor[];
extern const wchar_t RASTER_RGB_Back_Color[];

// Model, paper and mode (long).
extern const wchar_t Device_ID[];
extern const wchar_t PaperKindMode_mk_color[];
extern const wchar_t PaperKindMode_mk_mono[];
extern const wchar_t PaperKindMode_pk_color[];
extern const wchar_t PaperKindMode_pk_mono[];
extern const wchar_t ColorCorrectMode[];
extern const wchar_t CartrigeOpt[];
extern const wchar_t Color4Mode[];

// Per-paper values (long), one key per resolution mode.
extern const wchar_t GammaMode_Speed[];
extern const wchar_t GammaMode_Quality[];
extern const wchar_t BothSideProcess_Speed[];
extern const wchar_t BothSideProcess_Quality[];
extern const wchar_t InkDensity_Speed[];
extern const wchar_t InkDensity_Quality[];
extern const wchar_t InkDensity2_Speed[];
extern const wchar_t InkDensity2_Quality[];
extern const wchar_t FeedOffset_Speed[];
extern const wchar_t FeedOffset_Quality[];
extern const wchar_t VacuumIndex_Speed[];
extern const wchar_t VacuumIndex_Quality[];
extern const wchar_t RollTensionMode_Speed[];
extern const wchar_t RollTensionMode_Quality[];
extern const wchar_t PaperThick_Speed[];
extern const wchar_t PaperThick_Quality[];
extern const wchar_t PlatenGapMode_Speed[];
extern const wchar_t PlatenGapMode_Quality[];
extern const wchar_t PageDryingTime_Speed[];
extern const wchar_t PageDryingTime_Quality[];

enum class Kind { boolean, long_value };

struct KeyInfo {
    const wchar_t* name;
    Kind kind;
};

// Every key, in the order above.
extern const KeyInfo all_keys[];
extern const std::size_t all_keys_count;

}

// The item of that name in the definition's custom configuration; null when
// the configuration or the item is missing.
HT_Smart_Pointer<HT_Custom_Config_Item> find_setting_item(const HT_Plotter_Definition& definition, const wchar_t* key);

// Item values; false (value untouched) when the item is missing or holds
// data of the other kind.
bool read_bool_setting(const HT_Plotter_Definition& definition, const wchar_t* key, bool& value);
bool read_long_setting(const HT_Plotter_Definition& definition, const wchar_t* key, LONG& value);

// Replace an item's data with new data holding the value (the item keeps a
// copy); false when the item is missing.
bool write_bool_setting(const HT_Plotter_Definition& definition, const wchar_t* key, bool value);
bool write_long_setting(const HT_Plotter_Definition& definition, const wchar_t* key, LONG value);

// Whether the capabilities offer a custom capability of that name.
bool has_setting_capability(const HT_Plotter_Definition& definition, const wchar_t* key);
