// The host's plotter configuration library: plotter capabilities and
// configuration, plotter definition, class factory and capabilities loader,
// each as an interface and the host's standard implementation.
//
// A driver derives its own classes from the standard ones; the host reaches
// them only through the interfaces.
#pragma once

#include "plotcfg_components.h"
#include "plotcfg_io.h"
#include "ht_palette.h"
#include <new>

// Declared ahead so HT_Plotter_Definition can return the factory through a smart pointer before
// the class is defined below.
class HT_Plotter_Class_Factory;

// Eight capability groups, each with a getter returning a smart pointer and a setter. Unlike the
// three definition setters marked as taking ownership, these setters take a pointer to const.
class HT_Plotter_Capabilities {
public:
    // Virtual, so deleting through the interface runs the derived destructor.
    virtual ~HT_Plotter_Capabilities();
    virtual HT_Smart_Pointer<HT_Media_Capabilities> get_media_capabilities() const = 0;
    virtual HT_Smart_Pointer<HT_Plotter_IO_Capabilities> get_io_capabilities() const = 0;
    virtual HT_Smart_Pointer<HT_Pen_Capabilities> get_phys_pen_capabilities() const = 0;
    virtual HT_Smart_Pointer<HT_Raster_Capabilities> get_raster_capabilities() const = 0;
    virtual HT_Smart_Pointer<HT_Linetype_Capabilities> get_linetype_capabilities() const = 0;
    virtual HT_Smart_Pointer<HT_ResColorMem_Capabilities> get_res_color_mem_capabilities() const = 0;
    virtual HT_Smart_Pointer<HT_InitTerm_Capabilities> get_init_term_capabilities() const = 0;
    virtual HT_Smart_Pointer<HT_Custom_Capabilities> get_custom_capabilities() const = 0;
    virtual void set_media_capabilities(const HT_Media_Capabilities*) = 0;
    virtual void set_io_capabilities(const HT_Plotter_IO_Capabilities*) = 0;
    virtual void set_phys_pen_capabilities(const HT_Pen_Capabilities*) = 0;
    virtual void set_raster_capabilities(const HT_Raster_Capabilities*) = 0;
    virtual void set_linetype_capabilities(const HT_Linetype_Capabilities*) = 0;
    virtual void set_res_color_mem_capabilities(const HT_ResColorMem_Capabilities*) = 0;
    virtual void set_init_term_capabilities(const HT_InitTerm_Capabilities*) = 0;
    virtual void set_custom_capabilities(const HT_Custom_Capabilities*) = 0;
    // Standard: null while the failure switch "HT_Plotter_Capabilities::clone" is on.
    virtual HT_Plotter_Capabilities* clone() const = 0;
};

// Six configuration groups, each with a getter and a setter, plus two flags, get_validated and
// get_default.
class HT_Plotter_Configuration {
public:
    virtual ~HT_Plotter_Configuration();
    virtual HT_Smart_Pointer<HT_Media_Configuration> get_media_configuration() const = 0;
    virtual HT_Smart_Pointer<HT_Plotter_IO_Configuration> get_io_configuration() const = 0;
    virtual HT_Smart_Pointer<HT_ResColorMem_Configuration> get_res_color_mem_configuration() const = 0;
    virtual HT_Smart_Pointer<HT_InitTerm_Configuration> get_init_term_configuration() const = 0;
    virtual HT_Smart_Pointer<HT_Pen_Configuration> get_phys_pen_configuration() const = 0;
    virtual HT_Smart_Pointer<HT_Custom_Configurations> get_custom_configuration() const = 0;
    virtual bool get_validated() const = 0;
    virtual bool get_default() const = 0;
    virtual void set_media_configuration(const HT_Media_Configuration*) = 0;
    virtual void set_io_configuration(const HT_Plotter_IO_Configuration*) = 0;
    virtual void set_res_color_mem_configuration(const HT_ResColorMem_Configuration*) = 0;
    virtual void set_init_term_configuration(const HT_InitTerm_Configuration*) = 0;
    virtual void set_phys_pen_configuration(const HT_Pen_Configuration*) = 0;
    virtual void set_custom_configuration(const HT_Custom_Configurations*) = 0;
    // Standard: null while the failure switch "HT_Plotter_Configuration::clone" is on.
    virtual HT_Plotter_Configuration* clone() const = 0;
};

