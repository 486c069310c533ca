// The host's configuration lines: reading them into the definition, writing
// them from it, checking settings against what the driver's capabilities
// allow and the messages that say so. The file itself is config_file's.
#include "config_store.h"
#include "driver_host.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

const wchar_t kEstablishConfiguration[] = L"RASTER_Driver::establish_configuration";

std::string trim(const std::string& s)
{
    std::size_t b = s.find_first_not_of(" \t\r");
    std::size_t e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// A line break or other control character in a value would end its line
// in the file and let the rest pose as another key.
bool has_control(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

bool parse_long(const std::string& text, long long& value)
{
    std::string t = trim(text);
    if (t.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(t.c_str(), &end, 0);
    return errno == 0 && end && *end == '\0' && value >= -2147483648LL && value <= 0xFFFFFFFFLL;
}

bool parse_bool(const std::string& text, bool& value)
{
    std::string t = trim(text);
    if (t == "1" || t == "true") {
        value = true;
        return true;
    }
    if (t == "0" || t == "false") {
        value = false;
        return true;
    }
    return false;
}

std::string hex(long long v)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llX", v);
    return text;
}

std::string dpi_text(float x, float y)
{
    std::ostringstream out;
    out << x << "x" << y;
    return out.str();
}

// "a, b or c"
std::string one_of(const std::vector<std::string>& values)
{
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i)
        text += (i == 0 ? "" : i + 1 == values.size() ? " or " : ", ") + values[i];
    return values.empty() ? "nothing" : text;
}

struct Parts {
    HT_Smart_Pointer<HT_Plotter_Configuration> config;
    HT_Smart_Pointer<HT_Plotter_Capabilities> caps;
};

HT_Smart_Pointer<HT_ResColorMem_Capabilities> rcm_caps_of(const Parts& parts)
{
    return parts.caps ? parts.caps->get_res_color_mem_capabilities() : nullptr;
}

HT_Smart_Pointer<HT_Media_Capabilities> media_caps_of(const Parts& parts)
{
    return parts.caps ? parts.caps->get_media_capabilities() : nullptr;
}

HT_Smart_Pointer<HT_Plotter_IO_Capabilities> io_caps_of(const Parts& parts)
{
    return parts.caps ? parts.caps->get_io_capabilities() : nullptr;
}

std::vector<std::string> entry_choices(const HT_ResColorMem_Capabilities* rcm_caps)
{
    std::vector<std::string> list;
    for (int i = 0; rcm_caps && i < rcm_caps->get_entry_count(); ++i)
        list.push_back(std::to_string(i) + " (" + utf8(rcm_caps->get_entry(i)->get_name().str()) + ")");
    return list;
}

// "0 or 1, or the dots per inch 300, 600, 300x300 or 600x600"
std::string resolution_choices(const HT_ResColorMem* entry)
{
    std::vector<std::string> indices, square, pairs;
    float x, y;
    for (int i = 0; entry && entry->get_resolution(i, x, y); ++i) {
        std::ostringstream dots;
        dots << x;
        indices.push_back(std::to_string(i));
        if (x == y)
            square.push_back(dots.str());
        pairs.push_back(dpi_text(x, y));
    }
    square.insert(square.end(), pairs.begin(), pairs.end());
    return indices.empty() ? "nothing" : one_of(indices) + ", or the dots per inch " + one_of(square);
}

std::vector<std::string> source_choices(const HT_Media_Capabilities* media)
{
    std::vector<std::string> list;
    for (int i = 0; media && i < media->get_source_count(); ++i)
        list.push_back(utf8(media->get_source(i).str()));
    return list;
}

std::vector<std::string> port_choices(const HT_Plotter_IO_Capabilities* io)
{
    std::vector<std::string> list;
    for (int i = 0; io && i < io->get_port_count(); ++i)
        list.push_back(utf8(io->get_port(i).str()));
    return list;
}

bool listed(const std::vector<std::string>& list, const std::string& value)
{
    for (const std::string& v : list)
        if (v == value)
            return true;
    return false;
}

// The index of the entry's resolution that the text names: an index of the
// list, "X" for X by X dots per inch, or "XxY".
int resolution_index(const HT_ResColorMem& entry, const std::string& text)
{
    std::string t = trim(text);
    long long n = 0;
    float x, y;
    if (t.find('x') == std::string::npos && parse_long(t, n)) {
        if (n >= 0 && n < 0x7FFFFFFF && entry.get_resolution(static_cast<int>(n), x, y))
            return static_cast<int>(n);
        for (int i = 0; entry.get_resolution(i, x, y); ++i)
            if (x == float(n) && y == float(n))
                return i;
        return -1;
    }
    std::size_t sep = t.find('x');
    long long wx = 0, wy = 0;
    if (sep == std::string::npos || !parse_long(t.substr(0, sep), wx) || !parse_long(t.substr(sep + 1), wy))
        return -1;
    for (int i = 0; entry.get_resolution(i, x, y); ++i)
        if (x == float(wx) && y == float(wy))
            return i;
    return -1;
}

// What a long item takes: its capability's range, 24-bit colours for the
// colour items, else any 32-bit value.
bool long_range(const Parts& parts, const std::wstring& name, long long& low, long long& high)
{
    HT_Smart_Pointer<HT_Custom_Capabilities> caps = parts.caps ? parts.caps->get_custom_capabilities() : nullptr;
    if (HT_Smart_Pointer<HT_Custom_Capability> cap = caps ? caps->find_capability(name.c_str()) : nullptr) {
        low = cap->get_low();
        high = cap->get_high();
        return true;
    }
    if (is_color_item(name)) {
        low = 0;
        high = 0xFFFFFF;
        return true;
    }
    return false;
}

std::string range_text(const std::wstring& name, long long low, long long high)
{
    if (is_color_item(name))
        return "a colour 0x00BBGGRR from " + hex(low) + " to " + hex(high);
    if (high == low + 1)
        return std::to_string(low) + " or " + std::to_string(high);
    return std::to_string(low) + " to " + std::to_string(high);
}

// Each kind of key has its own apply: one line of the file (strict false)
// or one "set" (strict: the value is checked against the capabilities).
using Apply = bool (*)(const Parts& parts, const std::string& key, const std::string& value, bool strict,
                       std::string& error);

// "item.NAME = bool 1" or "item.NAME = long 5".
bool apply_item(const Parts& parts, const std::string& key, const std::string& value, bool strict, std::string& error)
{
    std::istringstream in(value);
    std::string kind, rest;
    in >> kind;
    std::getline(in, rest);
    const std::string bare = key.substr(5);
    const std::wstring name = widen(bare);
    HT_Smart_Pointer<HT_Custom_Configurations> custom = parts.config->get_custom_configuration();
    HT_Smart_Pointer<HT_Custom_Config_Item> item = custom ? custom->find_item(name.c_str()) : nullptr;
    if (!item) {
        if (!strict)
            return true;
        error = "the driver has no settings item " + bare;
        return false;
    }
    bool b = false;
    if (kind == "bool" && parse_bool(rest, b)) {
        HT_Std_Boolean_Custom_Data data(b);
        item->set_data(&data);
        return true;
    }
    long long n = 0, low = 0, high = 0;
    if (kind == "long" && parse_long(rest, n)) {
        if (strict && long_range(parts, name, low, high) && (n < low || n > high)) {
            error = bare + " takes " + range_text(name, low, high) + ", not " + trim(rest);
            return false;
        }
        HT_Std_Long_Custom_Data data(static_cast<LONG>(n));
        item->set_data(&data);
        return true;
    }
    if (!strict)
        error = "bad value for " + key;
    else if (kind == "bool")
        error = bare + " takes true or false (1 or 0), not " + trim(rest);
    else if (long_range(parts, name, low, high))
        error = bare + " takes " + range_text(name, low, high) + ", not " + trim(rest);
    else
        error = bare + " takes a whole number, not " + trim(rest);
    return false;
}

HT_Smart_Pointer<HT_ResColorMem_Configuration> rcm_of(const Parts& parts, std::string& error)
{
    HT_Smart_Pointer<HT_ResColorMem_Configuration> rcm = parts.config->get_res_color_mem_configuration();
    if (!rcm)
        error = "the configuration has no resolution, colour and memory part";
    return rcm;
}

bool apply_entry(const Parts& parts, const std::string& key, const std::string& value, bool, std::string& error)
{
    HT_Smart_Pointer<HT_ResColorMem_Configuration> rcm = rcm_of(parts, error);
    if (!rcm)
        return false;
    HT_Smart_Pointer<HT_ResColorMem_Capabilities> rcm_caps = rcm_caps_of(parts);
    long long n = 0;
    HT_Smart_Pointer<HT_ResColorMem> entry =
        parse_long(value, n) && rcm_caps && n >= 0 && n < rcm_caps->get_entry_count()
            ? rcm_caps->get_entry(static_cast<int>(n))
            : nullptr;
    if (!entry) {
        error = key + " takes " + one_of(entry_choices(rcm_caps.get())) + ", not " + value;
        return false;
    }
    rcm->set_selected_entry(static_cast<int>(n));
    rcm->set_colors(entry->get_colors());
    return true;
}

// The file keeps the place in the entry's list as it is; "set" checks it
// against the entry selected and also takes dots per inch.
bool apply_resolution(const Parts& parts, const std::string& key, const std::string& value, bool strict,
                      std::string& error)
{
    HT_Smart_Pointer<HT_ResColorMem_Configuration> rcm = rcm_of(parts, error);
    if (!rcm)
        return false;
    long long n = 0;
    if (!strict) {
        if (!parse_long(value, n)) {
            error = "bad value for " + key;
            return false;
        }
        rcm->set_selected_resolution(static_cast<int>(n));
        return true;
    }
    HT_Smart_Pointer<HT_ResColorMem_Capabilities> rcm_caps = rcm_caps_of(parts);
    HT_Smart_Pointer<HT_ResColorMem> entry =
        rcm_caps ? rcm_caps->get_entry(rcm->get_selected_entry()) : HT_Smart_Pointer<HT_ResColorMem>();
    int index = entry ? resolution_index(*entry, value) : -1;
    if (index < 0) {
        error = key + " takes " + resolution_choices(entry.get()) + "; not " + value;
        return false;
    }
    rcm->set_selected_resolution(index);
    return true;
}

HT_Smart_Pointer<HT_Media_Configuration> media_of(const Parts& parts, std::string& error)
{
    HT_Smart_Pointer<HT_Media_Configuration> media = parts.config->get_media_configuration();
    if (!media)
        error = "no media configuration";
    return media;
}

bool apply_source(const Parts& parts, const std::string& key, const std::string& value, bool strict, std::string& error)
{
    HT_Smart_Pointer<HT_Media_Configuration> media = media_of(parts, error);
    if (!media)
        return false;
    std::vector<std::string> sources = source_choices(media_caps_of(parts).get());
    if (strict && !listed(sources, value)) {
        error = key + " takes " + one_of(sources) + ", not " + value;
        return false;
    }
    media->set_source_name(widen(value).c_str());
    return true;
}

// Only the driver's sizes, in the file too: the size brings its printable
// area from the media description of the same name.
bool apply_size(const Parts& parts, const std::string&, const std::string& value, bool, std::string& error)
{
    HT_Smart_Pointer<HT_Media_Configuration> media = media_of(parts, error);
    if (!media)
        return false;
    HT_Smart_Pointer<HT_Media_Capabilities> caps = media_caps_of(parts);
    std::wstring name = widen(value);
    for (int i = 0; caps && i < caps->get_size_count(); ++i) {
        HT_String size;
        if (caps->get_size_name(i, size) && size.str() == name) {
            media->set_selected_size(i, name.c_str());
            for (int d = 0; d < caps->get_description_count(); ++d) {
                HT_Smart_Pointer<HT_Media_Description> desc = caps->get_description(d);
                if (desc->get_name().str() == name) {
                    float x0, x1, y0, y1;
                    desc->get_printable_area(x0, x1, y0, y1);
                    media->set_printable_area(x0, x1, y0, y1);
                }
            }
            return true;
        }
    }
    error = "unknown media size " + value + " (plothost info lists the driver's sizes)";
    return false;
}

bool apply_port(const Parts& parts, const std::string& key, const std::string& value, bool strict, std::string& error)
{
    std::vector<std::string> ports = port_choices(io_caps_of(parts).get());
    if (strict && !listed(ports, value)) {
        error = key + " takes " + one_of(ports) + ", not " + value;
        return false;
    }
    if (HT_Smart_Pointer<HT_Plotter_IO_Configuration> io = parts.config->get_io_configuration())
        io->set_port_name(widen(value).c_str());
    return true;
}

struct KeyKind {
    const char* key;
    Apply apply;
};

// The configuration's own entries; "item." keys are the settings items.
const KeyKind kEntries[] = {
    {"res_color_mem.entry", apply_entry},
    {"res_color_mem.resolution", apply_resolution},
    {"media.source", apply_source},
    {"media.size", apply_size},
    {"io.port", apply_port},
};

bool apply(const Parts& parts, const std::string& key, const std::string& value, bool strict, std::string& error)
{
    if (has_control(value)) {
        error = key + " cannot hold a line break or other control character";
        return false;
    }
    if (key.rfind("item.", 0) == 0)
        return apply_item(parts, key, value, strict, error);
    for (const KeyKind& kind : kEntries)
        if (key == kind.key)
            return kind.apply(parts, key, value, strict, error);
    error = "unknown setting " + key;
    return false;
}

// The file's text for the settings; false when a setting could not be read
// back as the same one: the reader ends a value at the line's end and
// trims its outer blanks, and takes a key up to its "=".
bool file_text(const std::vector<ConfigurationSetting>& settings, std::string& text, std::string& error)
{
    text = "# plothost plotter configuration\n";
    for (const ConfigurationSetting& s : settings) {
        if (s.key.rfind("item.", 0) == 0) {
            const std::string name = s.key.substr(5);
            if (has_control(name) || name.find('=') != std::string::npos || trim(name) != name) {
                error = "cannot keep the settings item \"" + name + "\": its name cannot be written";
                return false;
            }
        }
        if (has_control(s.value) || trim(s.value) != s.value) {
            error = "cannot keep " + s.key + " \"" + s.value + "\": it has control characters or outer blanks";
            return false;
        }
        text += s.key + " = " + s.value + "\n";
    }
    return true;
}

}  // namespace

