// Components of the host's plotter model: meta capabilities, model and
// family, the capability and configuration parts, custom items and data,
// shoeboxes and the error handler.
//
// Every component is a value object: setters that take a constant pointer
// keep their own copy, getters hand out counted pointers to the component the
// owner holds. Parts the plug-in only passes around (pens, raster, linetypes,
// initialisation strings) carry no data here.
#pragma once

#include "ht_object.h"
#include "ht_string.h"
#include <windows.h>
#include <vector>

// Base of every model component: copyable through clone().
class HT_Plotter_Object : public HT_Object {
public:
    // A new object copied from this one, typed as the most derived class through the covariant
    // return types the overrides use. A holder of a base pointer can duplicate a component without
    // knowing its concrete type.
    virtual HT_Plotter_Object* clone() const = 0;
};

// Expands to a clone() that copy-constructs a new T, so the class's copy constructor decides how
// deep the copy goes. The classes below that hold counted pointers declare a copy constructor of
// their own, which this clone() then calls.
#define HT_PLOTTER_OBJECT_CLONE(T) \
    T* clone() const override { return new T(*this); }

class HT_Error_Handler : public HT_Plotter_Object {
public:
    HT_PLOTTER_OBJECT_CLONE(HT_Error_Handler)
    void set_application_name(const wchar_t* name) { m_app_name = name; }
    // Fills the caller's string rather than returning a reference, unlike the getters of the other
    // components.
    void get_application_name(HT_String& name) const { name = m_app_name; }

private:
    // Reported as the application name until set_application_name replaces it.
    HT_String m_app_name = L"plothost";
};

class HT_Family : public HT_Plotter_Object {
public:
    HT_PLOTTER_OBJECT_CLONE(HT_Family)
    void set_family_flags(int flags);
    void set_description(const wchar_t* text);
    void set_info(const wchar_t* text);
    int get_family_flags() const { return m_flags; }
    const HT_String& get_description() const { return m_description; }
    const HT_String& get_info() const { return m_info; }

private:
    int m_flags = 0;
    HT_String m_description, m_info;
};

class HT_Model : public HT_Plotter_Object {
public:
    HT_PLOTTER_OBJECT_CLONE(HT_Model)
    void set_model_id(int id);
    void set_model_version(int version);
    void set_vendor(const wchar_t* text);
    void set_product(const wchar_t* text);
    void set_comment(const wchar_t* text);
    void set_url(const wchar_t* text);
    void set_driver_name(const wchar_t* text);
    void set_port_name(const wchar_t* text);
    void set_platform(const wchar_t* text);
    void set_locale(const wchar_t* text);
    void set_ui_flag(int flag);
    void set_bidi_flag(int flag);
    void add_feature(int group, int feature);
    void set_description(const wchar_t* text);
    void set_info(const wchar_t* text);

    const HT_String& get_platform() const { return m_platform; }
    const HT_String& get_locale() const { return m_locale; }
    const HT_String& get_description() const { return m_description; }
    const HT_String& get_info() const { return m_info; }
    // Returns a reference to the stored vector itself, so the reference must not be used after the
    // model is destroyed.
    const std::vector<std::pair<int, int>>& get_features() const { return m_features; }

private:
    int m_id = 0, m_version = 0, m_ui_flag = 0, m_bidi_flag = 0;
    HT_String m_vendor, m_product, m_comment, m_url, m_driver_name, m_port_name;
    HT_String m_platform, m_locale, m_description, m_info;
    std::vector<std::pair<int, int>> m_features;
};

class HT_Meta_Capabilities : public HT_Plotter_Object {
public:
    // Null while the failure switch "HT_Meta_Capabilities::clone" is on.
    HT_Meta_Capabilities* clone() const override;
    void set_driver_version(const wchar_t* version);
    void set_driver_flags(int flags);
    void set_driver_path(const wchar_t* path);
    void set_tag_line(const wchar_t* text);
    void set_family(const HT_Family* family);
    void set_model(const HT_Model* model);