// Ties together the meta capabilities, plotter capabilities and configuration, validator, class
// factory, shoebox and error handler. The bidi getters use the same types as the plain ones but
// are separate slots.
class HT_Plotter_Definition {
public:
    virtual ~HT_Plotter_Definition();
    virtual HT_Smart_Pointer<HT_Meta_Capabilities> get_meta_capabilities() const = 0;
    virtual HT_Smart_Pointer<HT_Plotter_Capabilities> get_plotter_capabilities() const = 0;
    virtual HT_Smart_Pointer<HT_Plotter_Capabilities> get_bidi_capabilities() const = 0;
    virtual HT_Smart_Pointer<HT_Plotter_Configuration> get_plotter_configuration() const = 0;
    virtual HT_Smart_Pointer<HT_Plotter_Configuration> get_bidi_configuration() const = 0;
    virtual HT_Smart_Pointer<HT_Plotter_Validator> get_plotter_validator() const = 0;
    virtual HT_Smart_Pointer<HT_Plotter_Class_Factory> get_class_factory() const = 0;
    virtual HT_Smart_Pointer<HT_Shoebox> get_shoebox() const = 0;
    virtual HT_Smart_Pointer<HT_Error_Handler> get_error_handler() const = 0;
    // These three take ownership of the object.
    virtual void set_meta_capabilities(HT_Meta_Capabilities*) = 0;
    virtual void set_plotter_capabilities(HT_Plotter_Capabilities*) = 0;
    virtual void set_plotter_configuration(HT_Plotter_Configuration*) = 0;
    // Keeps a copy.
    virtual void set_shoebox(const HT_Shoebox*) = 0;
    // Each UI entry point takes the parent window handle and returns a bool.
    virtual bool DevmodeConfigure(HWND parent) = 0;
    virtual bool Custom_Config_UI_Available() = 0;
    virtual bool CustomConfigure(HWND parent) = 0;
    virtual bool Longplot_UI_Available() = 0;
    virtual bool LongplotUI(HWND parent) = 0;
    // The help file and topic are answered through the two references; the bool says whether there
    // is an answer.
    virtual bool get_driver_hints_helpfile(HT_String& helpfile, HT_String& topic) = 0;
    // Receives the palette by smart pointer and returns a bool.
    virtual bool get_true_device_colors(HT_Smart_Pointer<HT_Palette> palette) const = 0;
};

class HT_Caps_Loader {
public:
    // Replace is 0 and Merge is 1, passed to Load alongside the definition it works on.
    enum Load_Policy { Load_Replace = 0, Load_Merge = 1 };
    virtual ~HT_Caps_Loader();
    virtual bool Load(HT_Smart_Pointer<HT_Plotter_Definition> definition, Load_Policy policy) = 0;
};

// Holds each capability group in its own smart-pointer member, and every getter returns that
// member. A driver derives from this class to add its own behaviour.
class HT_Std_Plotter_Capabilities : public HT_Plotter_Capabilities {
public:
    HT_Std_Plotter_Capabilities() = default;
    // The copy constructor is declared out of line.
    HT_Std_Plotter_Capabilities(const HT_Std_Plotter_Capabilities& o);
    ~HT_Std_Plotter_Capabilities() override;
    HT_Smart_Pointer<HT_Media_Capabilities> get_media_capabilities() const override { return m_media; }
    HT_Smart_Pointer<HT_Plotter_IO_Capabilities> get_io_capabilities() const override { return m_io; }
    HT_Smart_Pointer<HT_Pen_Capabilities> get_phys_pen_capabilities() const override { return m_pen; }
    HT_Smart_Pointer<HT_Raster_Capabilities> get_raster_capabilities() const override { return m_raster; }
    HT_Smart_Pointer<HT_Linetype_Capabilities> get_linetype_capabilities() const override { return m_linetype; }
    HT_Smart_Pointer<HT_ResColorMem_Capabilities> get_res_color_mem_capabilities() const override { return m_rcm; }
    HT_Smart_Pointer<HT_InitTerm_Capabilities> get_init_term_capabilities() const override { return m_initterm; }
    HT_Smart_Pointer<HT_Custom_Capabilities> get_custom_capabilities() const override { return m_custom; }
    void set_media_capabilities(const HT_Media_Capabilities*) override;
    void set_io_capabilities(const HT_Plotter_IO_Capabilities*) override;
    void set_phys_pen_capabilities(const HT_Pen_Capabilities*) override;
    void set_raster_capabilities(const HT_Raster_Capabilities*) override;
    void set_linetype_capabilities(const HT_Linetype_Capabilities*) override;
    void set_res_color_mem_capabilities(const HT_ResColorMem_Capabilities*) override;
    void set_init_term_capabilities(const HT_InitTerm_Capabilities*) override;
    void set_custom_capabilities(const HT_Custom_Capabilities*) override;
    HT_Plotter_Capabilities* clone() const override;

private:
    HT_Smart_Pointer<HT_Media_Capabilities> m_media;
    HT_Smart_Pointer<HT_Plotter_IO_Capabilities> m_io;
    HT_Smart_Pointer<HT_Pen_Capabilities> m_pen;
    HT_Smart_Pointer<HT_Raster_Capabilities> m_raster;
    HT_Smart_Pointer<HT_Linetype_Capabilities> m_linetype;
    HT_Smart_Pointer<HT_ResColorMem_Capabilities> m_rcm;
    HT_Smart_Pointer<HT_InitTerm_Capabilities> m_initterm;
    HT_Smart_Pointer<HT_Custom_Capabilities> m_custom;
};

