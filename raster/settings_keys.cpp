// Settings key names and item access.
#include "settings_keys.h"

#include <iterator>

namespace settings_key {

// Each array's text is the same as its identifier. These are the item names that find_setting_item
// looks up in the custom configuration.
const wchar_t RASTER_ChangeColor[] = L"RASTER_ChangeColor";
const wchar_t RASTER_Draw2Black[] = L"RASTER_Draw2Black";
const wchar_t RASTER_ConvertColor1[] = L"RASTER_ConvertColor1";
const wchar_t RASTER_ConvertColor2[] = L"RASTER_ConvertColor2";
const wchar_t RASTER_ConvertColor3[] = L"RASTER_ConvertColor3";
const wchar_t RASTER_RGB_Compare1_IndexColor[] = L"RASTER_RGB_Compare1_IndexColor";
const wchar_t RASTER_RGB_Compare2_IndexColor[] = L"RASTER_RGB_Compare2_IndexColor";
const wchar_t RASTER_RGB_Compare3_IndexColor[] = L"RASTER_RGB_Compare3_IndexColor";
const wchar_t RASTER_RGB_Swap1_IndexColor[] = L"RASTER_RGB_Swap1_IndexColor";
const wchar_t RASTER_RGB_Swap2_IndexColor[] = L"RASTER_RGB_Swap2_IndexColor";
const wchar_t RASTER_RGB_Swap3_IndexColor[] = L"RASTER_RGB_Swap3_IndexColor";
const wchar_t RASTER_RGB_Back_Color[] = L"RASTER_RGB_Back_Color";
const wchar_t Device_ID[] = L"Device_ID";
const wchar_t PaperKindMode_mk_color[] = L"PaperKindMode_mk_color";
const wchar_t PaperKindMode_mk_mono[] = L"PaperKindMode_mk_mono";
const wchar_t PaperKindMode_pk_color[] = L"PaperKindMode_pk_color";
const wchar_t PaperKindMode_pk_mono[] = L"PaperKindMode_pk_mono";
const wchar_t ColorCorrectMode[] = L"ColorCorrectMode";
const wchar_t CartrigeOpt[] = L"CartrigeOpt";
const wchar_t Color4Mode[] = L"Color4Mode";
const wchar_t GammaMode_Speed[] = L"GammaMode_Speed";
const wchar_t GammaMode_Quality[] = L"GammaMode_Quality";
const wchar_t BothSideProcess_Speed[] = L"BothSideProcess_Speed";
const wchar_t BothSideProcess_Quality[] = L"BothSideProcess_Quality";
const wchar_t InkDensity_Speed[] = L"InkDensity_Speed";
const wchar_t InkDensity_Quality[] = L"InkDensity_Quality";
const wchar_t InkDensity2_Speed[] = L"InkDensity2_Speed";
const wchar_t InkDensity2_Quality[] = L"InkDensity2_Quality";
const wchar_t FeedOffset_Speed[] = L"FeedOffset_Speed";
const wchar_t FeedOffset_Quality[] = L"FeedOffset_Quality";
const wchar_t VacuumIndex_Speed[] = L"VacuumIndex_Speed";
const wchar_t VacuumIndex_Quality[] = L"VacuumIndex_Quality";
const wchar_t RollTensionMode_Speed[] = L"RollTensionMode_Speed";
const wchar_t RollTensionMode_Quality[] = L"RollTensionMode_Quality";
const wchar_t PaperThick_Speed[] = L"PaperThick_Speed";
const wchar_t PaperThick_Quality[] = L"PaperThick_Quality";
const wchar_t PlatenGapMode_Speed[] = L"PlatenGapMode_Speed";
const wchar_t PlatenGapMode_Quality[] = L"PlatenGapMode_Quality";
const wchar_t PageDryingTime_Speed[] = L"PageDryingTime_Speed";
const wchar_t PageDryingTime_Quality[] = L"PageDryingTime_Quality";

// Pairs each of the 40 keys with the kind of data its item is read as: the first five are boolean
// and the other 35 are long. Entries follow the declaration order, so a key added above also needs
// a row here with the kind its readers expect.
const KeyInfo all_keys[] = {
    {RASTER_ChangeColor, Kind::boolean},
    {RASTER_Draw2Black, Kind::boolean},
    {RASTER_ConvertColor1, Kind::boolean},
    {RASTER_ConvertColor2, Kind::boolean},
    {RASTER_ConvertColor3, Kind::boolean},
    {RASTER_RGB_Compare1_IndexColor, Kind::long_value},
    {RASTER_RGB_Compare2_IndexColor, Kind::long_value},
    {RASTER_RGB_Compare3_IndexColor, Kind::long_value},
    {RASTER_RGB_Swap1_IndexColor, Kind::long_value},
    {RASTER_RGB_Swap2_IndexColor, Kind::long_value},
    {RASTER_RGB_Swap3_IndexColor, Kind::long_value},
    {RASTER_RGB_Back_Color, Kind::long_value},
    {Device_ID, Kind::long_value},
    {PaperKindMode_mk_color, Kind::long_value},
    {PaperKindMode_mk_mono, Kind::long_value},
    {PaperKindMode_pk_color, Kind::long_value},
    {PaperKindMode_pk_mono, Kind::long_value},
    {ColorCorrectMode, Kind::long_value},
    {CartrigeOpt, Kind::long_value},
    {Color4Mode, Kind::long_value},
    {GammaMode_Speed, Kind::long_value},
    {GammaMode_Quality, Kind::long_value},
    {BothSideProcess_Speed, Kind::long_value},
    {BothSideProcess_Quality, Kind::long_value},
    {InkDensity_Speed, Kind::long_value},
    {InkDensity_Quality, Kind::long_value},
    {InkDensity2_Speed, Kind::long_value},
    {InkDensity2_Quality, Kind::long_value},
    {FeedOffset_Speed, Kind::long_value},
    {FeedOffset_Quality, Kind::long_value},
    {VacuumIndex_Speed, Kind::long_value},
    {VacuumIndex_Quality, Kind::long_value},
    {RollTensionMode_Speed, Kind::long_value},
    {RollTensionMode_Quality, Kind::long_value},
    {PaperThick_Speed, Kind::long_value},
    {PaperThick_Quality, Kind::long_value},
    {PlatenGapMode_Speed, Kind::long_value},
    {PlatenGapMode_Quality, Kind::long_value},
    {PageDryingTime_Speed, Kind::long_value},
    {PageDryingTime_Quality, Kind::long_value},
};
// Taken from the table by std::size, so it follows added rows. The header declares all_keys
// without a bound, so callers loop up to this count.
const std::size_t all_keys_count = std::size(all_keys);

}