bool load_configuration(const std::string& path, const HT_Plotter_Definition& definition, std::string& error)
{
    std::string text;
    switch (read_configuration_file(path, text, error)) {
    case ConfigurationRead::missing:
        return true;
    case ConfigurationRead::failed:
        return false;
    case ConfigurationRead::read:
        break;
    }
    Parts parts{definition.get_plotter_configuration(), definition.get_plotter_capabilities()};
    if (!parts.config) {
        error = "the definition has no configuration";
        return false;
    }
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            error = path + ":" + std::to_string(number) + ": expected key = value";
            return false;
        }
        if (!apply(parts, trim(line.substr(0, eq)), trim(line.substr(eq + 1)), false, error)) {
            error = path + ":" + std::to_string(number) + ": " + error;
            return false;
        }
    }
    return true;
}

std::vector<ConfigurationSetting> configuration_settings(const HT_Plotter_Definition& definition)
{
    std::vector<ConfigurationSetting> settings;
    HT_Smart_Pointer<HT_Plotter_Configuration> config = definition.get_plotter_configuration();
    if (!config)
        return settings;
    if (HT_Smart_Pointer<HT_ResColorMem_Configuration> rcm = config->get_res_color_mem_configuration()) {
        settings.push_back({"res_color_mem.entry", std::to_string(rcm->get_selected_entry())});
        settings.push_back({"res_color_mem.resolution", std::to_string(rcm->get_selected_resolution())});
    }
    if (HT_Smart_Pointer<HT_Media_Configuration> media = config->get_media_configuration()) {
        settings.push_back({"media.source", utf8(media->get_source_name().str())});
        settings.push_back({"media.size", utf8(media->get_size_name().str())});
    }
    if (HT_Smart_Pointer<HT_Plotter_IO_Configuration> io = config->get_io_configuration())
        settings.push_back({"io.port", utf8(io->get_port_name().str())});
    if (HT_Smart_Pointer<HT_Custom_Configurations> custom = config->get_custom_configuration()) {
        for (int i = 0; i < custom->get_item_count(); ++i) {
            HT_Smart_Pointer<HT_Custom_Config_Item> item = custom->get_item(i);
            HT_Smart_Pointer<HT_Custom_Data> data = item->get_data();
            const std::string key = "item." + utf8(item->get_name().str());
            if (auto b = HT_dynamic_pointer_cast<HT_Std_Boolean_Custom_Data>(data))
                settings.push_back({key, std::string("bool ") + (b->get_value() ? "1" : "0")});
            else if (auto l = HT_dynamic_pointer_cast<HT_Std_Long_Custom_Data>(data))
                settings.push_back({key, "long " + std::to_string(l->get_value())});
        }
    }
    return settings;
}

