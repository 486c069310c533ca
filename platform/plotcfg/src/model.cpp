// The host's standard plotter capabilities, configuration, definition and
// class factory.
#include "plotcfg.h"
#include "plotcfg_testing.h"

namespace {

// Every sub-object of the standard capabilities and configuration is a clone, never the caller's
// pointer. A null source gives an empty pointer. If clone itself answers null, as with a failing
// creator, the result is empty too.
template <class T>
HT_Smart_Pointer<T> copy_of(const T* p)
{
    return p ? HT_Smart_Pointer<T>(p->clone()) : HT_Smart_Pointer<T>();
}

// Overload for the smart-pointer members used by the copy constructors, so each member is cloned
// rather than shared between copies.
template <class T>
HT_Smart_Pointer<T> copy_of(const HT_Smart_Pointer<T>& p)
{
    return copy_of(p.get());
}

}

HT_Plotter_Capabilities::~HT_Plotter_Capabilities() = default;
HT_Plotter_Configuration::~HT_Plotter_Configuration() = default;
HT_Plotter_Definition::~HT_Plotter_Definition() = default;
HT_Caps_Loader::~HT_Caps_Loader() = default;
HT_Plotter_Class_Factory::~HT_Plotter_Class_Factory() = default;

// Deep copy: each sub-capability is cloned, so the copy and the source can be changed
// independently. Empty members stay empty.
HT_Std_Plotter_Capabilities::HT_Std_Plotter_Capabilities(const HT_Std_Plotter_Capabilities& o)
    : HT_Plotter_Capabilities(o),
      m_media(copy_of(o.m_media)),
      m_io(copy_of(o.m_io)),
      m_pen(copy_of(o.m_pen)),
      m_raster(copy_of(o.m_raster)),
      m_linetype(copy_of(o.m_linetype)),
      m_rcm(copy_of(o.m_rcm)),
      m_initterm(copy_of(o.m_initterm)),
      m_custom(copy_of(o.m_custom))
{
}

HT_Std_Plotter_Capabilities::~HT_Std_Plotter_Capabilities() = default;

// Each setter first calls check_setter, which throws HT_Error when a test has named this setter.
// Because the check comes before the assignment, a throw leaves the old value in place. A null
// argument empties the member.
void HT_Std_Plotter_Capabilities::set_media_capabilities(const HT_Media_Capabilities* p)
{
    plotcfg::check_setter("set_media_capabilities");
    m_media = copy_of(p);
}
void HT_Std_Plotter_Capabilities::set_io_capabilities(const HT_Plotter_IO_Capabilities* p)
{
    plotcfg::check_setter("set_io_capabilities");
    m_io = copy_of(p);
}
void HT_Std_Plotter_Capabilities::set_phys_pen_capabilities(const HT_Pen_Capabilities* p)
{
    plotcfg::check_setter("set_phys_pen_capabilities");
    m_pen = copy_of(p);
}
void HT_Std_Plotter_Capabilities::set_raster_capabilities(const HT_Raster_Capabilities* p)
{
    plotcfg::check_setter("set_raster_capabilities");
    m_raster = copy_of(p);
}
void HT_Std_Plotter_Capabilities::set_linetype_capabilities(const HT_Linetype_Capabilities* p)
{
    plotcfg::check_setter("set_linetype_capabilities");
    m_linetype = copy_of(p);
}
void HT_Std_Plotter_Capabilities::set_res_color_mem_capabilities(const HT_ResColorMem_Capabilities* p)
{
    plotcfg::check_setter("set_res_color_mem_capabilities");
    m_rcm = copy_of(p);
}
void HT_Std_Plotter_Capabilities::set_init_term_capabilities(const HT_InitTerm_Capabilities* p)
{
    plotcfg::check_setter("set_init_term_capabilities");
    m_initterm = copy_of(p);
}
void HT_Std_Plotter_Capabilities::set_custom_capabilities(const HT_Custom_Capabilities* p)
{
    plotcfg::check_setter("set_custom_capabilities");
    m_custom = copy_of(p);
}

// Answers null while "HT_Plotter_Capabilities::clone" is registered as failing. Otherwise it
// returns a deep copy made by the copy constructor.
HT_Plotter_Capabilities* HT_Std_Plotter_Capabilities::clone() const
{
    if (plotcfg::creator_fails("HT_Plotter_Capabilities::clone"))
        return nullptr;
    return new HT_Std_Plotter_Capabilities(*this);
}

// Same cloning rule as the capabilities copy: each configuration part is cloned, and empty ones
// stay empty.
HT_Std_Plotter_Configuration::HT_Std_Plotter_Configuration(const HT_Std_Plotter_Configuration& o)
    : HT_Plotter_Configuration(o),
      m_media(copy_of(o.m_media)),
      m_io(copy_of(o.m_io)),
      m_rcm(copy_of(o.m_rcm)),
      m_initterm(copy_of(o.m_initterm)),
      m_pen(copy_of(o.m_pen)),
      m_custom(copy_of(o.m_custom))
{
}