    const HT_String& get_driver_version() const { return m_version; }
    const HT_String& get_driver_path() const { return m_path; }
    const HT_String& get_tag_line() const { return m_tag_line; }
    HT_Smart_Pointer<HT_Family> get_family() const { return m_family; }
    HT_Smart_Pointer<HT_Model> get_model() const { return m_model; }

    HT_Meta_Capabilities() = default;
    // Written out rather than defaulted, and clone() is declared by hand instead of through the
    // macro, so duplicating meta capabilities runs code of its own for the family and model
    // pointers.
    HT_Meta_Capabilities(const HT_Meta_Capabilities& o);

private:
    int m_flags = 0;
    HT_String m_version, m_path, m_tag_line;
    HT_Smart_Pointer<HT_Family> m_family;
    HT_Smart_Pointer<HT_Model> m_model;
};

// One resolution/colour/memory entry the printer offers.
class HT_ResColorMem : public HT_Plotter_Object {
public:
    HT_PLOTTER_OBJECT_CLONE(HT_ResColorMem)
    void set_name(const wchar_t* name) { m_name = name; }
    void set_color_system(int system) { m_color_system = system; }
    void set_colors(int colors) { m_colors = colors; }
    // Appends in call order and keeps duplicates, so indices follow insertion. After
    // add_resolution(300, 300) and add_resolution(600, 600) the count is 2 and index 1 yields 600
    // by 600.
    void add_resolution(float x, float y) { m_res.push_back({x, y}); }

    const HT_String& get_name() const { return m_name; }
    int get_color_system() const { return m_color_system; }
    int get_colors() const { return m_colors; }
    // Narrows the vector size to int, as the other count getters in this file do.
    int get_resolution_count() const { return static_cast<int>(m_res.size()); }
    // False when the index lies outside the entry's resolutions.
    bool get_resolution(int index, float& x, float& y) const;

private:
    struct Res {
        float x, y;
    };
    HT_String m_name;
    int m_color_system = 0;
    int m_colors = 0;
    std::vector<Res> m_res;
};

class HT_ResColorMem_Capabilities : public HT_Plotter_Object {
public:
    HT_PLOTTER_OBJECT_CLONE(HT_ResColorMem_Capabilities)
    HT_ResColorMem_Capabilities() = default;
    // A hand-written copy constructor used by clone(), so duplicating the list runs code of its
    // own for the counted entry pointers.
    HT_ResColorMem_Capabilities(const HT_ResColorMem_Capabilities& o);
    void add_entry(const HT_ResColorMem* entry);
    int get_entry_count() const { return static_cast<int>(m_entries.size()); }
    // Null outside the list.
    HT_Smart_Pointer<HT_ResColorMem> get_entry(int index) const;
    bool is_empty() const { return m_entries.empty(); }

private:
    std::vector<HT_Smart_Pointer<HT_ResColorMem>> m_entries;
};

class HT_ResColorMem_Configuration : public HT_Plotter_Object {
public:
    HT_PLOTTER_OBJECT_CLONE(HT_ResColorMem_Configuration)
    void set_selected_entry(int index)
    {
        // Every setter raises m_set, so the configuration stops being empty even when the stored
        // value equals the default 0.
        m_entry = index;
        m_set = true;
    }
    void set_selected_resolution(int index)
    {
        m_resolution = index;
        m_set = true;
    }
    // The colour value of the configured entry (2 monochrome, 4 or 256 colour).
    void set_colors(int colors)
    {
        m_colors = colors;
        m_set = true;
    }
    int get_selected_entry() const { return m_entry; }
    int get_selected_resolution() const { return m_resolution; }
    int get_colors() const { return m_colors; }
    // Reports whether any setter ran, not what the values are. After set_selected_entry(0) all
    // fields are still 0, yet is_empty() answers false.
    bool is_empty() const { return !m_set; }

private:
    // No setter checks these indices against any capabilities list, so callers must keep them in
    // range themselves.
    int m_entry = 0, m_resolution = 0, m_colors = 0;
    bool m_set = false;
};