bool save_configuration(const std::string& path, const HT_Plotter_Definition& definition, std::string& error)
{
    if (!definition.get_plotter_configuration()) {
        error = "the definition has no configuration";
        return false;
    }
    std::string text;
    return file_text(configuration_settings(definition), text, error) && replace_configuration_file(path, text, error);
}

bool save_changes(const std::string& path, const HT_Plotter_Definition& definition,
                  const std::vector<ConfigurationSetting>& before, std::string& error)
{
    Parts parts{definition.get_plotter_configuration(), definition.get_plotter_capabilities()};
    if (!parts.config) {
        error = "the definition has no configuration";
        return false;
    }
    std::vector<ConfigurationSetting> changed;
    for (const ConfigurationSetting& now : configuration_settings(definition)) {
        bool same = false;
        for (const ConfigurationSetting& was : before)
            same = same || (was.key == now.key && was.value == now.value);
        if (!same)
            changed.push_back(now);
    }
    if (!load_configuration(path, definition, error))
        return false;
    for (const ConfigurationSetting& s : changed)
        if (!apply(parts, s.key, s.value, false, error))
            return false;
    return save_configuration(path, definition, error);
}

bool set_item_value(const HT_Plotter_Definition& definition, const std::wstring& name, const std::string& text,
                    std::string& error)
{
    Parts parts{definition.get_plotter_configuration(), definition.get_plotter_capabilities()};
    HT_Smart_Pointer<HT_Custom_Configurations> custom =
        parts.config ? parts.config->get_custom_configuration() : nullptr;
    HT_Smart_Pointer<HT_Custom_Config_Item> item = custom ? custom->find_item(name.c_str()) : nullptr;
    if (!item) {
        error = "the driver has no settings item " + utf8(name) + " (plothost info lists them)";
        return false;
    }
    HT_Smart_Pointer<HT_Custom_Data> data = item->get_data();
    if (HT_dynamic_pointer_cast<HT_Std_Boolean_Custom_Data>(data))
        return apply(parts, "item." + utf8(name), "bool " + text, true, error);
    return apply(parts, "item." + utf8(name), "long " + text, true, error);
}