HT_Std_Plotter_Configuration::~HT_Std_Plotter_Configuration() = default;

// Same order as the capability setters: check_setter may throw first, and only then is the clone
// stored.
void HT_Std_Plotter_Configuration::set_media_configuration(const HT_Media_Configuration* p)
{
    plotcfg::check_setter("set_media_configuration");
    m_media = copy_of(p);
}
void HT_Std_Plotter_Configuration::set_io_configuration(const HT_Plotter_IO_Configuration* p)
{
    plotcfg::check_setter("set_io_configuration");
    m_io = copy_of(p);
}
void HT_Std_Plotter_Configuration::set_res_color_mem_configuration(const HT_ResColorMem_Configuration* p)
{
    plotcfg::check_setter("set_res_color_mem_configuration");
    m_rcm = copy_of(p);
}
void HT_Std_Plotter_Configuration::set_init_term_configuration(const HT_InitTerm_Configuration* p)
{
    plotcfg::check_setter("set_init_term_configuration");
    m_initterm = copy_of(p);
}
void HT_Std_Plotter_Configuration::set_phys_pen_configuration(const HT_Pen_Configuration* p)
{
    plotcfg::check_setter("set_phys_pen_configuration");
    m_pen = copy_of(p);
}
void HT_Std_Plotter_Configuration::set_custom_configuration(const HT_Custom_Configurations* p)
{
    plotcfg::check_setter("set_custom_configuration");
    m_custom = copy_of(p);
}

// Answers null while "HT_Plotter_Configuration::clone" is registered as failing, otherwise a deep
// copy.
HT_Plotter_Configuration* HT_Std_Plotter_Configuration::clone() const
{
    if (plotcfg::creator_fails("HT_Plotter_Configuration::clone"))
        return nullptr;
    return new HT_Std_Plotter_Configuration(*this);
}

// The error handler is held for the definition's lifetime.
HT_Std_Plotter_Definition::HT_Std_Plotter_Definition(HT_Smart_Pointer<HT_Error_Handler> error_handler)
    : m_error_handler(std::move(error_handler))
{
}

HT_Std_Plotter_Definition::~HT_Std_Plotter_Definition() = default;

// A new factory is made on each call with the ordinary throwing new, so the "factory" switch,
// which affects only the nothrow form, does not reach this path.
HT_Smart_Pointer<HT_Plotter_Class_Factory> HT_Std_Plotter_Definition::get_class_factory() const
{
    return HT_Smart_Pointer<HT_Plotter_Class_Factory>(new HT_Std_Plotter_Class_Factory);
}

// These three take the caller's pointer itself rather than a clone, unlike set_shoebox.
void HT_Std_Plotter_Definition::set_meta_capabilities(HT_Meta_Capabilities* p) { m_meta = p; }
void HT_Std_Plotter_Definition::set_plotter_capabilities(HT_Plotter_Capabilities* p) { m_caps = p; }
void HT_Std_Plotter_Definition::set_plotter_configuration(HT_Plotter_Configuration* p) { m_config = p; }

// Logged with empty parentheses. The shoebox is cloned, so later changes to the argument do not
// reach the definition.
void HT_Std_Plotter_Definition::set_shoebox(const HT_Shoebox* p)
{
    plotcfg::log_call(L"HT_Std_Plotter_Definition::set_shoebox()");
    m_shoebox = copy_of(p);
}

// The plain class-specific new always goes to the global allocator.
void* HT_Std_Plotter_Class_Factory::operator new(std::size_t size) { return ::operator new(size); }

// The nothrow form answers null while "factory" is registered as failing, which lets tests drive a
// caller's out-of-memory path. Otherwise it uses global nothrow new.
void* HT_Std_Plotter_Class_Factory::operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return plotcfg::creator_fails("factory") ? nullptr : ::operator new(size, std::nothrow);
}

// Both deletes route to the global delete. The nothrow one is what runs if a constructor throws
// after a nothrow new.
void HT_Std_Plotter_Class_Factory::operator delete(void* p) noexcept { ::operator delete(p); }
void HT_Std_Plotter_Class_Factory::operator delete(void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }

HT_Std_Plotter_Class_Factory::HT_Std_Plotter_Class_Factory() = default;
HT_Std_Plotter_Class_Factory::~HT_Std_Plotter_Class_Factory() = default;

