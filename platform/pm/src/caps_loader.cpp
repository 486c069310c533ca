// PM_DRC_Caps_Loader: finds the driver's description file beside the
// driver module, reads it and fills the definition's capabilities and
// configuration.
//
// Everything is read and checked first; host objects change only after
// that. Components are filled in place when merging; a component that is
// missing or to be replaced is made new with the standard factory and
// handed to the owner's setter, which keeps its own copy.
#include "caps_description.h"
#include "hcreg.h"
#include "pm.h"

#include <win32_host.h>
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// A component to fill: the owner's own when merging, else a new one that
// install() hands to the owner.
template <class T>
struct Work {
    // The component being filled: the owner's own one when merging, else one the factory made
    // here.
    HT_Smart_Pointer<T> object;
    // True only when take() made the object with the factory; install() hands just these to the
    // owner, since one filled in place already belongs to it.
    bool fresh = false;

    // Keeps the owner's component when there is one and replace is false; otherwise calls the
    // given factory member through the pointer. False only when the factory returns null. A
    // Load_Replace load therefore starts from an empty component even when the owner had one.
    bool take(HT_Smart_Pointer<T> existing, bool replace, T* (HT_Plotter_Class_Factory::*create)() const,
              const HT_Plotter_Class_Factory& factory)
    {
        if (existing && !replace) {
            object = existing;
            return true;
        }
        fresh = true;
        object = (factory.*create)();
        return static_cast<bool>(object);
    }

    // Does nothing for a component filled in place; a fresh one reaches the owner only here, after
    // fill() has put everything in it.
    template <class Owner>
    void install(Owner& owner, void (Owner::*set)(const T*))
    {
        if (fresh)
            (owner.*set)(object.get());
    }
};

// Walks get_size_name until it returns false and gives the first index whose name matches exactly,
// or -1. fill() calls it after fill_media, so a size named in the file is always found there.
int size_index(const HT_Media_Capabilities& media, const std::wstring& name)
{
    HT_String s;
    for (int i = 0; media.get_size_name(i, s); ++i)
        if (s.str() == name)
            return i;
    return -1;
}

// First description with this exact name, or -1; by name rather than position because merged
// descriptions may sit at other places than in the file.
int description_index(const HT_Media_Capabilities& media, const std::wstring& name)
{
    for (int i = 0; i < media.get_description_count(); ++i)
        if (media.get_description(i)->get_name().str() == name)
            return i;
    return -1;
}

// First entry with this exact name, or -1.
int entry_index(const HT_ResColorMem_Capabilities& rcm, const std::wstring& name)
{
    for (int i = 0; i < rcm.get_entry_count(); ++i)
        if (rcm.get_entry(i)->get_name().str() == name)
            return i;
    return -1;
}

// Compares the floats exactly; both sides come from to_float, so "300x600" and "300.0x600.0" give
// the same pair and match.
int resolution_index(const HT_ResColorMem& entry, std::pair<float, float> wanted)
{
    float x, y;
    for (int i = 0; entry.get_resolution(i, x, y); ++i)
        if (x == wanted.first && y == wanted.second)
            return i;
    return -1;
}

// For each entry of the file, the host entry of the same name is updated, or a new one is added.
// Resolutions end up as the union: those the host entry already had stay, and those of the file
// are added after them.
void fill_rcm(HT_ResColorMem_Capabilities& rcm, const pm::Caps_Description& d)
{
    for (const pm::Res_Color_Mem_Entry& e : d.rcm.entries) {
        // One filling step for both cases, so a known entry and a new one get the same name,
        // colour system and colours.
        auto fill = [&e](HT_ResColorMem& entry) {
            entry.set_name(e.name.c_str());
            entry.set_color_system(e.color_system);
            entry.set_colors(e.colors);
            // Only resolutions the entry lacks are added, so loading the same file twice in merge
            // mode adds no duplicates.
            for (const auto& r : e.resolutions)
                if (resolution_index(entry, r) < 0)
                    entry.add_resolution(r.first, r.second);
        };
        int known = entry_index(rcm, e.name);
        if (known >= 0) {
            fill(*rcm.get_entry(known));
        } else {
            // A local entry filled first and then passed to add_entry by address.
            HT_ResColorMem entry;
            fill(entry);
            rcm.add_entry(&entry);
        }
    }
}

