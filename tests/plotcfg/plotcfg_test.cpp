// The plotter model's ownership rules: setters with a constant pointer keep
// a copy, copies of capabilities and configuration are deep, items are
// found by their exact name.
#include <plotcfg.h>
#include <plotcfg_testing.h>
#include <ht_exception.h>

#include <memory>

#include <gtest/gtest.h>

namespace {

// A failed check must not leave a failure switch on for the tests after it.
class PlotterModel : public ::testing::Test {
protected:
    void TearDown() override { plotcfg::clear_failures(); }
};

// Trace: the configuration takes the custom configuration while the item holds 1. Setting 2
// afterwards, and adding the item again to the local copy, leaves the held item at 1.
TEST_F(PlotterModel, ConstantSettersKeepTheirOwnCopy)
{
    HT_Std_Plotter_Configuration config;
    HT_Custom_Configurations custom;
    HT_Custom_Config_Item item;
    item.set_name(L"Device_ID");
    HT_Std_Long_Custom_Data data(1);
    item.set_data(&data);
    custom.add_item(&item);
    config.set_custom_configuration(&custom);

    data.set_value(2);
    item.set_data(&data);
    custom.add_item(&item);
    auto held = config.get_custom_configuration()->find_item(L"Device_ID");
    ASSERT_TRUE(held);
    EXPECT_EQ(HT_dynamic_pointer_cast<HT_Std_Long_Custom_Data>(held->get_data())->get_value(), 1);
}

// Changing the original's colour system after the clone leaves the copy at 2. The copy has exactly
// one entry with one resolution, so index 1 of either fails.
TEST_F(PlotterModel, CloneIsDeep)
{
    HT_Std_Plotter_Capabilities caps;
    HT_ResColorMem_Capabilities rcm;
    HT_ResColorMem entry;
    entry.set_color_system(2);
    entry.add_resolution(300, 300);
    rcm.add_entry(&entry);
    caps.set_res_color_mem_capabilities(&rcm);

    std::unique_ptr<HT_Plotter_Capabilities> copy(caps.clone());
    caps.get_res_color_mem_capabilities()->get_entry(0)->set_color_system(0);
    EXPECT_EQ(copy->get_res_color_mem_capabilities()->get_entry(0)->get_color_system(), 2);
    float x = 0, y = 0;
    EXPECT_TRUE(copy->get_res_color_mem_capabilities()->get_entry(0)->get_resolution(0, x, y));
    EXPECT_FALSE(copy->get_res_color_mem_capabilities()->get_entry(0)->get_resolution(1, x, y));
    EXPECT_FALSE(copy->get_res_color_mem_capabilities()->get_entry(1));
}

// Adding a second item of the same name keeps the count at 1. The lookup is exact and
// case-sensitive, and a null name finds nothing.
TEST_F(PlotterModel, ItemsAndCapabilitiesByExactName)
{
    HT_Custom_Configurations custom;
    HT_Custom_Config_Item item;
    item.set_name(L"CartrigeOpt");
    custom.add_item(&item);
    custom.add_item(&item);
    EXPECT_EQ(custom.get_item_count(), 1) << "a second item of the same name replaces the first";
    EXPECT_TRUE(custom.find_item(L"CartrigeOpt"));
    EXPECT_FALSE(custom.find_item(L"CartridgeOpt"));
    EXPECT_FALSE(custom.find_item(L"cartrigeopt"));
    EXPECT_FALSE(custom.find_item(nullptr));
}

// Each named switch fails only its own creator: Create_Family still succeeds while Create_Model
// fails. "factory" makes even the nothrow allocation of a factory give null. The setter switch
// throws an error that carries 3 trace entries.
TEST_F(PlotterModel, FailureSwitches)
{
    HT_Std_Plotter_Class_Factory factory;
    plotcfg::fail_creator("HD_Create_Model");
    EXPECT_EQ(factory.HD_Create_Model(), nullptr);
    std::unique_ptr<HT_Family> family(factory.HD_Create_Family());
    EXPECT_TRUE(family);
    plotcfg::fail_creator("factory");
    EXPECT_EQ(new (std::nothrow) HT_Std_Plotter_Class_Factory, nullptr);
    plotcfg::clear_failures();
    std::unique_ptr<HT_Model> model(factory.HD_Create_Model());
    EXPECT_TRUE(model);

    plotcfg::throw_in_setter("set_custom_configuration", 3);
    HT_Std_Plotter_Configuration config;
    try {
        config.set_custom_configuration(nullptr);
        FAIL();
    } catch (const HT_Error& e) {
        EXPECT_EQ(e.trace_count(), 3);
    }
    plotcfg::clear_failures();
}

}
