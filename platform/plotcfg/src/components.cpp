// Model components: setters (logged where a driver's order matters) and the
// deep copies of components that hold other components.
#include "plotcfg_components.h"
#include "plotcfg_testing.h"

#include <string>

namespace {

// Wraps the text in double quotes for the call log. A null pointer logs as an empty pair of
// quotes, so set_vendor(nullptr) is recorded as HT_Model::set_vendor("").
std::wstring quoted(const wchar_t* s) { return L"\"" + std::wstring(s ? s : L"") + L"\""; }

// Builds the entry as "Setter(args)", for example HT_Model::add_feature(3,7). The string is built
// on every call, and plotcfg::log_call keeps it only while recording is on.
void log(const wchar_t* setter, const std::wstring& args)
{
    plotcfg::log_call(std::wstring(setter) + L"(" + args + L")");
}

// Gives a copy its own components: each element is cloned instead of sharing the pointer, so
// changing the copy's entries leaves the source's entries untouched. Each element is dereferenced
// to clone it.
template <class T>
std::vector<HT_Smart_Pointer<T>> deep_copy(const std::vector<HT_Smart_Pointer<T>>& v)
{
    std::vector<HT_Smart_Pointer<T>> out;
    out.reserve(v.size());
    for (const auto& p : v)
        out.emplace_back(p->clone());
    return out;
}

// Bounds-checked lookup shared by the indexed getters. A negative index, or one at or past the
// size, yields null; with 2 entries, both -1 and 2 return null. A hit returns the stored object
// itself, not a clone.
template <class T>
HT_Smart_Pointer<T> at_or_null(const std::vector<HT_Smart_Pointer<T>>& v, int index)
{
    // The sign is tested before the cast, so the size comparison only ever sees a non-negative
    // index.
    if (index < 0 || static_cast<std::size_t>(index) >= v.size())
        return nullptr;
    return v[static_cast<std::size_t>(index)];
}

}

// Each setter logs before it stores, so the recorded order is the order in which a driver called
// the setters.
void HT_Family::set_family_flags(int flags)
{
    log(L"HT_Family::set_family_flags", std::to_wstring(flags));
    m_flags = flags;
}
void HT_Family::set_description(const wchar_t* t)
{
    log(L"HT_Family::set_description", quoted(t));
    m_description = t;
}
void HT_Family::set_info(const wchar_t* t)
{
    log(L"HT_Family::set_info", quoted(t));
    m_info = t;
}

void HT_Model::set_model_id(int v)
{
    log(L"HT_Model::set_model_id", std::to_wstring(v));
    m_id = v;
}
void HT_Model::set_model_version(int v)
{
    log(L"HT_Model::set_model_version", std::to_wstring(v));
    m_version = v;
}
void HT_Model::set_vendor(const wchar_t* t)
{
    log(L"HT_Model::set_vendor", quoted(t));
    m_vendor = t;
}
void HT_Model::set_product(const wchar_t* t)
{
    log(L"HT_Model::set_product", quoted(t));
    m_product = t;
}
void HT_Model::set_comment(const wchar_t* t)
{
    log(L"HT_Model::set_comment", quoted(t));
    m_comment = t;
}
void HT_Model::set_url(const wchar_t* t)
{
    log(L"HT_Model::set_url", quoted(t));
    m_url = t;
}
void HT_Model::set_driver_name(const wchar_t* t)
{
    log(L"HT_Model::set_driver_name", quoted(t));
    m_driver_name = t;
}
void HT_Model::set_port_name(const wchar_t* t)
{
    log(L"HT_Model::set_port_name", quoted(t));
    m_port_name = t;
}
void HT_Model::set_platform(const wchar_t* t)
{
    log(L"HT_Model::set_platform", quoted(t));
    m_platform = t;
}
void HT_Model::set_locale(const wchar_t* t)
{
    log(L"HT_Model::set_locale", quoted(t));
    m_locale = t;
}
void HT_Model::set_ui_flag(int v)
{
    log(L"HT_Model::set_ui_flag", std::to_wstring(v));
    m_ui_flag = v;
}
void HT_Model::set_bidi_flag(int v)
{
    log(L"HT_Model::set_bidi_flag", std::to_wstring(v));
    m_bidi_flag = v;
}
// Appends without looking for duplicates. Adding (3,7) twice stores two pairs and logs two
// entries.
void HT_Model::add_feature(int group, int feature)
{
    log(L"HT_Model::add_feature", std::to_wstring(group) + L"," + std::to_wstring(feature));
    m_features.emplace_back(group, feature);
}
void HT_Model::set_description(const wchar_t* t)
{
    log(L"HT_Model::set_description", quoted(t));
    m_description = t;
}
void HT_Model::set_info(const wchar_t* t)
{
    log(L"HT_Model::set_info", quoted(t));
    m_info = t;
}

// Answers null instead of a copy while "HT_Meta_Capabilities::clone" is registered as a failing
// creator, so callers must handle a null result.
HT_Meta_Capabilities* HT_Meta_Capabilities::clone() const
{
    return plotcfg::creator_fails("HT_Meta_Capabilities::clone") ? nullptr : new HT_Meta_Capabilities(*this);
}