// Sources and sizes are added by name only when absent. For each size with a sheet, its
// description is updated in place or added.
void fill_media(HT_Media_Capabilities& media, const pm::Caps_Description& d)
{
    for (const std::wstring& s : d.media.sources) {
        bool known = false;
        for (int i = 0; i < media.get_source_count(); ++i)
            known = known || media.get_source(i).str() == s;
        if (!known)
            media.add_source(s.c_str());
    }
    for (const pm::Media_Size& s : d.media.sizes) {
        if (size_index(media, s.name) < 0)
            media.add_size(s.name.c_str());
        // A size without a sheet is only a name; it has no media description to fill.
        if (!s.described)
            continue;
        auto fill = [&s](HT_Media_Description& desc) {
            desc.set_name(s.name.c_str());
            desc.set_units(s.units);
            desc.set_size(s.width, s.height);
            desc.set_printable_area(s.area[0], s.area[1], s.area[2], s.area[3]);
        };
        int known = description_index(media, s.name);
        if (known >= 0) {
            fill(*media.get_description(known));
        } else {
            HT_Media_Description desc;
            fill(desc);
            media.add_description(&desc);
        }
    }
    // The reader accepts only a default that names a size with a sheet, so its description was
    // added or updated above and the index looked up here is found.
    if (d.media.default_size >= 0)
        media.set_default_description(
            description_index(media, d.media.sizes[static_cast<std::size_t>(d.media.default_size)].name));
}

// Each range and each value of the file is added as a new item; unlike entries and sizes, nothing
// here is matched by name.
void fill_custom(HT_Custom_Capabilities& caps, HT_Custom_Configurations& config, const pm::Caps_Description& d)
{
    for (const pm::Custom_Range& r : d.custom.ranges) {
        HT_Custom_Capability capability;
        capability.set_name(r.name.c_str());
        capability.set_range(r.low, r.high);
        caps.add_capability(&capability);
    }
    for (const pm::Custom_Value& v : d.custom_config.values) {
        HT_Custom_Config_Item item;
        item.set_name(v.name.c_str());
        if (v.is_boolean) {
            // The kind of data follows how the file wrote the value: "true" or "false" gives
            // boolean data, a number gives long data.
            HT_Std_Boolean_Custom_Data data(v.value != 0);
            item.set_data(&data);
        } else {
            HT_Std_Long_Custom_Data data(v.value);
            item.set_data(&data);
        }
        config.add_item(&item);
    }
}

// The eight components the file fills. A section the file lacks leaves
// its component alone when merging and empty when replacing.
struct Components {
    // Members are taken in this order; take() stops at the first one the factory cannot make.
    Work<HT_ResColorMem_Capabilities> rcm;
    Work<HT_Media_Capabilities> media;
    Work<HT_Plotter_IO_Capabilities> io;
    Work<HT_Custom_Capabilities> custom;
    Work<HT_ResColorMem_Configuration> rcm_cfg;
    Work<HT_Media_Configuration> media_cfg;
    Work<HT_Plotter_IO_Configuration> io_cfg;
    Work<HT_Custom_Configurations> custom_cfg;

    // Only picks or creates objects and changes no host object, so a false result here still
    // leaves the definition as it was. The objects already made are dropped together with the
    // Components.
    bool take(const HT_Plotter_Capabilities& caps, const HT_Plotter_Configuration& config, bool replace,
              const HT_Plotter_Class_Factory& f)
    {
        typedef HT_Plotter_Class_Factory F;
        return rcm.take(caps.get_res_color_mem_capabilities(), replace, &F::HD_Create_ResColorMem_Capabilities, f) &&
               media.take(caps.get_media_capabilities(), replace, &F::HD_Create_Media_Capabilities, f) &&
               io.take(caps.get_io_capabilities(), replace, &F::HD_Create_Plotter_IO_Capabilities, f) &&
               custom.take(caps.get_custom_capabilities(), replace, &F::HD_Create_Custom_Capabilities, f) &&
               rcm_cfg.take(config.get_res_color_mem_configuration(), replace, &F::HD_Create_ResColorMem_Configuration,
                            f) &&
               media_cfg.take(config.get_media_configuration(), replace, &F::HD_Create_Media_Configuration, f) &&
               io_cfg.take(config.get_io_configuration(), replace, &F::HD_Create_Plotter_IO_Configuration, f) &&
               custom_cfg.take(config.get_custom_configuration(), replace, &F::HD_Create_Custom_Configurations, f);
    }