class HT_Std_Plotter_Configuration : public HT_Plotter_Configuration {
public:
    HT_Std_Plotter_Configuration() = default;
    HT_Std_Plotter_Configuration(const HT_Std_Plotter_Configuration& o);
    ~HT_Std_Plotter_Configuration() override;
    HT_Smart_Pointer<HT_Media_Configuration> get_media_configuration() const override { return m_media; }
    HT_Smart_Pointer<HT_Plotter_IO_Configuration> get_io_configuration() const override { return m_io; }
    HT_Smart_Pointer<HT_ResColorMem_Configuration> get_res_color_mem_configuration() const override { return m_rcm; }
    HT_Smart_Pointer<HT_InitTerm_Configuration> get_init_term_configuration() const override { return m_initterm; }
    HT_Smart_Pointer<HT_Pen_Configuration> get_phys_pen_configuration() const override { return m_pen; }
    HT_Smart_Pointer<HT_Custom_Configurations> get_custom_configuration() const override { return m_custom; }
    // The standard configuration always reports itself as neither validated nor default.
    bool get_validated() const override { return false; }
    bool get_default() const override { return false; }
    void set_media_configuration(const HT_Media_Configuration*) override;
    void set_io_configuration(const HT_Plotter_IO_Configuration*) override;
    void set_res_color_mem_configuration(const HT_ResColorMem_Configuration*) override;
    void set_init_term_configuration(const HT_InitTerm_Configuration*) override;
    void set_phys_pen_configuration(const HT_Pen_Configuration*) override;
    void set_custom_configuration(const HT_Custom_Configurations*) override;
    HT_Plotter_Configuration* clone() const override;

private:
    HT_Smart_Pointer<HT_Media_Configuration> m_media;
    HT_Smart_Pointer<HT_Plotter_IO_Configuration> m_io;
    HT_Smart_Pointer<HT_ResColorMem_Configuration> m_rcm;
    HT_Smart_Pointer<HT_InitTerm_Configuration> m_initterm;
    HT_Smart_Pointer<HT_Pen_Configuration> m_pen;
    HT_Smart_Pointer<HT_Custom_Configurations> m_custom;
};