// A named media description: its unit flag and printable area.
class HT_Media_Description : public HT_Plotter_Object {
public:
    HT_PLOTTER_OBJECT_CLONE(HT_Media_Description)
    void set_name(const wchar_t* name) { m_name = name; }
    // 1: millimetres; anything else: the host's own units.
    void set_units(int units) { m_units = units; }
    // Stores the values as given, with no conversion; they are read in the unit m_units names.
    void set_size(float width, float height)
    {
        m_width = width;
        m_height = height;
    }
    // Takes both x bounds before the y bounds, not corner by corner.
    void set_printable_area(float x0, float x1, float y0, float y1);

    const HT_String& get_name() const { return m_name; }
    int get_units() const { return m_units; }
    float get_width() const { return m_width; }
    float get_height() const { return m_height; }
    void get_printable_area(float& x0, float& x1, float& y0, float& y1) const;

private:
    HT_String m_name;
    // Starts at 1, so a description is in millimetres unless set_units changes it.
    int m_units = 1;
    float m_width = 0, m_height = 0;
    float m_area[4] = {0, 0, 0, 0};
};

class HT_Media_Capabilities : public HT_Plotter_Object {
public:
    HT_PLOTTER_OBJECT_CLONE(HT_Media_Capabilities)
    HT_Media_Capabilities() = default;
    HT_Media_Capabilities(const HT_Media_Capabilities& o);

    // Appends without checking for duplicates, so a name added twice gets two indices.
    void add_source(const wchar_t* name) { m_sources.emplace_back(name); }
    int get_source_count() const { return static_cast<int>(m_sources.size()); }
    // at() throws std::out_of_range outside the list. A negative index converts to a huge size_t,
    // so get_source(-1) throws as well.
    const HT_String& get_source(int index) const { return m_sources.at(static_cast<std::size_t>(index)); }

    // The selectable media sizes, by name; a configuration selects one.
    void add_size(const wchar_t* name) { m_sizes.emplace_back(name); }
    int get_size_count() const { return static_cast<int>(m_sizes.size()); }
    // False outside the list.
    bool get_size_name(int index, HT_String& name) const;

    void add_description(const HT_Media_Description* description);
    int get_description_count() const { return static_cast<int>(m_descriptions.size()); }
    HT_Smart_Pointer<HT_Media_Description> get_description(int index) const;
    // The description a size without one of its own takes; -1: none.
    void set_default_description(int index) { m_default = index; }
    HT_Smart_Pointer<HT_Media_Description> get_default_description() const;

    // m_default is not counted, so capabilities with only a default index set still report empty.
    bool is_empty() const { return m_sources.empty() && m_sizes.empty() && m_descriptions.empty(); }

private:
    std::vector<HT_String> m_sources, m_sizes;
    std::vector<HT_Smart_Pointer<HT_Media_Description>> m_descriptions;
    // -1 means no default; set_default_description stores any index without checking it.
    int m_default = -1;
};

class HT_Media_Configuration : public HT_Plotter_Object {
public:
    HT_PLOTTER_OBJECT_CLONE(HT_Media_Configuration)
    void set_source_name(const wchar_t* name)
    {
        m_source = name;
        m_set = true;
    }
    void set_selected_size(int index, const wchar_t* name);
    void set_printable_area(float x0, float x1, float y0, float y1);
    // Unlike the other setters, this one does not raise m_set, so a configuration given only a
    // copy count still reports empty.
    void set_copies(int copies) { m_copies = copies; }

    const HT_String& get_source_name() const { return m_source; }
    int get_copies() const { return m_copies; }
    int get_selected_size() const { return m_size_index; }
    const HT_String& get_size_name() const { return m_size_name; }
    void get_printable_area(float& x0, float& x1, float& y0, float& y1) const;
    bool is_empty() const { return !m_set; }

private:
    HT_String m_source, m_size_name;
    // -1 until a size is selected.
    int m_size_index = -1;
    float m_area[4] = {0, 0, 0, 0};
    // One copy unless set_copies says otherwise.
    int m_copies = 1;
    bool m_set = false;
};