    // Selections are looked up in the filled capabilities, where merged
    // entries may sit at other places than in the file.
    void fill(const pm::Caps_Description& d)
    {
        // The capabilities must be filled before the selection is set, because the selection is
        // looked up in them by name.
        fill_rcm(*rcm.object, d);
        if (d.rcm_config.present) {
            // The reader has checked both indexes against the file's own lists.
            const pm::Res_Color_Mem_Entry& e = d.rcm.entries[static_cast<std::size_t>(d.rcm_config.entry)];
            int index = entry_index(*rcm.object, e.name);
            // Example: the host has "Draft" and "Fine", and the file lists "Fine" and then
            // "Photo"; the file's entry 0 is "Fine", which is host index 1.
            rcm_cfg.object->set_selected_entry(index);
            // The host entry now holds every resolution of the file's entry, possibly at other
            // positions, so the lookup by value finds it.
            rcm_cfg.object->set_selected_resolution(resolution_index(
                *rcm.object->get_entry(index), e.resolutions[static_cast<std::size_t>(d.rcm_config.resolution)]));
            // The colour count comes from the file's entry, whatever a merged host entry held
            // before.
            rcm_cfg.object->set_colors(e.colors);
        }
        // Sizes are added before media_config picks one by name.
        fill_media(*media.object, d);
        if (d.media_config.present) {
            const std::wstring& name = d.media.sizes[static_cast<std::size_t>(d.media_config.size)].name;
            const float* a = d.media_config.area;
            media_cfg.object->set_source_name(d.media_config.source.c_str());
            // The index comes from the filled host sizes; the name is passed alongside it.
            media_cfg.object->set_selected_size(size_index(*media.object, name), name.c_str());
            // This area is the selected size's own, or the default size's when the selected size
            // has no sheet, as the reader chose it.
            media_cfg.object->set_printable_area(a[0], a[1], a[2], a[3]);
        }
        // Ports are added only when not yet listed, with an exact text match.
        for (const std::wstring& port : d.io.ports) {
            bool known = false;
            for (int i = 0; i < io.object->get_port_count(); ++i)
                known = known || io.object->get_port(i).str() == port;
            if (!known)
                io.object->add_port(port.c_str());
        }
        // The reader has checked that this port is among the file's ports, and those were all
        // added just above.
        if (d.io_config.present)
            io_cfg.object->set_port_name(d.io_config.port.c_str());
        // Always called; a file without Custom sections adds nothing, because both lists are empty
        // then.
        fill_custom(*custom.object, *custom_cfg.object, d);
    }

    // Runs after fill(), so each owner receives its component already complete.
    void install(HT_Plotter_Capabilities& caps, HT_Plotter_Configuration& config)
    {
        rcm.install(caps, &HT_Plotter_Capabilities::set_res_color_mem_capabilities);
        media.install(caps, &HT_Plotter_Capabilities::set_media_capabilities);
        io.install(caps, &HT_Plotter_Capabilities::set_io_capabilities);
        custom.install(caps, &HT_Plotter_Capabilities::set_custom_capabilities);
        rcm_cfg.install(config, &HT_Plotter_Configuration::set_res_color_mem_configuration);
        media_cfg.install(config, &HT_Plotter_Configuration::set_media_configuration);
        io_cfg.install(config, &HT_Plotter_Configuration::set_io_configuration);
        custom_cfg.install(config, &HT_Plotter_Configuration::set_custom_configuration);
    }
};

}

PM_DRC_Caps_Loader::PM_DRC_Caps_Loader() = default;

PM_DRC_Caps_Loader::PM_DRC_Caps_Loader(HT_Smart_Pointer<HT_Error_Handler> error_handler)
    : m_error_handler(std::move(error_handler))
{
}

PM_DRC_Caps_Loader::~PM_DRC_Caps_Loader() = default;