// Deep copy: the family and model are cloned, not shared, and a null family or model stays null.
HT_Meta_Capabilities::HT_Meta_Capabilities(const HT_Meta_Capabilities& o)
    : HT_Plotter_Object(o),
      m_flags(o.m_flags),
      m_version(o.m_version),
      m_path(o.m_path),
      m_tag_line(o.m_tag_line),
      m_family(o.m_family ? o.m_family->clone() : nullptr),
      m_model(o.m_model ? o.m_model->clone() : nullptr)
{
}

void HT_Meta_Capabilities::set_driver_version(const wchar_t* v)
{
    log(L"HT_Meta_Capabilities::set_driver_version", quoted(v));
    m_version = v;
}
void HT_Meta_Capabilities::set_driver_flags(int f)
{
    log(L"HT_Meta_Capabilities::set_driver_flags", std::to_wstring(f));
    m_flags = f;
}
void HT_Meta_Capabilities::set_driver_path(const wchar_t* p)
{
    log(L"HT_Meta_Capabilities::set_driver_path", quoted(p));
    m_path = p;
}
void HT_Meta_Capabilities::set_tag_line(const wchar_t* t)
{
    log(L"HT_Meta_Capabilities::set_tag_line", quoted(t));
    m_tag_line = t;
}

// Keeps a clone of the argument, not the pointer. The caller keeps its own object, and later
// changes to it are not seen here. The log shows the family's description, or null.
void HT_Meta_Capabilities::set_family(const HT_Family* family)
{
    log(L"HT_Meta_Capabilities::set_family", family ? quoted(family->get_description()) : L"null");
    m_family = family ? family->clone() : nullptr;
}

void HT_Meta_Capabilities::set_model(const HT_Model* model)
{
    log(L"HT_Meta_Capabilities::set_model", model ? quoted(model->get_description()) : L"null");
    // Same clone-or-null rule as set_family, keyed on the model's description in the log.
    m_model = model ? model->clone() : nullptr;
}

// Answers through the out-parameters. An out-of-range index returns false and leaves x and y as
// they were.
bool HT_ResColorMem::get_resolution(int index, float& x, float& y) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_res.size())
        return false;
    x = m_res[static_cast<std::size_t>(index)].x;
    y = m_res[static_cast<std::size_t>(index)].y;
    return true;
}

// The entries are cloned one by one through deep_copy, so the copy owns entries separate from the
// source's.
HT_ResColorMem_Capabilities::HT_ResColorMem_Capabilities(const HT_ResColorMem_Capabilities& o)
    : HT_Plotter_Object(o), m_entries(deep_copy(o.m_entries))
{
}

// A null entry is ignored. Otherwise a clone is appended, so the caller still owns its argument.
void HT_ResColorMem_Capabilities::add_entry(const HT_ResColorMem* entry)
{
    if (entry)
        m_entries.emplace_back(entry->clone());
}

HT_Smart_Pointer<HT_ResColorMem> HT_ResColorMem_Capabilities::get_entry(int index) const
{
    return at_or_null(m_entries, index);
}

// The area is stored as x0, x1, y0, y1 (both x bounds first, not corner by corner), and
// get_printable_area reads it back in the same order.
void HT_Media_Description::set_printable_area(float x0, float x1, float y0, float y1)
{
    m_area[0] = x0;
    m_area[1] = x1;
    m_area[2] = y0;
    m_area[3] = y1;
}

void HT_Media_Description::get_printable_area(float& x0, float& x1, float& y0, float& y1) const
{
    x0 = m_area[0];
    x1 = m_area[1];
    y0 = m_area[2];
    y1 = m_area[3];
}

// Source and size-name lists are copied as values, while descriptions are cloned. m_default is an
// index into m_descriptions, and it stays meaningful because deep_copy keeps the order.
HT_Media_Capabilities::HT_Media_Capabilities(const HT_Media_Capabilities& o)
    : HT_Plotter_Object(o),
      m_sources(o.m_sources),
      m_sizes(o.m_sizes),
      m_descriptions(deep_copy(o.m_descriptions)),
      m_default(o.m_default)
{
}

// Like get_resolution: false on an out-of-range index, and name is left unchanged.
bool HT_Media_Capabilities::get_size_name(int index, HT_String& name) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_sizes.size())
        return false;
    name = m_sizes[static_cast<std::size_t>(index)];
    return true;
}

void HT_Media_Capabilities::add_description(const HT_Media_Description* d)
{
    if (d)
        m_descriptions.emplace_back(d->clone());
}

HT_Smart_Pointer<HT_Media_Description> HT_Media_Capabilities::get_description(int index) const
{
    return at_or_null(m_descriptions, index);
}

// The default is looked up by its stored index. A negative index, or one past the descriptions,
// yields null rather than an error.
HT_Smart_Pointer<HT_Media_Description> HT_Media_Capabilities::get_default_description() const
{
    return at_or_null(m_descriptions, m_default);
}

