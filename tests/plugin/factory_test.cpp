// The class factory's own creations: capabilities and configuration with
// their empty parts and their failures, and the capabilities loader.
#include "driver_fixture.h"

#include <plotcfg_testing.h>

#include <algorithm>
#include <cstdio>

namespace {

// Every test starts with a standard install, the module loaded from D:\drv\<module>.hdi and the
// factory constructed. Either failure ends SetUp, and a load failure carries the host's error
// text.
class Factory : public DriverFixture {
protected:
    void SetUp() override
    {
        DriverFixture::SetUp();
        install_standard();
        ASSERT_TRUE(host.load_module(L"D:\\drv\\" + std::wstring(kModuleName) + L".hdi")) << host.error();
        ASSERT_TRUE(host.construct_factory());
    }
};

TEST_F(Factory, CapabilitiesAndConfigurationStartWithEveryPartEmpty)
{
    // The three argument sets are all null, all empty and all non-empty. The created parts must be
    // empty for each of them, so none of the three strings seeds any part.
    const wchar_t* args[][3] = {{nullptr, nullptr, nullptr}, {L"", L"", L""}, {L"a", L"b", L"c"}};
    for (auto& a : args) {
        std::unique_ptr<HT_Plotter_Capabilities> caps(host.factory()->HD_Create_Plotter_Capabilities(a[0], a[1], a[2]));
        ASSERT_TRUE(caps);
        // All eight capability parts must exist before any is checked. The ASSERT stops the loop
        // before an is_empty call through a null part.
        ASSERT_TRUE(caps->get_media_capabilities() && caps->get_io_capabilities() &&
                    caps->get_phys_pen_capabilities() && caps->get_raster_capabilities() &&
                    caps->get_linetype_capabilities() && caps->get_res_color_mem_capabilities() &&
                    caps->get_init_term_capabilities() && caps->get_custom_capabilities());
        // Only media, IO, res/colour/memory and custom parts are required to be empty. The pen,
        // raster, linetype and init/term parts are only required to exist.
        EXPECT_TRUE(caps->get_media_capabilities()->is_empty());
        EXPECT_TRUE(caps->get_io_capabilities()->is_empty());
        EXPECT_TRUE(caps->get_res_color_mem_capabilities()->is_empty());
        EXPECT_TRUE(caps->get_custom_capabilities()->is_empty());

        std::unique_ptr<HT_Plotter_Configuration> config(
            host.factory()->HD_Create_Plotter_Configuration(a[0], a[1], a[2]));
        ASSERT_TRUE(config);
        ASSERT_TRUE(config->get_media_configuration() && config->get_io_configuration() &&
                    config->get_phys_pen_configuration() && config->get_res_color_mem_configuration() &&
                    config->get_init_term_configuration() && config->get_custom_configuration());
        EXPECT_TRUE(config->get_media_configuration()->is_empty());
        EXPECT_TRUE(config->get_io_configuration()->is_empty());
        EXPECT_TRUE(config->get_res_color_mem_configuration()->is_empty());
        EXPECT_TRUE(config->get_custom_configuration()->is_empty());
    }
}

// One case per creator that can be made to fail. It holds the name given to plotcfg::fail_creator,
// whether capabilities or configuration is requested, and the detail and location the raised error
// must carry.
struct CreatorCase {
    const char* creator;
    bool capabilities;  // else the configuration
    const wchar_t* detail;
    const wchar_t* location;
};

const wchar_t kCapsCtor[] = L"HT_RASTER_Plotter_Capabilities::HT_RASTER_Plotter_Capabilities";
const wchar_t kCfgCtor[] = L"HT_RASTER_Plotter_Configuration::HT_RASTER_Plotter_Configuration";

// The two "factory" rows make the factory itself fail. For configuration the expected location is
// the string raster\rasterplcfg rather than a constructor name.
const CreatorCase kCreatorCases[] = {
    {"factory", true, L"pCF", kCapsCtor},
    {"HD_Create_Media_Capabilities", true, L"pMediaCaps", kCapsCtor},
    {"HD_Create_Plotter_IO_Capabilities", true, L"pIOCaps", kCapsCtor},
    {"HD_Create_Pen_Capabilities", true, L"pPhysPenCaps", kCapsCtor},
    {"HD_Create_Raster_Capabilities", true, L"pRasterCaps", kCapsCtor},
    {"HD_Create_Linetype_Capabilities", true, L"pLinetypeCaps", kCapsCtor},
    {"HD_Create_ResColorMem_Capabilities", true, L"pRCMCaps", kCapsCtor},
    {"HD_Create_InitTerm_Capabilities", true, L"pInitTermCaps", kCapsCtor},
    {"HD_Create_Custom_Capabilities", true, L"pCustomCaps", kCapsCtor},
    {"factory", false, L"pCF", L"raster\\rasterplcfg"},
    {"HD_Create_Media_Configuration", false, L"pMediaCfg", kCfgCtor},
    {"HD_Create_Plotter_IO_Configuration", false, L"pIOCfg", kCfgCtor},
    {"HD_Create_Pen_Configuration", false, L"pPhysPenCfg", kCfgCtor},
    {"HD_Create_ResColorMem_Configuration", false, L"pRCMCfg", kCfgCtor},
    {"HD_Create_InitTerm_Configuration", false, L"pInitTermCfg", kCfgCtor},
    {"HD_Create_Custom_Configurations", false, L"pCustomCfg", kCfgCtor},
};

class MissingPart : public Factory, public ::testing::WithParamInterface<CreatorCase> {};

TEST_P(MissingPart, RaisesTheAllocationErrorAndLeavesNothing)
{
    const CreatorCase& c = GetParam();
    // The live object count is taken before the failure is injected and compared after clearing
    // it. Every part built before the failing one must therefore be destroyed while the error
    // unwinds.
    long live = HT_Object::live_count();
    plotcfg::fail_creator(c.creator);
    try {
        // The delete runs only if creation returned, which is the case that reaches FAIL.
        if (c.capabilities)
            delete host.factory()->HD_Create_Plotter_Capabilities(nullptr, nullptr, nullptr);
        else
            delete host.factory()->HD_Create_Plotter_Configuration(nullptr, nullptr, nullptr);
        FAIL() << "no error";
    } catch (const HT_Error& e) {
        // Message 100 with an empty trace means the error leaves the constructor as raised, with
        // no trace entry added on the way out.
        EXPECT_EQ(e.message_id(), 100);
        EXPECT_EQ(e.detail().str(), c.detail);
        EXPECT_EQ(e.location().str(), c.location);
        EXPECT_EQ(e.revision().str(), c.capabilities ? L"$Workfile: rasterplcaps $ $Revision: 5 $"
                                                     : L"$Workfile: rasterplcfg $ $Revision: 5 $");
        EXPECT_EQ(e.trace_count(), 0);
    }
    plotcfg::clear_failures();
    EXPECT_EQ(HT_Object::live_count(), live);
}

// Test names are a Caps_ or Config_ prefix plus the creator. "factory" appears in both groups, and
// the prefix keeps the two names apart.
INSTANTIATE_TEST_SUITE_P(Creators, MissingPart, ::testing::ValuesIn(kCreatorCases), [](const auto& info) {
    return std::string(info.param.capabilities ? "Caps_" : "Config_") + info.param.creator;
});

// Each case names the setter to make throw and which object to request. trace_before is how many
// trace entries the injected error already holds when it is thrown.
struct SetterCase {
    const char* setter;
    bool capabilities;
    int trace_before;
};

// clang-format off
const SetterCase kSetterCases[] = {
    {"set_io_capabilities", true, 0},
    {"set_custom_capabilities", true, 31},
    {"set_media_capabilities", true, 32},
    {"set_res_color_mem_configuration", false, 0},
    {"set_custom_configuration", false, 32},
};
// clang-format on

class SetterFailure : public Factory, public ::testing::WithParamInterface<SetterCase> {};

TEST_P(SetterFailure, PassesOnWithTheConstructorInItsTrace)
{
    const SetterCase& c = GetParam();
    // The named setter throws an error whose trace already has trace_before entries. The test
    // checks what the constructor adds to that trace as it passes the error on.
    plotcfg::throw_in_setter(c.setter, c.trace_before);
    try {
        if (c.capabilities)
            delete host.factory()->HD_Create_Plotter_Capabilities(nullptr, nullptr, nullptr);
        else
            delete host.factory()->HD_Create_Plotter_Configuration(nullptr, nullptr, nullptr);
        FAIL() << "no error";
    } catch (const HT_Error& e) {
        EXPECT_EQ(e.detail().str(), L"injected setter failure");
        // Below max_trace, the constructor appends its name at index trace_before and the count
        // grows by one; for example, 0 gives one entry, the constructor name at index 0. At
        // max_trace the count stays there and the last entry still reads "earlier", so a full
        // trace is not overwritten.
        if (c.trace_before < HT_Exception::max_trace) {
            ASSERT_EQ(e.trace_count(), c.trace_before + 1);
            EXPECT_EQ(e.trace(c.trace_before).str(), c.capabilities ? kCapsCtor : kCfgCtor);
        } else {
            ASSERT_EQ(e.trace_count(), HT_Exception::max_trace);
            EXPECT_EQ(e.trace(HT_Exception::max_trace - 1).str(), L"earlier");
        }
    }
}

// Names join setter and trace_before, so the same setter with two starting depths would still get
// distinct names.
INSTANTIATE_TEST_SUITE_P(Setters, SetterFailure, ::testing::ValuesIn(kSetterCases), [](const auto& info) {
    return std::string(info.param.setter) + "_" + std::to_string(info.param.trace_before);
});

// With the factory creator failing, creating a definition raises message 100 with detail m_cf and
// location raster\rasterpldef.
TEST_F(Factory, DefinitionWithoutAFactoryRaisesMcf)
{
    plotcfg::fail_creator("factory");
    HT_Smart_Pointer<HT_Error_Handler> handler(new HT_Error_Handler);
    try {
        delete host.factory()->HD_Create_Plotter_Definition(handler);
        FAIL() << "no error";
    } catch (const HT_Error& e) {
        EXPECT_EQ(e.message_id(), 100);
        EXPECT_EQ(e.location().str(), L"raster\\rasterpldef");
        EXPECT_EQ(e.detail().str(), L"m_cf");
    }
}

TEST_F(Factory, DefinitionWithoutMetaPartsRaisesOneError)
{
    // Each of the three meta creators is failed on its own. Clearing failures at the top of each
    // round leaves exactly one failing creator. All three give the same single error from
    // initMetaCaps with the combined detail string.
    for (const char* creator : {"HD_Create_Meta_Capabilities", "HD_Create_Model", "HD_Create_Family"}) {
        plotcfg::clear_failures();
        plotcfg::fail_creator(creator);
        long live = HT_Object::live_count();
        HT_Smart_Pointer<HT_Error_Handler> handler(new HT_Error_Handler);
        try {
            delete host.factory()->HD_Create_Plotter_Definition(handler);
            FAIL() << creator;
        } catch (const HT_Error& e) {
            EXPECT_EQ(e.location().str(), L"HT_RASTER_Plotter_Definition::initMetaCaps") << creator;
            EXPECT_EQ(e.detail().str(), L"pmeta_pmodel_pfamily") << creator;
        }
        // The handler was created after live was counted, so it is released before the comparison;
        // otherwise it would count as a leftover object.
        handler.reset();
        EXPECT_EQ(HT_Object::live_count(), live) << creator;
    }
}

// A successful Load_Replace must make exactly one set_io_setting(5,4) call, leave IO setting 5 at
// 4 and fill the custom configuration.
TEST_F(Factory, LoaderMakesOneInputOutputCallAfterASuccessfulLoad)
{
    HT_Smart_Pointer<HT_Error_Handler> handler(new HT_Error_Handler);
    HT_Smart_Pointer<HT_Plotter_Definition> def(host.factory()->HD_Create_Plotter_Definition(handler));
    std::unique_ptr<HT_Caps_Loader> loader(host.factory()->HD_Create_Caps_Loader(handler));
    ASSERT_TRUE(loader);

    // Recording is on only around Load, so calls made while building the definition and loader are
    // not counted.
    plotcfg::record_calls(true);
    EXPECT_TRUE(loader->Load(def, HT_Caps_Loader::Load_Replace));
    plotcfg::record_calls(false);
    std::vector<std::wstring> calls = plotcfg::calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), L"HT_Plotter_IO_Capabilities::set_io_setting(5,4)"), 1);
    EXPECT_EQ(def->get_plotter_capabilities()->get_io_capabilities()->get_io_setting(5), 4);
    EXPECT_FALSE(def->get_plotter_configuration()->get_custom_configuration()->is_empty());
}

// With the description file gone, Load returns false and records no calls at all. IO setting 5
// then reads -1 instead of 4.
TEST_F(Factory, LoaderFailureIsReturnedWithoutTheExtraCall)
{
    HT_Smart_Pointer<HT_Error_Handler> handler(new HT_Error_Handler);
    HT_Smart_Pointer<HT_Plotter_Definition> def(host.factory()->HD_Create_Plotter_Definition(handler));
    std::unique_ptr<HT_Caps_Loader> loader(host.factory()->HD_Create_Caps_Loader(handler));
    // The description file goes away between the definition and the load.
    std::remove((root() + "/drv/en-US/" + utf8(kModuleName) + ".DRC").c_str());

    plotcfg::record_calls(true);
    EXPECT_FALSE(loader->Load(def, HT_Caps_Loader::Load_Replace));
    plotcfg::record_calls(false);
    EXPECT_TRUE(plotcfg::calls().empty());
    EXPECT_EQ(def->get_plotter_capabilities()->get_io_capabilities()->get_io_setting(5), -1);
}

}
