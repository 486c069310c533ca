// Finding, reading and writing settings items, and the two shared tests
// (colour device, Speed/Quality).
#include "plotter_model.h"
#include "settings_keys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The definition gets three configuration items: a Boolean RASTER_ChangeColor and two longs,
// Device_ID and RASTER_RGB_Back_Color. It gets a single custom capability, Device_ID. An item that
// is configured but not offered (the back colour) lets CapabilityLookup tell the two lists apart.
class SettingsItems : public ::testing::Test {
protected:
    void SetUp() override
    {
        def = new HT_Std_Plotter_Definition(nullptr);
        auto* config = new HT_Std_Plotter_Configuration;
        HT_Custom_Configurations custom;
        add_item(custom, settings_key::RASTER_ChangeColor, new HT_Std_Boolean_Custom_Data(true));
        add_item(custom, settings_key::Device_ID, new HT_Std_Long_Custom_Data(2));
        add_item(custom, settings_key::RASTER_RGB_Back_Color, new HT_Std_Long_Custom_Data(0xFFFFFF));
        config->set_custom_configuration(&custom);
        def->set_plotter_configuration(config);
        auto* caps = new HT_Std_Plotter_Capabilities;
        HT_Custom_Capabilities custom_caps;
        HT_Custom_Capability cap;
        cap.set_name(settings_key::Device_ID);
        custom_caps.add_capability(&cap);
        caps->set_custom_capabilities(&custom_caps);
        def->set_plotter_capabilities(caps);
    }

    // The data object is deleted straight after set_data, before the item is added to the list.
    static void add_item(HT_Custom_Configurations& custom, const wchar_t* name, HT_Custom_Data* data)
    {
        HT_Custom_Config_Item item;
        item.set_name(name);
        item.set_data(data);
        delete data;
        custom.add_item(&item);
    }

    int item_count() { return def->get_plotter_configuration()->get_custom_configuration()->get_item_count(); }

    HT_Smart_Pointer<HT_Std_Plotter_Definition> def;
};