class HT_Plotter_IO_Capabilities : public HT_Plotter_Object {
public:
    HT_PLOTTER_OBJECT_CLONE(HT_Plotter_IO_Capabilities)
    void add_port(const wchar_t* name) { m_ports.emplace_back(name); }
    int get_port_count() const { return static_cast<int>(m_ports.size()); }
    // As with media sources, at() throws std::out_of_range for any index outside the list,
    // negative ones included.
    const HT_String& get_port(int index) const { return m_ports.at(static_cast<std::size_t>(index)); }
    // A numbered setting of the output method; answers the previous value.
    int set_io_setting(int key, int value);
    // -1 when never set.
    int get_io_setting(int key) const;
    // Settings count toward emptiness too, so capabilities with no ports but a non-empty settings
    // list are not empty.
    bool is_empty() const { return m_ports.empty() && m_settings.empty(); }

private:
    std::vector<HT_String> m_ports;
    // Kept as (key, value) pairs in a vector rather than a map.
    std::vector<std::pair<int, int>> m_settings;
};

class HT_Plotter_IO_Configuration : public HT_Plotter_Object {
public:
    HT_PLOTTER_OBJECT_CLONE(HT_Plotter_IO_Configuration)
    void set_port_name(const wchar_t* name) { m_port = name; }
    const HT_String& get_port_name() const { return m_port; }
    // Judged only by the port name, so calling set_port_name with an empty string leaves the
    // configuration empty.
    bool is_empty() const { return m_port.empty(); }

private:
    HT_String m_port;
};

// Parts the plug-in creates and hands on without looking inside.
#define HT_EMPTY_COMPONENT(T)                  \
    class T : public HT_Plotter_Object {       \
    public:                                    \
        HT_PLOTTER_OBJECT_CLONE(T)             \
        bool is_empty() const { return true; } \
    };
// Each of these seven classes reports empty at all times and clones into another object with no
// state.
HT_EMPTY_COMPONENT(HT_Pen_Capabilities)
HT_EMPTY_COMPONENT(HT_Pen_Configuration)
HT_EMPTY_COMPONENT(HT_Raster_Capabilities)
HT_EMPTY_COMPONENT(HT_Linetype_Capabilities)
HT_EMPTY_COMPONENT(HT_InitTerm_Capabilities)
HT_EMPTY_COMPONENT(HT_InitTerm_Configuration)
HT_EMPTY_COMPONENT(HT_Plotter_Validator)
#undef HT_EMPTY_COMPONENT

class HT_Custom_Data : public HT_Plotter_Object {
public:
    // Re-declares clone() as pure with the narrower return type. Cloning through an HT_Custom_Data
    // pointer therefore yields custom data, and this class stays abstract.
    HT_Custom_Data* clone() const override = 0;
};

class HT_Std_Long_Custom_Data : public HT_Custom_Data {
public:
    HT_PLOTTER_OBJECT_CLONE(HT_Std_Long_Custom_Data)
    explicit HT_Std_Long_Custom_Data(LONG value = 0) : m_value(value) {}
    LONG get_value() const { return m_value; }
    void set_value(LONG value) { m_value = value; }

private:
    // A Windows LONG, a 32-bit signed integer, set to 0 by the default constructor argument.
    LONG m_value;
};

class HT_Std_Boolean_Custom_Data : public HT_Custom_Data {
public:
    HT_PLOTTER_OBJECT_CLONE(HT_Std_Boolean_Custom_Data)
    explicit HT_Std_Boolean_Custom_Data(bool value = false) : m_value(value) {}
    bool get_value() const { return m_value; }
    void set_value(bool value) { m_value = value; }

private:
    bool m_value;
};

class HT_Custom_Config_Item : public HT_Plotter_Object {
public:
    HT_PLOTTER_OBJECT_CLONE(HT_Custom_Config_Item)
    HT_Custom_Config_Item() = default;
    // Used by clone() in place of the implicit copy, so duplicating an item runs code of its own
    // for the counted data pointer.
    HT_Custom_Config_Item(const HT_Custom_Config_Item& o);
    void set_name(const wchar_t* name) { m_name = name; }
    const HT_String& get_name() const { return m_name; }
    // Keeps a copy of the data.
    void set_data(const HT_Custom_Data* data);
    // Hands out the counted pointer held in m_data, not a fresh copy of the data.
    HT_Smart_Pointer<HT_Custom_Data> get_data() const { return m_data; }

private:
    HT_String m_name;
    HT_Smart_Pointer<HT_Custom_Data> m_data;
};