class HT_Std_Plotter_Definition : public HT_Plotter_Definition {
public:
    // The error handler is the constructor's only argument and is what get_error_handler returns.
    // explicit stops a smart pointer from converting into a definition implicitly.
    explicit HT_Std_Plotter_Definition(HT_Smart_Pointer<HT_Error_Handler> error_handler);
    ~HT_Std_Plotter_Definition() override;
    HT_Smart_Pointer<HT_Meta_Capabilities> get_meta_capabilities() const override { return m_meta; }
    HT_Smart_Pointer<HT_Plotter_Capabilities> get_plotter_capabilities() const override { return m_caps; }
    // The standard definition has no bidi capabilities, no bidi configuration and no validator:
    // these three getters always return null.
    HT_Smart_Pointer<HT_Plotter_Capabilities> get_bidi_capabilities() const override { return nullptr; }
    HT_Smart_Pointer<HT_Plotter_Configuration> get_plotter_configuration() const override { return m_config; }
    HT_Smart_Pointer<HT_Plotter_Configuration> get_bidi_configuration() const override { return nullptr; }
    HT_Smart_Pointer<HT_Plotter_Validator> get_plotter_validator() const override { return nullptr; }
    // The factory getter is not inline, unlike the other getters.
    HT_Smart_Pointer<HT_Plotter_Class_Factory> get_class_factory() const override;
    HT_Smart_Pointer<HT_Shoebox> get_shoebox() const override { return m_shoebox; }
    HT_Smart_Pointer<HT_Error_Handler> get_error_handler() const override { return m_error_handler; }
    void set_meta_capabilities(HT_Meta_Capabilities*) override;
    void set_plotter_capabilities(HT_Plotter_Capabilities*) override;
    void set_plotter_configuration(HT_Plotter_Configuration*) override;
    void set_shoebox(const HT_Shoebox*) override;
    // Every UI hook and query in the standard definition returns false. A driver's derived
    // definition overrides the ones it supports.
    bool DevmodeConfigure(HWND) override { return false; }
    bool Custom_Config_UI_Available() override { return false; }
    bool CustomConfigure(HWND) override { return false; }
    bool Longplot_UI_Available() override { return false; }
    bool LongplotUI(HWND) override { return false; }
    bool get_driver_hints_helpfile(HT_String&, HT_String&) override { return false; }
    bool get_true_device_colors(HT_Smart_Pointer<HT_Palette>) const override { return false; }

private:
    // Set only through the constructor, since the interface has no setter for it.
    HT_Smart_Pointer<HT_Error_Handler> m_error_handler;
    HT_Smart_Pointer<HT_Meta_Capabilities> m_meta;
    // Typed by the interface, not the standard class, so a driver's own capabilities and
    // configuration classes can be stored.
    HT_Smart_Pointer<HT_Plotter_Capabilities> m_caps;
    HT_Smart_Pointer<HT_Plotter_Configuration> m_config;
    HT_Smart_Pointer<HT_Shoebox> m_shoebox;
};

// Creators of every model object. Each returns a new object that the
// caller owns, or null when it cannot be made.
class HT_Plotter_Class_Factory {
public:
    virtual ~HT_Plotter_Class_Factory();
    // The loader receives the error handler for the loading it does.
    virtual HT_Caps_Loader* HD_Create_Caps_Loader(HT_Smart_Pointer<HT_Error_Handler>) const = 0;
    virtual HT_Std_Long_Custom_Data* HD_Create_Long_Custom_Data() const = 0;
    virtual HT_Std_Boolean_Custom_Data* HD_Create_Boolean_Custom_Data() const = 0;
    virtual HT_Custom_Capability* HD_Create_Custom_Capability() const = 0;
    virtual HT_Custom_Capabilities* HD_Create_Custom_Capabilities() const = 0;
    virtual HT_Custom_Config_Item* HD_Create_Custom_Config_Item() const = 0;
    virtual HT_Custom_Configurations* HD_Create_Custom_Configurations() const = 0;
    virtual HT_InitTerm_Capabilities* HD_Create_InitTerm_Capabilities() const = 0;
    virtual HT_InitTerm_Configuration* HD_Create_InitTerm_Configuration() const = 0;
    virtual HT_Plotter_IO_Configuration* HD_Create_Plotter_IO_Configuration() const = 0;
    virtual HT_Plotter_IO_Capabilities* HD_Create_Plotter_IO_Capabilities() const = 0;
    virtual HT_Linetype_Capabilities* HD_Create_Linetype_Capabilities() const = 0;
    virtual HT_Media_Capabilities* HD_Create_Media_Capabilities() const = 0;
    virtual HT_Media_Configuration* HD_Create_Media_Configuration() const = 0;
    virtual HT_Media_Description* HD_Create_Media_Description() const = 0;
    virtual HT_Model* HD_Create_Model() const = 0;
    virtual HT_Family* HD_Create_Family() const = 0;
    virtual HT_Meta_Capabilities* HD_Create_Meta_Capabilities() const = 0;
    virtual HT_Pen_Capabilities* HD_Create_Pen_Capabilities() const = 0;
    virtual HT_Pen_Configuration* HD_Create_Pen_Configuration() const = 0;
    virtual HT_Raster_Capabilities* HD_Create_Raster_Capabilities() const = 0;
    virtual HT_ResColorMem* HD_Create_ResColorMem() const = 0;
    virtual HT_ResColorMem_Capabilities* HD_Create_ResColorMem_Capabilities() const = 0;
    virtual HT_ResColorMem_Configuration* HD_Create_ResColorMem_Configuration() const = 0;
    // Both create calls take three wide strings, left unnamed in the interface.
    virtual HT_Plotter_Capabilities* HD_Create_Plotter_Capabilities(const wchar_t*, const wchar_t*,
                                                                    const wchar_t*) const = 0;
    virtual HT_Plotter_Configuration* HD_Create_Plotter_Configuration(const wchar_t*, const wchar_t*,
                                                                      const wchar_t*) const = 0;
    // Takes the error handler the new definition is built with, matching
    // HT_Std_Plotter_Definition's constructor.
    virtual HT_Plotter_Definition* HD_Create_Plotter_Definition(HT_Smart_Pointer<HT_Error_Handler>) const = 0;
    virtual HT_Shoebox* HD_Create_Shoebox() const = 0;
    virtual HT_AutoCAD_Shoebox* HD_Create_AutoCAD_Shoebox() const = 0;
    // The plotter I/O object is also given an error handler when it is made.
    virtual HT_Plotter_IO* HD_Create_Plotter_IO(HT_Smart_Pointer<HT_Error_Handler>) const = 0;
};