// The steps run in order: locate the file, load it, read and check all of it, and only then
// create, fill and attach the host components. Every false return before fill() leaves the
// definition untouched.
bool PM_DRC_Caps_Loader::Load(HT_Smart_Pointer<HT_Plotter_Definition> definition, Load_Policy policy)
{
    if (!definition)
        return false;
    HT_Smart_Pointer<HT_Meta_Capabilities> meta = definition->get_meta_capabilities();
    std::wstring path;
    // The driver path comes from the meta capabilities; description_file_path refuses an empty
    // path or one that cannot be split.
    if (!meta || !pm::description_file_path(meta->get_driver_path().str(), path))
        return false;

    // A fresh model for each Load, so nothing from an earlier file mixes into this one.
    PM_Object model(m_error_handler);
    try {
        // Loaded under the root, so the file's top-level nodes sit at "\\Capabilities" and
        // "\\Configuration", where read_caps_description looks for them.
        model.load(path.c_str(), PM_Object::driver_description, L"\\");
    } catch (HT_Exception* e) {
        // Any load failure, such as a missing file, a syntax error or a wrong type, ends in false;
        // the thrown object is freed here.
        delete e;
        return false;
    }
    pm::Caps_Description d;
    // The whole description is read and checked before anything on the host side is created.
    if (!pm::read_caps_description(model.tree(), d))
        return false;

    HT_Std_Plotter_Class_Factory factory;
    HT_Smart_Pointer<HT_Plotter_Capabilities> caps = definition->get_plotter_capabilities();
    HT_Smart_Pointer<HT_Plotter_Configuration> config = definition->get_plotter_configuration();
    // Records which top-level objects were made here; only those are handed to the definition at
    // the end.
    bool new_caps = !caps, new_config = !config;
    if (new_caps)
        caps = factory.HD_Create_Plotter_Capabilities(L"", L"", L"");
    if (new_config)
        config = factory.HD_Create_Plotter_Configuration(L"", L"", L"");
    Components parts;
    // Only Load_Replace replaces; every other policy value merges.
    if (!caps || !config || !parts.take(*caps, *config, policy == Load_Replace, factory))
        return false;
    parts.fill(d);
    parts.install(*caps, *config);
    // The new top-level objects reach the definition last, already filled and with their
    // components installed.
    if (new_caps)
        definition->set_plotter_capabilities(caps.get());
    if (new_config)
        definition->set_plotter_configuration(config.get());
    return true;
}

namespace pm {

// Builds the path from the module path's drive, folder and base name; the module's extension is
// dropped.
bool description_file_path(const std::wstring& driver_path, std::wstring& out)
{
    wchar_t drive[3], folder[256], base[256], ext[256];
    // The buffers hold 2, 255, 255 and 255 characters plus terminators; _wsplitpath_s fails when a
    // part is too long or the path is invalid, and then no path is made.
    if (driver_path.empty() || _wsplitpath_s(driver_path.c_str(), drive, 3, folder, 256, base, 256, ext, 256) != 0)
        return false;
    const wchar_t* language = GetLanguage();
    // Example: module "C:\\Drv\\plot.hdi" with language folder "L" gives "C:\\Drv\\L\\plot.DRC".
    // The folder keeps its trailing backslash from the split; a null language counts as empty.
    out = std::wstring(drive) + folder + (language ? language : L"") + L"\\" + base + L".DRC";
    return true;
}

// Follows the loader's steps on one copy of the text, and also requires the first child under
// DPIA_directory to be a node. Each failure names the file.
bool check_description_file(const std::wstring& path, std::string& message)
{
    // Read once and judged from what was read, as the loader reads it.
    const std::string name = win32::unix_path(path.c_str());
    std::string text, reason;
    // The results come from read_description_file: 0 read, 1 no such file; any other reason
    // already names the path.
    switch (read_description_file(path, text, reason)) {
    case 0:
        break;
    case 1:
        message = name + " is missing or cannot be read";
        return false;
    default:
        message = reason;
        return false;
    }
    // An empty file is reported before parsing, so it gets a message of its own.
    if (text.empty()) {
        message = name + " is empty";
        return false;
    }
    Node tree;
    Parse_Error parsed;
    if (!parse_description(text.data(), text.data() + text.size(), tree, parsed)) {
        message = name + ", line " + std::to_string(parsed.line) + ": " + parsed.message;
        return false;
    }
    // The loader itself does not make this check: the first child of DPIA_directory must be a
    // node, not a link.
    const Node* directory = find_node(tree, L"\\DPIA_directory");
    if (!directory || directory->children.empty() || directory->children[0].type != node_type_node) {
        message = name + ": no driver node first under DPIA_directory";
        return false;
    }
    Caps_Description d;
    Parse_Error error;
    // This is the same reader the loader uses. A line of 0 comes from a missing top node, so no
    // line is shown then.
    if (!read_caps_description(tree, d, &error)) {
        message =
            name + (error.line > 0 ? ", line " + std::to_string(error.line) : std::string()) + ": " + error.message;
        return false;
    }
    return true;
}

}