// A read succeeds only for a present item of the matching kind, and then sets the output.
// Otherwise it returns false and leaves the output as it was, so l stays -7.
TEST_F(SettingsItems, ReadsPresentItemsAndLeavesValuesOfMissingOnes)
{
    bool b = false;
    LONG l = -7;
    EXPECT_TRUE(read_bool_setting(*def, settings_key::RASTER_ChangeColor, b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(read_long_setting(*def, settings_key::Device_ID, l));
    EXPECT_EQ(l, 2);
    EXPECT_TRUE(read_long_setting(*def, settings_key::RASTER_RGB_Back_Color, l));
    EXPECT_EQ(l, 0xFFFFFF);

    l = -7;
    // ColorCorrectMode is never added in SetUp, so it reads as missing.
    EXPECT_FALSE(read_long_setting(*def, settings_key::ColorCorrectMode, l));
    EXPECT_EQ(l, -7);
    // Names are exact: case and spelling.
    EXPECT_FALSE(read_long_setting(*def, L"device_id", l));
    // An item of the other kind reads as missing.
    EXPECT_FALSE(read_long_setting(*def, settings_key::RASTER_ChangeColor, l));
    EXPECT_FALSE(read_bool_setting(*def, settings_key::Device_ID, b));
}

// Writes to items that exist replace their data and return true. A write to CartrigeOpt, which is
// absent, returns false, and the item count is unchanged either way.
TEST_F(SettingsItems, WritesReplaceDataAndNeverCreateItems)
{
    int before = item_count();
    EXPECT_TRUE(write_long_setting(*def, settings_key::Device_ID, 0));
    EXPECT_TRUE(write_bool_setting(*def, settings_key::RASTER_ChangeColor, false));
    EXPECT_FALSE(write_long_setting(*def, settings_key::CartrigeOpt, 1));
    EXPECT_EQ(item_count(), before);

    bool b = true;
    LONG l = 5;
    EXPECT_TRUE(read_long_setting(*def, settings_key::Device_ID, l));
    EXPECT_EQ(l, 0);
    EXPECT_TRUE(read_bool_setting(*def, settings_key::RASTER_ChangeColor, b));
    EXPECT_FALSE(b);
}

// The lookup goes to custom capabilities, not configuration items. The back colour is configured
// but has no capability, so it reads false.
TEST_F(SettingsItems, CapabilityLookup)
{
    EXPECT_TRUE(has_setting_capability(*def, settings_key::Device_ID));
    EXPECT_FALSE(has_setting_capability(*def, settings_key::RASTER_RGB_Back_Color));
}

// With no configuration and no capabilities, every read, write and lookup fails, configured_colors
// gives 0 and configured_res_color_mem gives false.
TEST(SettingsItemsWithoutConfiguration, AreMissing)
{
    HT_Std_Plotter_Definition def(nullptr);
    LONG l = 3;
    EXPECT_FALSE(read_long_setting(def, settings_key::Device_ID, l));
    EXPECT_FALSE(write_long_setting(def, settings_key::Device_ID, 1));
    EXPECT_FALSE(has_setting_capability(def, settings_key::Device_ID));
    EXPECT_EQ(configured_colors(def), 0);
    EXPECT_FALSE(configured_res_color_mem(def));
}

// The key table must hold 40 names with no repeats, five of them Boolean. The spellings
// CartrigeOpt and PageDryingTime_Quality are checked as written because items are found by exact
// name.
TEST(SettingsVocabulary, EveryKeyOnceWithItsKind)
{
    std::set<std::wstring> names;
    int booleans = 0;
    for (std::size_t i = 0; i < settings_key::all_keys_count; ++i) {
        names.insert(settings_key::all_keys[i].name);
        booleans += settings_key::all_keys[i].kind == settings_key::Kind::boolean;
    }
    // A set as large as the table means no name appears twice.
    EXPECT_EQ(names.size(), settings_key::all_keys_count);
    EXPECT_EQ(settings_key::all_keys_count, 40u);
    EXPECT_EQ(booleans, 5);
    EXPECT_EQ(names.count(L"CartrigeOpt"), 1u);
    EXPECT_EQ(names.count(L"PageDryingTime_Quality"), 1u);
}

// configured_resolution takes the selected entry and resolution indexes from the configuration and
// looks them up in the capabilities. Entry 1, resolution 1 is the colour entry's second pair, 600
// by 1200.
TEST(SharedTests, ConfiguredResolutionIsTheSelectedOneOfTheSelectedEntry)
{
    HT_Std_Plotter_Definition def(nullptr);
    float x = -1, y = -1;
    // With no capabilities or configuration set, the call fails before any lookup.
    EXPECT_FALSE(configured_resolution(def, x, y));
    auto* caps = new HT_Std_Plotter_Capabilities;
    HT_ResColorMem_Capabilities entries;
    HT_ResColorMem mono, colour;
    mono.add_resolution(300, 300);
    colour.add_resolution(300, 300);
    colour.add_resolution(600, 1200);
    entries.add_entry(&mono);
    entries.add_entry(&colour);
    caps->set_res_color_mem_capabilities(&entries);
    def.set_plotter_capabilities(caps);
    auto* config = new HT_Std_Plotter_Configuration;
    HT_ResColorMem_Configuration rcm;
    rcm.set_selected_entry(1);
    rcm.set_selected_resolution(1);
    config->set_res_color_mem_configuration(&rcm);
    def.set_plotter_configuration(config);
    ASSERT_TRUE(configured_resolution(def, x, y));
    EXPECT_EQ(x, 600.0f);
    EXPECT_EQ(y, 1200.0f);

    // Resolution index 2 is past the colour entry's two resolutions. The call returns false and
    // leaves x and y untouched. rcm is handed to the configuration again so the new selection is
    // what gets read.
    rcm.set_selected_resolution(2);
    config->set_res_color_mem_configuration(&rcm);
    x = y = -1;
    EXPECT_FALSE(configured_resolution(def, x, y));
    EXPECT_EQ(x, -1.0f);
}

// is_color_device is true for 4 and 256 and false for 1, 2, 8 and 16. Among the tested values,
// uses_speed_values is true only at exactly 300 dpi.
TEST(SharedTests, ColourDeviceAndResolutionMode)
{
    const std::pair<int, bool> colours[] = {{4, true}, {256, true}, {1, false}, {2, false}, {8, false}, {16, false}};
    for (auto [value, colour] : colours)
        EXPECT_EQ(is_color_device(value), colour) << value;
    const std::pair<int, bool> dpis[] = {{300, true}, {600, false}, {301, false}, {299, false}, {720, false}};
    for (auto [dpi, speed] : dpis)
        EXPECT_EQ(uses_speed_values(dpi), speed) << dpi;
}

}
