// The driver's plotter model as the host sees it: the class factory, the
// plotter definition with its meta capabilities, and the capabilities loader.
#pragma once

#include "export.h"
#include <plotcfg.h>
#include <pm.h>

// Factory through which the host obtains the driver's objects: a caps loader, capabilities, a
// configuration and a definition. Each method hands back a new object of the host's interface
// type, built either from an error handler or from three unnamed strings.
class HT_RASTER_Plotter_Class_Factory : public HT_Std_Plotter_Class_Factory, public HT_Object {
public:
    VELKO_EXPORT HT_RASTER_Plotter_Class_Factory();
    VELKO_EXPORT ~HT_RASTER_Plotter_Class_Factory() override;

    VELKO_EXPORT HT_Caps_Loader* HD_Create_Caps_Loader(HT_Smart_Pointer<HT_Error_Handler> error_handler) const override;
    VELKO_EXPORT HT_Plotter_Capabilities* HD_Create_Plotter_Capabilities(const wchar_t*, const wchar_t*,
                                                                         const wchar_t*) const override;
    VELKO_EXPORT HT_Plotter_Configuration* HD_Create_Plotter_Configuration(const wchar_t*, const wchar_t*,
                                                                           const wchar_t*) const override;
    VELKO_EXPORT HT_Plotter_Definition* HD_Create_Plotter_Definition(
        HT_Smart_Pointer<HT_Error_Handler> error_handler) const override;
};

// The host's view of this plotter. It answers the custom-configuration, help-file and
// device-colour queries the host asks, and it holds a reference to the class factory.
class HT_RASTER_Plotter_Definition : public HT_Std_Plotter_Definition, public HT_Object {
public:
    explicit HT_RASTER_Plotter_Definition(HT_Smart_Pointer<HT_Error_Handler> error_handler);
    ~HT_RASTER_Plotter_Definition() override;

    VELKO_EXPORT bool Custom_Config_UI_Available() override;
    VELKO_EXPORT bool CustomConfigure(HWND parent) override;
    VELKO_EXPORT bool get_driver_hints_helpfile(HT_String& helpfile, HT_String& topic) override;
    VELKO_EXPORT bool get_true_device_colors(HT_Smart_Pointer<HT_Palette> palette) const override;

    // Setup steps for meta capabilities, plotter capabilities and configuration. They are public
    // and return nothing, so a failure cannot be seen from their signatures.
    void initMetaCaps();
    void initPlotterCaps();
    void initPlotterConfig();
    // Both fill an out-string and report through the bool whether they managed to; the locale is
    // looked up for a given driver path.
    bool getDriverPathName(HT_String& path);
    bool getDriverLocale(const wchar_t* path, HT_String& locale);

private:
    // Smart-pointer reference to the class factory, kept for the definition's lifetime.
    HT_Smart_Pointer<HT_RASTER_Plotter_Class_Factory> m_cf;
};

// Loads capabilities into a plotter definition under a host Load_Policy. It can be built with or
// without an error handler.
class RASTER_DRC_Caps_Loader : public PM_DRC_Caps_Loader, public HT_Object {
public:
    VELKO_EXPORT RASTER_DRC_Caps_Loader();
    VELKO_EXPORT explicit RASTER_DRC_Caps_Loader(HT_Smart_Pointer<HT_Error_Handler> error_handler);
    ~RASTER_DRC_Caps_Loader() override;

    VELKO_EXPORT bool Load(HT_Smart_Pointer<HT_Plotter_Definition> definition, Load_Policy policy) override;
};