bool set_configuration_value(const HT_Plotter_Definition& definition, const std::string& key, const std::string& value,
                             std::string& error)
{
    Parts parts{definition.get_plotter_configuration(), definition.get_plotter_capabilities()};
    if (!parts.config) {
        error = "the definition has no configuration";
        return false;
    }
    if (key.rfind("item.", 0) == 0) {
        error = "unknown setting " + key;
        return false;
    }
    return apply(parts, key, value, true, error);
}

std::vector<std::string> configuration_problems(const HT_Plotter_Definition& definition)
{
    std::vector<std::string> problems;
    Parts parts{definition.get_plotter_configuration(), definition.get_plotter_capabilities()};
    if (!parts.config || !parts.caps)
        return problems;
    auto fix = [](const std::string& key, const std::string& choices) {
        return "; set it with \"plothost set " + key + " VALUE\", VALUE being " + choices;
    };

    HT_Smart_Pointer<HT_ResColorMem_Configuration> rcm = parts.config->get_res_color_mem_configuration();
    HT_Smart_Pointer<HT_ResColorMem_Capabilities> rcm_caps = rcm_caps_of(parts);
    if (rcm && rcm_caps) {
        const int e = rcm->get_selected_entry();
        HT_Smart_Pointer<HT_ResColorMem> entry =
            e >= 0 && e < rcm_caps->get_entry_count() ? rcm_caps->get_entry(e) : HT_Smart_Pointer<HT_ResColorMem>();
        float x, y;
        if (!entry)
            problems.push_back("res_color_mem.entry = " + std::to_string(e) + " is not an output entry of the driver" +
                               fix("res_color_mem.entry", one_of(entry_choices(rcm_caps.get()))));
        else if (!entry->get_resolution(rcm->get_selected_resolution(), x, y))
            problems.push_back("res_color_mem.resolution = " + std::to_string(rcm->get_selected_resolution()) +
                               " is not a resolution of \"" + utf8(entry->get_name().str()) +
                               "\" (the setting is the place in its list, not dots per inch)" +
                               fix("res_color_mem.resolution", resolution_choices(entry.get())));
    }

    HT_Smart_Pointer<HT_Media_Configuration> media = parts.config->get_media_configuration();
    HT_Smart_Pointer<HT_Media_Capabilities> media_caps = media_caps_of(parts);
    if (media && media_caps) {
        const std::string source = utf8(media->get_source_name().str());
        const std::vector<std::string> sources = source_choices(media_caps.get());
        if (!listed(sources, source))
            problems.push_back("media.source = " + source + " is not a paper source of the driver" +
                               fix("media.source", one_of(sources)));
        HT_String size;
        float x0, x1, y0, y1;
        media->get_printable_area(x0, x1, y0, y1);
        if (!media_caps->get_size_name(media->get_selected_size(), size))
            problems.push_back("media.size = " + utf8(media->get_size_name().str()) +
                               " is not a media size of the driver; set it with \"plothost set media.size NAME\" "
                               "(plothost info shows the configured one)");
        else if (!(x1 > x0) || !(y1 > y0))
            problems.push_back("media.size = " + utf8(size.str()) +
                               " has no printable area; choose another size with \"plothost set media.size NAME\"");
    }

    HT_Smart_Pointer<HT_Plotter_IO_Configuration> io = parts.config->get_io_configuration();
    if (io) {
        const std::string port = utf8(io->get_port_name().str());
        const std::vector<std::string> ports = port_choices(io_caps_of(parts).get());
        if (!ports.empty() && !listed(ports, port))
            problems.push_back("io.port = " + port + " is not a port of the driver" + fix("io.port", one_of(ports)));
    }

    HT_Smart_Pointer<HT_Custom_Configurations> custom = parts.config->get_custom_configuration();
    for (int i = 0; custom && i < custom->get_item_count(); ++i) {
        HT_Smart_Pointer<HT_Custom_Config_Item> item = custom->get_item(i);
        auto l = HT_dynamic_pointer_cast<HT_Std_Long_Custom_Data>(item->get_data());
        long long low = 0, high = 0;
        const std::wstring name = item->get_name().str();
        if (l && long_range(parts, name, low, high) && (l->get_value() < low || l->get_value() > high))
            problems.push_back(utf8(name) + " = " + std::to_string(l->get_value()) + " is outside " +
                               range_text(name, low, high) + "; set it with \"plothost set " + utf8(name) + " VALUE\"");
    }
    return problems;
}