// The host's standard creator of every model object, with class-specific allocation for the
// factory object itself.
class HT_Std_Plotter_Class_Factory : public HT_Plotter_Class_Factory {
public:
    // Factories come from the host's allocator; the nothrow form answers
    // null when it refuses (a test can make it refuse, see plotcfg_testing.h:
    // fail_creator("factory")).
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    // Paired with the class's operator new, so a factory is released through the same allocator it
    // came from.
    static void operator delete(void* p) noexcept;
    // The language calls this form if a constructor throws during a nothrow new of the factory.
    static void operator delete(void* p, const std::nothrow_t&) noexcept;

    // Objects are created through the HD_Create methods, with ownership passing to the caller as
    // described for the interface.
    HT_Std_Plotter_Class_Factory();
    ~HT_Std_Plotter_Class_Factory() override;
    // No standard loader: a driver brings its own.
    HT_Caps_Loader* HD_Create_Caps_Loader(HT_Smart_Pointer<HT_Error_Handler>) const override;
    // Returns the standard long custom data type rather than an interface, as the base declaration
    // does.
    HT_Std_Long_Custom_Data* HD_Create_Long_Custom_Data() const override;
    HT_Std_Boolean_Custom_Data* HD_Create_Boolean_Custom_Data() const override;
    HT_Custom_Capability* HD_Create_Custom_Capability() const override;
    HT_Custom_Capabilities* HD_Create_Custom_Capabilities() const override;
    HT_Custom_Config_Item* HD_Create_Custom_Config_Item() const override;
    HT_Custom_Configurations* HD_Create_Custom_Configurations() const override;
    HT_InitTerm_Capabilities* HD_Create_InitTerm_Capabilities() const override;
    HT_InitTerm_Configuration* HD_Create_InitTerm_Configuration() const override;
    HT_Plotter_IO_Configuration* HD_Create_Plotter_IO_Configuration() const override;
    HT_Plotter_IO_Capabilities* HD_Create_Plotter_IO_Capabilities() const override;
    HT_Linetype_Capabilities* HD_Create_Linetype_Capabilities() const override;
    HT_Media_Capabilities* HD_Create_Media_Capabilities() const override;
    HT_Media_Configuration* HD_Create_Media_Configuration() const override;
    HT_Media_Description* HD_Create_Media_Description() const override;
    HT_Model* HD_Create_Model() const override;
    HT_Family* HD_Create_Family() const override;
    HT_Meta_Capabilities* HD_Create_Meta_Capabilities() const override;
    HT_Pen_Capabilities* HD_Create_Pen_Capabilities() const override;
    HT_Pen_Configuration* HD_Create_Pen_Configuration() const override;
    HT_Raster_Capabilities* HD_Create_Raster_Capabilities() const override;
    HT_ResColorMem* HD_Create_ResColorMem() const override;
    HT_ResColorMem_Capabilities* HD_Create_ResColorMem_Capabilities() const override;
    HT_ResColorMem_Configuration* HD_Create_ResColorMem_Configuration() const override;
    HT_Plotter_Capabilities* HD_Create_Plotter_Capabilities(const wchar_t*, const wchar_t*,
                                                            const wchar_t*) const override;
    HT_Plotter_Configuration* HD_Create_Plotter_Configuration(const wchar_t*, const wchar_t*,
                                                              const wchar_t*) const override;
    // The definition it returns is owned by the caller.
    HT_Plotter_Definition* HD_Create_Plotter_Definition(HT_Smart_Pointer<HT_Error_Handler>) const override;
    HT_Shoebox* HD_Create_Shoebox() const override;
    HT_AutoCAD_Shoebox* HD_Create_AutoCAD_Shoebox() const override;
    HT_Plotter_IO* HD_Create_Plotter_IO(HT_Smart_Pointer<HT_Error_Handler>) const override;
};
