// A plotter definition as the plug-in hands it to the capabilities loader:
// meta capabilities with the driver's path, and capabilities and
// configuration whose components exist and are empty.
#pragma once

#include "hcreg.h"
#include "plotcfg_testing.h"
#include "pm.h"

#include <memory>

// Builds a definition from the standard factory, gives it meta capabilities with the driver path,
// and attaches capabilities and configuration built with three empty strings. When with_components
// is false, those two get no components, which tests the loader on a definition without them.
inline HT_Smart_Pointer<HT_Plotter_Definition> make_definition(const wchar_t* driver_path, bool with_components = true)
{
    HT_Std_Plotter_Class_Factory f;
    HT_Smart_Pointer<HT_Plotter_Definition> definition(f.HD_Create_Plotter_Definition(nullptr));
    HT_Meta_Capabilities* meta = f.HD_Create_Meta_Capabilities();
    meta->set_driver_path(driver_path);
    definition->set_meta_capabilities(meta);

    // Capabilities and configuration are created before the components are set and are attached to
    // the definition only afterwards.
    HT_Plotter_Capabilities* caps = f.HD_Create_Plotter_Capabilities(L"", L"", L"");
    HT_Plotter_Configuration* config = f.HD_Create_Plotter_Configuration(L"", L"", L"");
    if (with_components) {
        // The setters keep copies; the temporaries go at the end of the line.
        caps->set_media_capabilities(std::unique_ptr<HT_Media_Capabilities>(f.HD_Create_Media_Capabilities()).get());
        caps->set_io_capabilities(
            std::unique_ptr<HT_Plotter_IO_Capabilities>(f.HD_Create_Plotter_IO_Capabilities()).get());
        caps->set_phys_pen_capabilities(std::unique_ptr<HT_Pen_Capabilities>(f.HD_Create_Pen_Capabilities()).get());
        caps->set_raster_capabilities(std::unique_ptr<HT_Raster_Capabilities>(f.HD_Create_Raster_Capabilities()).get());
        caps->set_linetype_capabilities(
            std::unique_ptr<HT_Linetype_Capabilities>(f.HD_Create_Linetype_Capabilities()).get());
        caps->set_res_color_mem_capabilities(
            std::unique_ptr<HT_ResColorMem_Capabilities>(f.HD_Create_ResColorMem_Capabilities()).get());
        caps->set_init_term_capabilities(
            std::unique_ptr<HT_InitTerm_Capabilities>(f.HD_Create_InitTerm_Capabilities()).get());
        caps->set_custom_capabilities(std::unique_ptr<HT_Custom_Capabilities>(f.HD_Create_Custom_Capabilities()).get());
        config->set_media_configuration(
            std::unique_ptr<HT_Media_Configuration>(f.HD_Create_Media_Configuration()).get());
        config->set_io_configuration(
            std::unique_ptr<HT_Plotter_IO_Configuration>(f.HD_Create_Plotter_IO_Configuration()).get());
        config->set_res_color_mem_configuration(
            std::unique_ptr<HT_ResColorMem_Configuration>(f.HD_Create_ResColorMem_Configuration()).get());
        config->set_init_term_configuration(
            std::unique_ptr<HT_InitTerm_Configuration>(f.HD_Create_InitTerm_Configuration()).get());
        config->set_phys_pen_configuration(
            std::unique_ptr<HT_Pen_Configuration>(f.HD_Create_Pen_Configuration()).get());
        config->set_custom_configuration(
            std::unique_ptr<HT_Custom_Configurations>(f.HD_Create_Custom_Configurations()).get());
    }
    // Attached last, so the definition receives them with all components already in place.
    definition->set_plotter_capabilities(caps);
    definition->set_plotter_configuration(config);
    return definition;
}

// Shortcuts to the parts the loader fills.
struct Parts {
    // Reads through get_plotter_capabilities and get_plotter_configuration without checking them,
    // so the definition must have both set, as make_definition always does.
    explicit Parts(const HT_Smart_Pointer<HT_Plotter_Definition>& d)
        : rcm(d->get_plotter_capabilities()->get_res_color_mem_capabilities()),
          media(d->get_plotter_capabilities()->get_media_capabilities()),
          io(d->get_plotter_capabilities()->get_io_capabilities()),
          custom(d->get_plotter_capabilities()->get_custom_capabilities()),
          rcm_cfg(d->get_plotter_configuration()->get_res_color_mem_configuration()),
          media_cfg(d->get_plotter_configuration()->get_media_configuration()),
          io_cfg(d->get_plotter_configuration()->get_io_configuration()),
          custom_cfg(d->get_plotter_configuration()->get_custom_configuration())
    {
    }

    // True only when all eight parts report empty, so a single part the loader filled makes it
    // false.
    bool all_empty() const
    {
        return rcm->is_empty() && media->is_empty() && io->is_empty() && custom->is_empty() && rcm_cfg->is_empty() &&
               media_cfg->is_empty() && io_cfg->is_empty() && custom_cfg->is_empty();
    }

    // The four capability parts come first, then the four configuration parts, in the order the
    // constructor reads them.
    HT_Smart_Pointer<HT_ResColorMem_Capabilities> rcm;
    HT_Smart_Pointer<HT_Media_Capabilities> media;
    HT_Smart_Pointer<HT_Plotter_IO_Capabilities> io;
    HT_Smart_Pointer<HT_Custom_Capabilities> custom;
    HT_Smart_Pointer<HT_ResColorMem_Configuration> rcm_cfg;
    HT_Smart_Pointer<HT_Media_Configuration> media_cfg;
    HT_Smart_Pointer<HT_Plotter_IO_Configuration> io_cfg;
    HT_Smart_Pointer<HT_Custom_Configurations> custom_cfg;
};

// The long value of a custom item, or the Boolean as 0/1; -999 when the
// item is missing or holds other data.
inline long custom_value(const Parts& p, const wchar_t* name, bool& is_boolean)
{
    // A missing item returns before is_boolean is touched, so the caller's value of it is kept in
    // that case.
    HT_Smart_Pointer<HT_Custom_Config_Item> item = p.custom_cfg->find_item(name);
    if (!item)
        return -999;
    HT_Smart_Pointer<HT_Custom_Data> data = item->get_data();
    // From here on the flag is false unless the data turns out to be a Boolean.
    is_boolean = false;
    // Long data is tried first; a Boolean gives 1 or 0 and sets the flag.
    if (auto l = HT_dynamic_pointer_cast<HT_Std_Long_Custom_Data>(data))
        return l->get_value();
    if (auto b = HT_dynamic_pointer_cast<HT_Std_Boolean_Custom_Data>(data)) {
        is_boolean = true;
        return b->get_value() ? 1 : 0;
    }
    // Any other kind of data gives -999 with is_boolean left false.
    return -999;
}