// The macro stringizes the method name, so each creator's failure switch is keyed by its own name,
// for example "HD_Create_Model". When that name is not failing, it default-constructs T with new.
#define HT_STD_CREATOR(T, name) \
    T* HT_Std_Plotter_Class_Factory::name() const { return plotcfg::creator_fails(#name) ? nullptr : new T; }

HT_STD_CREATOR(HT_Std_Long_Custom_Data, HD_Create_Long_Custom_Data)
HT_STD_CREATOR(HT_Std_Boolean_Custom_Data, HD_Create_Boolean_Custom_Data)
HT_STD_CREATOR(HT_Custom_Capability, HD_Create_Custom_Capability)
HT_STD_CREATOR(HT_Custom_Capabilities, HD_Create_Custom_Capabilities)
HT_STD_CREATOR(HT_Custom_Config_Item, HD_Create_Custom_Config_Item)
HT_STD_CREATOR(HT_Custom_Configurations, HD_Create_Custom_Configurations)
HT_STD_CREATOR(HT_InitTerm_Capabilities, HD_Create_InitTerm_Capabilities)
HT_STD_CREATOR(HT_InitTerm_Configuration, HD_Create_InitTerm_Configuration)
HT_STD_CREATOR(HT_Plotter_IO_Configuration, HD_Create_Plotter_IO_Configuration)
HT_STD_CREATOR(HT_Plotter_IO_Capabilities, HD_Create_Plotter_IO_Capabilities)
HT_STD_CREATOR(HT_Linetype_Capabilities, HD_Create_Linetype_Capabilities)
HT_STD_CREATOR(HT_Media_Capabilities, HD_Create_Media_Capabilities)
HT_STD_CREATOR(HT_Media_Configuration, HD_Create_Media_Configuration)
HT_STD_CREATOR(HT_Media_Description, HD_Create_Media_Description)
HT_STD_CREATOR(HT_Model, HD_Create_Model)
HT_STD_CREATOR(HT_Family, HD_Create_Family)
HT_STD_CREATOR(HT_Meta_Capabilities, HD_Create_Meta_Capabilities)
HT_STD_CREATOR(HT_Pen_Capabilities, HD_Create_Pen_Capabilities)
HT_STD_CREATOR(HT_Pen_Configuration, HD_Create_Pen_Configuration)
HT_STD_CREATOR(HT_Raster_Capabilities, HD_Create_Raster_Capabilities)
HT_STD_CREATOR(HT_ResColorMem, HD_Create_ResColorMem)
HT_STD_CREATOR(HT_ResColorMem_Capabilities, HD_Create_ResColorMem_Capabilities)
HT_STD_CREATOR(HT_ResColorMem_Configuration, HD_Create_ResColorMem_Configuration)
HT_STD_CREATOR(HT_Shoebox, HD_Create_Shoebox)
HT_STD_CREATOR(HT_AutoCAD_Shoebox, HD_Create_AutoCAD_Shoebox)
#undef HT_STD_CREATOR

HT_Caps_Loader* HT_Std_Plotter_Class_Factory::HD_Create_Caps_Loader(HT_Smart_Pointer<HT_Error_Handler>) const
{
    return nullptr;
}

// The three names are ignored. The result is fresh, empty standard capabilities unless the creator
// is failing.
HT_Plotter_Capabilities* HT_Std_Plotter_Class_Factory::HD_Create_Plotter_Capabilities(const wchar_t*, const wchar_t*,
                                                                                      const wchar_t*) const
{
    return plotcfg::creator_fails("HD_Create_Plotter_Capabilities") ? nullptr : new HT_Std_Plotter_Capabilities;
}

HT_Plotter_Configuration* HT_Std_Plotter_Class_Factory::HD_Create_Plotter_Configuration(const wchar_t*, const wchar_t*,
                                                                                        const wchar_t*) const
{
    return plotcfg::creator_fails("HD_Create_Plotter_Configuration") ? nullptr : new HT_Std_Plotter_Configuration;
}

// The error handler passed in is handed on to the new definition.
HT_Plotter_Definition* HT_Std_Plotter_Class_Factory::HD_Create_Plotter_Definition(
    HT_Smart_Pointer<HT_Error_Handler> error_handler) const
{
    return plotcfg::creator_fails("HD_Create_Plotter_Definition") ? nullptr
                                                                  : new HT_Std_Plotter_Definition(error_handler);
}

// Each new output object is recorded with note_plotter_io so tests can reach it through
// last_plotter_io. The caller owns it, and its destructor clears the record.
HT_Plotter_IO* HT_Std_Plotter_Class_Factory::HD_Create_Plotter_IO(
    HT_Smart_Pointer<HT_Error_Handler> error_handler) const
{
    if (plotcfg::creator_fails("HD_Create_Plotter_IO"))
        return nullptr;
    auto* io = new HT_Plotter_IO(error_handler);
    plotcfg::note_plotter_io(io);
    return io;
}