namespace {

// Both steps can come back empty. With no plotter configuration the result is null without asking
// for a custom configuration.
HT_Smart_Pointer<HT_Custom_Configurations> custom_configuration(const HT_Plotter_Definition& definition)
{
    HT_Smart_Pointer<HT_Plotter_Configuration> config = definition.get_plotter_configuration();
    return config ? config->get_custom_configuration() : nullptr;
}

}

// A null custom configuration short-circuits to null, so callers check only the returned item.
HT_Smart_Pointer<HT_Custom_Config_Item> find_setting_item(const HT_Plotter_Definition& definition, const wchar_t* key)
{
    HT_Smart_Pointer<HT_Custom_Configurations> custom = custom_configuration(definition);
    return custom ? custom->find_item(key) : nullptr;
}

// Reading is two checks: the item must exist, and its data must cast to boolean data. For example,
// RASTER_Draw2Black read through read_long_setting fails at the cast and leaves the caller's value
// unchanged.
bool read_bool_setting(const HT_Plotter_Definition& definition, const wchar_t* key, bool& value)
{
    HT_Smart_Pointer<HT_Custom_Config_Item> item = find_setting_item(definition, key);
    if (!item)
        return false;
    // A null cast result, meaning the data is of another type or there is none, returns false
    // before value is touched.
    auto data = HT_dynamic_pointer_cast<HT_Std_Boolean_Custom_Data>(item->get_data());
    if (!data)
        return false;
    value = data->get_value();
    return true;
}

// Same path as the boolean read, but casting to long data. LONG holds colours such as
// RASTER_RGB_Back_Color as 0x00BBGGRR.
bool read_long_setting(const HT_Plotter_Definition& definition, const wchar_t* key, LONG& value)
{
    HT_Smart_Pointer<HT_Custom_Config_Item> item = find_setting_item(definition, key);
    if (!item)
        return false;
    auto data = HT_dynamic_pointer_cast<HT_Std_Long_Custom_Data>(item->get_data());
    if (!data)
        return false;
    value = data->get_value();
    return true;
}

// The new data is a local object whose address is passed to set_data, so it lives only until this
// function returns. The item's current kind is not checked, so boolean data can be written into an
// item read as long, and a later read_long_setting on it then fails.
bool write_bool_setting(const HT_Plotter_Definition& definition, const wchar_t* key, bool value)
{
    HT_Smart_Pointer<HT_Custom_Config_Item> item = find_setting_item(definition, key);
    if (!item)
        return false;
    HT_Std_Boolean_Custom_Data data(value);
    item->set_data(&data);
    return true;
}

// Same as the boolean write. It returns true whenever the item exists, whatever set_data does with
// the data.
bool write_long_setting(const HT_Plotter_Definition& definition, const wchar_t* key, LONG value)
{
    HT_Smart_Pointer<HT_Custom_Config_Item> item = find_setting_item(definition, key);
    if (!item)
        return false;
    HT_Std_Long_Custom_Data data(value);
    item->set_data(&data);
    return true;
}

// Looks in the plotter capabilities rather than the configuration, so its answer is independent of
// whether find_setting_item finds an item of the same name. Missing capabilities or custom
// capabilities give false.
bool has_setting_capability(const HT_Plotter_Definition& definition, const wchar_t* key)
{
    HT_Smart_Pointer<HT_Plotter_Capabilities> caps = definition.get_plotter_capabilities();
    if (!caps)
        return false;
    HT_Smart_Pointer<HT_Custom_Capabilities> custom = caps->get_custom_capabilities();
    return custom && custom->find_capability(key);
}