std::string plot_failure_text(const HT_Plotter_Definition& definition, const HT_Exception& e)
{
    const std::vector<std::string> problems = configuration_problems(definition);
    if (problems.empty() || e.location().str() != kEstablishConfiguration)
        return utf8(e.describe().str());
    std::string text = "the driver cannot plot with this configuration:";
    for (const std::string& p : problems)
        text += "\n  " + p;
    return text;
}

bool is_color_item(const std::wstring& name) { return name.rfind(L"RASTER_RGB_", 0) == 0 && name.size() > 11; }

std::wstring item_value_text(const HT_Custom_Config_Item& item)
{
    HT_Smart_Pointer<HT_Custom_Data> data = item.get_data();
    if (auto b = HT_dynamic_pointer_cast<HT_Std_Boolean_Custom_Data>(data))
        return b->get_value() ? L"true" : L"false";
    if (auto l = HT_dynamic_pointer_cast<HT_Std_Long_Custom_Data>(data))
        return std::to_wstring(l->get_value());
    return L"(no data)";
}

std::wstring item_display_text(const HT_Custom_Config_Item& item)
{
    auto l = HT_dynamic_pointer_cast<HT_Std_Long_Custom_Data>(item.get_data());
    if (l && is_color_item(item.get_name().str()))
        return widen(hex(static_cast<unsigned long>(l->get_value()) & 0xFFFFFFFFu));
    return item_value_text(item);
}