// Both setters mark the configuration as set. Nothing shown clears m_set again.
void HT_Media_Configuration::set_selected_size(int index, const wchar_t* name)
{
    m_size_index = index;
    m_size_name = name;
    m_set = true;
}

void HT_Media_Configuration::set_printable_area(float x0, float x1, float y0, float y1)
{
    m_area[0] = x0;
    m_area[1] = x1;
    m_area[2] = y0;
    m_area[3] = y1;
    m_set = true;
}

void HT_Media_Configuration::get_printable_area(float& x0, float& x1, float& y0, float& y1) const
{
    x0 = m_area[0];
    x1 = m_area[1];
    y0 = m_area[2];
    y1 = m_area[3];
}

// Returns the previous value for a key already present, and -1 for a new key. Example: set(5,2)
// returns -1, then set(5,9) returns 2. A stored -1 looks the same as "was absent". Keys keep their
// first-insertion order, and lookup is linear.
int HT_Plotter_IO_Capabilities::set_io_setting(int key, int value)
{
    log(L"HT_Plotter_IO_Capabilities::set_io_setting", std::to_wstring(key) + L"," + std::to_wstring(value));
    for (auto& kv : m_settings) {
        if (kv.first == key) {
            int old = kv.second;
            kv.second = value;
            return old;
        }
    }
    m_settings.emplace_back(key, value);
    return -1;
}

// A missing key yields -1, the same as a stored -1.
int HT_Plotter_IO_Capabilities::get_io_setting(int key) const
{
    for (const auto& kv : m_settings)
        if (kv.first == key)
            return kv.second;
    return -1;
}

// The name is copied, while the data is cloned or stays null.
HT_Custom_Config_Item::HT_Custom_Config_Item(const HT_Custom_Config_Item& o)
    : HT_Plotter_Object(o), m_name(o.m_name), m_data(o.m_data ? o.m_data->clone() : nullptr)
{
}

// Keeps a clone of the data, or null for a null argument.
void HT_Custom_Config_Item::set_data(const HT_Custom_Data* data) { m_data = data ? data->clone() : nullptr; }

HT_Custom_Configurations::HT_Custom_Configurations(const HT_Custom_Configurations& o)
    : HT_Plotter_Object(o), m_items(deep_copy(o.m_items))
{
}

// An item whose name is already present is replaced in place, keeping its position, so get_item
// indices do not shift. Otherwise a clone is appended. Names therefore stay unique among items
// added through here.
void HT_Custom_Configurations::add_item(const HT_Custom_Config_Item* item)
{
    if (!item)
        return;
    for (auto& p : m_items) {
        if (p->get_name() == item->get_name()) {
            p = item->clone();
            return;
        }
    }
    m_items.emplace_back(item->clone());
}

// A null name returns null without comparing. Otherwise the first item whose name text equals name
// is shared, not cloned.
HT_Smart_Pointer<HT_Custom_Config_Item> HT_Custom_Configurations::find_item(const wchar_t* name) const
{
    if (!name)
        return nullptr;
    for (const auto& p : m_items)
        if (p->get_name().str() == name)
            return p;
    return nullptr;
}

HT_Smart_Pointer<HT_Custom_Config_Item> HT_Custom_Configurations::get_item(int index) const
{
    return at_or_null(m_items, index);
}

HT_Custom_Capabilities::HT_Custom_Capabilities(const HT_Custom_Capabilities& o)
    : HT_Plotter_Object(o), m_caps(deep_copy(o.m_caps))
{
}

// Same replace-in-place-or-append rule as add_item, keyed by capability name.
void HT_Custom_Capabilities::add_capability(const HT_Custom_Capability* c)
{
    if (!c)
        return;
    for (auto& p : m_caps) {
        if (p->get_name() == c->get_name()) {
            p = c->clone();
            return;
        }
    }
    m_caps.emplace_back(c->clone());
}

HT_Smart_Pointer<HT_Custom_Capability> HT_Custom_Capabilities::find_capability(const wchar_t* name) const
{
    if (!name)
        return nullptr;
    for (const auto& p : m_caps)
        if (p->get_name().str() == name)
            return p;
    return nullptr;
}

HT_Smart_Pointer<HT_Custom_Capability> HT_Custom_Capabilities::get_capability(int index) const
{
    return at_or_null(m_caps, index);
}

// Logged like the model setters, so a test sees when the plot file path was given.
void HT_AutoCAD_Shoebox::set_path(const wchar_t* path)
{
    log(L"HT_AutoCAD_Shoebox::set_path", quoted(path));
    m_path = path;
}

// Copying clones the AutoCAD shoebox, so the copy's path can change without affecting the source.
HT_Shoebox::HT_Shoebox(const HT_Shoebox& o) : HT_Plotter_Object(o), m_acad(o.m_acad ? o.m_acad->clone() : nullptr) {}

// Stores a clone or null. The log shows the box's path, or null.
void HT_Shoebox::set_autocad_shoebox(const HT_AutoCAD_Shoebox* box)
{
    log(L"HT_Shoebox::set_autocad_shoebox", box ? quoted(box->get_path()) : L"null");
    m_acad = box ? box->clone() : nullptr;
}