class HT_Custom_Configurations : public HT_Plotter_Object {
public:
    HT_PLOTTER_OBJECT_CLONE(HT_Custom_Configurations)
    HT_Custom_Configurations() = default;
    HT_Custom_Configurations(const HT_Custom_Configurations& o);
    // Keeps a copy; an item of the same name is replaced.
    void add_item(const HT_Custom_Config_Item* item);
    // Exact, case-sensitive name; null when there is no such item.
    HT_Smart_Pointer<HT_Custom_Config_Item> find_item(const wchar_t* name) const;
    int get_item_count() const { return static_cast<int>(m_items.size()); }
    HT_Smart_Pointer<HT_Custom_Config_Item> get_item(int index) const;
    bool is_empty() const { return m_items.empty(); }

private:
    std::vector<HT_Smart_Pointer<HT_Custom_Config_Item>> m_items;
};

// A custom capability: the name of a driver setting and the values it takes.
class HT_Custom_Capability : public HT_Plotter_Object {
public:
    HT_PLOTTER_OBJECT_CLONE(HT_Custom_Capability)
    void set_name(const wchar_t* name) { m_name = name; }
    const HT_String& get_name() const { return m_name; }
    // Stores the bounds as given, without ordering them: set_range(10, 5) leaves low at 10 and
    // high at 5.
    void set_range(LONG low, LONG high)
    {
        m_low = low;
        m_high = high;
    }
    LONG get_low() const { return m_low; }
    LONG get_high() const { return m_high; }

private:
    HT_String m_name;
    LONG m_low = 0, m_high = 0;
};

class HT_Custom_Capabilities : public HT_Plotter_Object {
public:
    HT_PLOTTER_OBJECT_CLONE(HT_Custom_Capabilities)
    HT_Custom_Capabilities() = default;
    HT_Custom_Capabilities(const HT_Custom_Capabilities& o);
    void add_capability(const HT_Custom_Capability* capability);
    HT_Smart_Pointer<HT_Custom_Capability> find_capability(const wchar_t* name) const;
    int get_capability_count() const { return static_cast<int>(m_caps.size()); }
    HT_Smart_Pointer<HT_Custom_Capability> get_capability(int index) const;
    bool is_empty() const { return m_caps.empty(); }

private:
    std::vector<HT_Smart_Pointer<HT_Custom_Capability>> m_caps;
};

// Only declared here, because the shoebox stores just a pointer to it and needs no full type.
class HT_Plot_Progress;

class HT_AutoCAD_Shoebox : public HT_Plotter_Object {
public:
    HT_PLOTTER_OBJECT_CLONE(HT_AutoCAD_Shoebox)
    void set_path(const wchar_t* path);
    const HT_String& get_path() const { return m_path; }
    // The file the plot goes to; empty when it goes to the device.
    void set_plot_file_name(const wchar_t* name) { m_plot_file = name; }
    const HT_String& get_plot_file_name() const { return m_plot_file; }
    // The plot's progress object, not owned; copies share it.
    void set_progress(HT_Plot_Progress* progress) { m_progress = progress; }
    HT_Plot_Progress* get_progress() const { return m_progress; }

private:
    HT_String m_path;
    HT_String m_plot_file;
    // A plain pointer that is copied as is, so the progress object must outlive every shoebox and
    // clone that holds it.
    HT_Plot_Progress* m_progress = nullptr;
};

class HT_Shoebox : public HT_Plotter_Object {
public:
    HT_PLOTTER_OBJECT_CLONE(HT_Shoebox)
    HT_Shoebox() = default;
    // Used by clone(), so duplicating a host shoebox runs code of its own for the counted pointer
    // to the inner shoebox.
    HT_Shoebox(const HT_Shoebox& o);
    void set_autocad_shoebox(const HT_AutoCAD_Shoebox* box);
    HT_Smart_Pointer<HT_AutoCAD_Shoebox> get_autocad_shoebox() const { return m_acad; }

private:
    HT_Smart_Pointer<HT_AutoCAD_Shoebox> m_acad;
};
