// The host's configuration lines: the rule of each setting (its value as
// the file keeps it, what is wrong with a given text, how it is assigned),
// and reading the file, "set", the dialog's changes and the plot's check
// through those rules. The file itself is config_file's.
#include "config_store.h"
#include "driver_host.h"
#include "media_size_table.h"

#include <safeio.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>

namespace {

const wchar_t kEstablishConfiguration[] = L"RASTER_Driver::establish_configuration";
const char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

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

bool whole_number(const std::string& text, long long low, long long high, long long& value, bool hex = false)
{
    return safeio::parse_integer(text, low, high, value, hex) == safeio::Number::ok;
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

Parts parts_of(const HT_Plotter_Definition& definition)
{
    return Parts{definition.get_plotter_configuration(), definition.get_plotter_capabilities()};
}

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

HT_Smart_Pointer<HT_Custom_Config_Item> item_of(const Parts& parts, const std::wstring& name)
{
    HT_Smart_Pointer<HT_Custom_Configurations> custom = parts.config->get_custom_configuration();
    return custom ? custom->find_item(name.c_str()) : nullptr;
}

// The entry of the capabilities that the configuration selects; null when
// it selects none.
HT_Smart_Pointer<HT_ResColorMem> selected_entry(const Parts& parts)
{
    HT_Smart_Pointer<HT_ResColorMem_Configuration> rcm = parts.config->get_res_color_mem_configuration();
    HT_Smart_Pointer<HT_ResColorMem_Capabilities> caps = rcm_caps_of(parts);
    const int e = rcm ? rcm->get_selected_entry() : -1;
    return caps && e >= 0 && e < caps->get_entry_count() ? caps->get_entry(e) : nullptr;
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
    const int count = entry.get_resolution_count();
    long long n = 0, wx = 0, wy = 0;
    float x, y;
    const std::size_t sep = text.find('x');
    if (sep == std::string::npos) {
        if (!whole_number(text, 0, INT32_MAX, n))
            return -1;
        if (n < count)
            return static_cast<int>(n);
        wx = wy = n;
    } else if (!whole_number(text.substr(0, sep), 1, INT32_MAX, wx) ||
               !whole_number(text.substr(sep + 1), 1, INT32_MAX, wy)) {
        return -1;
    }
    for (int i = 0; entry.get_resolution(i, x, y); ++i)
        if (x == float(wx) && y == float(wy))
            return i;
    return -1;
}

// What a long item takes: its capability's range, 24-bit colours for the
// colour items, else any 32-bit value.
void long_range(const Parts& parts, const std::wstring& name, long long& low, long long& high)
{
    HT_Smart_Pointer<HT_Custom_Capabilities> caps = parts.caps ? parts.caps->get_custom_capabilities() : nullptr;
    if (HT_Smart_Pointer<HT_Custom_Capability> cap = caps ? caps->find_capability(name.c_str()) : nullptr) {
        low = cap->get_low();
        high = cap->get_high();
    } else if (is_color_item(name)) {
        low = 0;
        high = 0xFFFFFF;
    } else {
        low = INT32_MIN;
        high = INT32_MAX;
    }
}

// The colours to replace and their replacements, where the dialog keeps
// black and white the other way round.
bool is_substitution_color(const std::wstring& name)
{
    return is_color_item(name) &&
           (name.find(L"_Compare") != std::wstring::npos || name.find(L"_Swap") != std::wstring::npos);
}

std::string range_text(const std::wstring& name, long long low, long long high)
{
    if (is_substitution_color(name))
        return "a colour 0x00BBGGRR from " + hex(low) + " to " + hex(high) +
               " (as the dialog stores them here, Black is 0x00FFFFFF and White is 0x00000000)";
    if (is_color_item(name))
        return "a colour 0x00BBGGRR from " + hex(low) + " to " + hex(high);
    if (high == low + 1)
        return std::to_string(low) + " or " + std::to_string(high);
    return std::to_string(low) + " to " + std::to_string(high);
}

// ---- The rules

// A value read by a rule, for its assignment.
struct Value {
    long long number = 0;
    std::wstring name;
};

// One kind of setting. `text` is its value as the file keeps it; `read`
// says what is wrong with a text as its value in this configuration (the
// values it takes, in a sentence that names the setting), or nothing, and
// then gives the value that `assign` puts in; `shown` is the value for
// people.
struct Rule {
    const char* key;  // "item." stands for every settings item
    std::string (*text)(const Parts& parts, const std::string& key);
    std::string (*read)(const Parts& parts, const std::string& key, const std::string& text, Value& value);
    void (*assign)(const Parts& parts, const std::string& key, const Value& value);
    std::string (*shown)(const Parts& parts, const std::string& key);
};

std::string entry_text(const Parts& parts, const std::string&)
{
    return std::to_string(parts.config->get_res_color_mem_configuration()->get_selected_entry());
}

std::string entry_read(const Parts& parts, const std::string& key, const std::string& text, Value& value)
{
    HT_Smart_Pointer<HT_ResColorMem_Capabilities> caps = rcm_caps_of(parts);
    const int count = caps ? caps->get_entry_count() : 0;
    if (count > 0 && whole_number(text, 0, count - 1, value.number))
        return std::string();
    return key + " takes " + one_of(entry_choices(caps.get())) + ", not " + text;
}

// The entry brings its colour value with it.
void entry_assign(const Parts& parts, const std::string&, const Value& value)
{
    HT_Smart_Pointer<HT_ResColorMem_Configuration> rcm = parts.config->get_res_color_mem_configuration();
    rcm->set_selected_entry(static_cast<int>(value.number));
    if (HT_Smart_Pointer<HT_ResColorMem> entry = selected_entry(parts))
        rcm->set_colors(entry->get_colors());
}

std::string entry_shown(const Parts& parts, const std::string& key)
{
    HT_Smart_Pointer<HT_ResColorMem> entry = selected_entry(parts);
    return entry_text(parts, key) + (entry ? " (" + utf8(entry->get_name().str()) + ")" : std::string());
}

std::string resolution_text(const Parts& parts, const std::string&)
{
    return std::to_string(parts.config->get_res_color_mem_configuration()->get_selected_resolution());
}

// The place in the selected entry's list; dots per inch name that place.
std::string resolution_read(const Parts& parts, const std::string& key, const std::string& text, Value& value)
{
    HT_Smart_Pointer<HT_ResColorMem> entry = selected_entry(parts);
    value.number = entry ? resolution_index(*entry, text) : -1;
    if (value.number >= 0)
        return std::string();
    return key + " takes " + resolution_choices(entry.get()) + "; not " + text;
}

void resolution_assign(const Parts& parts, const std::string&, const Value& value)
{
    parts.config->get_res_color_mem_configuration()->set_selected_resolution(static_cast<int>(value.number));
}

std::string resolution_shown(const Parts& parts, const std::string& key)
{
    HT_Smart_Pointer<HT_ResColorMem> entry = selected_entry(parts);
    float x, y;
    const bool known = entry && entry->get_resolution(
                                    parts.config->get_res_color_mem_configuration()->get_selected_resolution(), x, y);
    return resolution_text(parts, key) + (known ? " (" + dpi_text(x, y) + " dpi)" : std::string());
}

// A name from the driver's list. A driver that lists none leaves the name
// to the user.
std::string name_read(const std::string& key, const std::vector<std::string>& names, const std::string& text,
                      Value& value)
{
    if (!names.empty() && !listed(names, text))
        return key + " takes " + one_of(names) + ", not " + text;
    value.name = widen(text);
    return std::string();
}

std::string source_text(const Parts& parts, const std::string&)
{
    return utf8(parts.config->get_media_configuration()->get_source_name().str());
}

std::string source_read(const Parts& parts, const std::string& key, const std::string& text, Value& value)
{
    return name_read(key, source_choices(media_caps_of(parts).get()), text, value);
}

void source_assign(const Parts& parts, const std::string&, const Value& value)
{
    parts.config->get_media_configuration()->set_source_name(value.name.c_str());
}

std::string size_text(const Parts& parts, const std::string&)
{
    return utf8(parts.config->get_media_configuration()->get_size_name().str());
}

int size_index(const HT_Media_Capabilities* caps, const std::wstring& name)
{
    HT_String size;
    for (int i = 0; caps && i < caps->get_size_count(); ++i)
        if (caps->get_size_name(i, size) && size.str() == name)
            return i;
    return -1;
}

// The driver's own size tables, by the sources it knows; any other source
// name is roll paper to it.
struct SourceKind {
    const wchar_t* name;
    int type;
    const char* words;
};

const SourceKind kSourceKinds[] = {
    {L"P0", 0, "roll paper"},
    {L"P1", 1, "save roll paper"},
    {L"P2", 2, "borderless roll paper"},
    {L"P3", 3, "manual feed"},
};

// "for source P0 (roll paper) and Device_ID 1 the driver's sizes are
// A4_..., ... or UserDefined": the sizes of the driver's table for the
// configured device and source that its description also offers.
std::string driver_sizes(const Parts& parts)
{
    const std::wstring source = parts.config->get_media_configuration()->get_source_name().str();
    const SourceKind* kind = &kSourceKinds[0];
    for (const SourceKind& k : kSourceKinds)
        if (source == k.name)
            kind = &k;
    LONG device_id = 0;
    if (HT_Smart_Pointer<HT_Custom_Config_Item> item = item_of(parts, L"Device_ID"))
        if (auto data = HT_dynamic_pointer_cast<HT_Std_Long_Custom_Data>(item->get_data()))
            device_id = data->get_value();
    const Media_Size_Table table = media_size_table(media_table_group(device_id), kind->type);
    HT_Smart_Pointer<HT_Media_Capabilities> caps = media_caps_of(parts);
    std::vector<std::string> sizes;
    for (int i = 0; i < table.count; ++i)
        if (size_index(caps.get(), table.rows[i].name) >= 0)
            sizes.push_back(utf8(table.rows[i].name));
    HT_String size;
    if (sizes.empty())
        for (int i = 0; caps && i < caps->get_size_count(); ++i)
            if (caps->get_size_name(i, size))
                sizes.push_back(utf8(size.str()));
    return "for source " + utf8(source) + " (" + kind->words + ") and Device_ID " + std::to_string(device_id) +
           " the driver's sizes are " + one_of(sizes);
}

std::string size_read(const Parts& parts, const std::string& key, const std::string& text, Value& value)
{
    value.name = widen(text);
    value.number = size_index(media_caps_of(parts).get(), value.name);
    if (value.number >= 0)
        return std::string();
    return key + " " + text + " is not a media size of the driver; " + driver_sizes(parts);
}

// The size brings its printable area from its media description, or from
// the default description for a size without one.
void size_assign(const Parts& parts, const std::string&, const Value& value)
{
    HT_Smart_Pointer<HT_Media_Configuration> media = parts.config->get_media_configuration();
    media->set_selected_size(static_cast<int>(value.number), value.name.c_str());
    HT_Smart_Pointer<HT_Media_Capabilities> caps = media_caps_of(parts);
    HT_Smart_Pointer<HT_Media_Description> described = caps ? caps->get_default_description() : nullptr;
    for (int d = 0; caps && d < caps->get_description_count(); ++d)
        if (caps->get_description(d)->get_name().str() == value.name)
            described = caps->get_description(d);
    if (described) {
        float x0, x1, y0, y1;
        described->get_printable_area(x0, x1, y0, y1);
        media->set_printable_area(x0, x1, y0, y1);
    }
}

std::string port_text(const Parts& parts, const std::string&)
{
    return utf8(parts.config->get_io_configuration()->get_port_name().str());
}

std::string port_read(const Parts& parts, const std::string& key, const std::string& text, Value& value)
{
    return name_read(key, port_choices(io_caps_of(parts).get()), text, value);
}

void port_assign(const Parts& parts, const std::string&, const Value& value)
{
    parts.config->get_io_configuration()->set_port_name(value.name.c_str());
}

// "item.NAME = bool 1" or "item.NAME = long 5": the kind word is the kind
// of data the item holds.
std::string item_text(const Parts& parts, const std::string& key)
{
    HT_Smart_Pointer<HT_Custom_Config_Item> item = item_of(parts, widen(key.substr(5)));
    HT_Smart_Pointer<HT_Custom_Data> data = item ? item->get_data() : nullptr;
    if (auto b = HT_dynamic_pointer_cast<HT_Std_Boolean_Custom_Data>(data))
        return std::string("bool ") + (b->get_value() ? "1" : "0");
    if (auto l = HT_dynamic_pointer_cast<HT_Std_Long_Custom_Data>(data))
        return "long " + std::to_string(l->get_value());
    return std::string();
}

std::string item_read(const Parts& parts, const std::string& key, const std::string& text, Value& value)
{
    const std::string bare = key.substr(5);
    const std::wstring name = widen(bare);
    HT_Smart_Pointer<HT_Custom_Config_Item> item = item_of(parts, name);
    const std::size_t blank = text.find(' ');
    const std::string kind = text.substr(0, blank);
    const std::string number = blank == std::string::npos ? std::string() : text.substr(blank + 1);
    HT_Smart_Pointer<HT_Custom_Data> data = item->get_data();
    const bool is_bool = static_cast<bool>(HT_dynamic_pointer_cast<HT_Std_Boolean_Custom_Data>(data));
    const bool is_long = static_cast<bool>(HT_dynamic_pointer_cast<HT_Std_Long_Custom_Data>(data));
    if (kind != "bool" && kind != "long")
        return key + " takes \"" + (is_bool ? "bool" : is_long ? "long" : "bool or long") + " VALUE\", not " + text;
    if ((kind == "bool" && is_long) || (kind == "long" && is_bool))
        return bare + " holds " + (is_bool ? "true or false (bool)" : "a whole number (long)") + ", not " + kind;
    value.name = widen(kind);
    if (kind == "bool") {
        if (number == "1" || number == "true" || number == "0" || number == "false") {
            value.number = number == "1" || number == "true";
            return std::string();
        }
        return bare + " takes true or false (1 or 0), not " + number;
    }
    long long low = 0, high = 0;
    long_range(parts, name, low, high);
    if (whole_number(number, low, high, value.number, is_color_item(name)))
        return std::string();
    return bare + " takes " + range_text(name, low, high) + ", not " + number;
}

void item_assign(const Parts& parts, const std::string& key, const Value& value)
{
    HT_Smart_Pointer<HT_Custom_Config_Item> item = item_of(parts, widen(key.substr(5)));
    if (value.name == L"bool") {
        HT_Std_Boolean_Custom_Data data(value.number != 0);
        item->set_data(&data);
    } else {
        HT_Std_Long_Custom_Data data(static_cast<LONG>(value.number));
        item->set_data(&data);
    }
}

std::string item_shown(const Parts& parts, const std::string& key)
{
    return utf8(item_display_text(*item_of(parts, widen(key.substr(5)))));
}

// clang-format off
const Rule kRules[] = {
    {"res_color_mem.entry",      entry_text,      entry_read,      entry_assign,      entry_shown},
    {"res_color_mem.resolution", resolution_text, resolution_read, resolution_assign, resolution_shown},
    {"media.source",             source_text,     source_read,     source_assign,     nullptr},
    {"media.size",               size_text,       size_read,       size_assign,       nullptr},
    {"io.port",                  port_text,       port_read,       port_assign,       nullptr},
    {"item.",                    item_text,       item_read,       item_assign,       item_shown},
};
// clang-format on

bool is_item_key(const std::string& key) { return key.rfind("item.", 0) == 0; }

const Rule* rule_of(const std::string& key)
{
    for (const Rule& rule : kRules)
        if (is_item_key(key) ? std::string(rule.key) == "item." : key == rule.key)
            return &rule;
    return nullptr;
}

// Whether the configuration has the part the key's setting lives in.
bool holds(const Parts& parts, const std::string& key)
{
    if (is_item_key(key))
        return static_cast<bool>(item_of(parts, widen(key.substr(5))));
    if (key.rfind("res_color_mem.", 0) == 0)
        return static_cast<bool>(parts.config->get_res_color_mem_configuration());
    if (key.rfind("media.", 0) == 0)
        return static_cast<bool>(parts.config->get_media_configuration());
    return static_cast<bool>(parts.config->get_io_configuration());
}

// What is wrong with the text as the key's value; nothing, and the value
// in `value`, when the rule takes it.
std::string read_setting(const Parts& parts, const std::string& key, const std::string& text, Value& value)
{
    const Rule* rule = rule_of(key);
    if (!rule)
        return "unknown setting " + key;
    if (!holds(parts, key))
        return is_item_key(key) ? "the driver has no settings item " + key.substr(5) + " (plothost info lists them)"
                                : "the configuration has no part for " + key;
    if (has_control(text))
        return key + " cannot hold a line break or other control character";
    return rule->read(parts, key, text, value);
}

// Reads and assigns; what is wrong with the text, or nothing.
std::string apply(const Parts& parts, const std::string& key, const std::string& text)
{
    Value value;
    std::string problem = read_setting(parts, key, text, value);
    if (problem.empty())
        rule_of(key)->assign(parts, key, value);
    return problem;
}

std::vector<ConfigurationSetting> settings_of(const Parts& parts)
{
    std::vector<ConfigurationSetting> settings;
    if (!parts.config)
        return settings;
    for (const Rule& rule : kRules) {
        if (std::string(rule.key) != "item.") {
            if (holds(parts, rule.key))
                settings.push_back({rule.key, rule.text(parts, rule.key)});
            continue;
        }
        HT_Smart_Pointer<HT_Custom_Configurations> custom = parts.config->get_custom_configuration();
        for (int i = 0; custom && i < custom->get_item_count(); ++i) {
            const std::string key = "item." + utf8(custom->get_item(i)->get_name().str());
            const std::string text = rule.text(parts, key);
            if (!text.empty())
                settings.push_back({key, text});
        }
    }
    return settings;
}

struct Problem {
    std::string key, why;
};

// Every setting whose value the driver does not take.
std::vector<Problem> problems_of(const Parts& parts)
{
    std::vector<Problem> problems;
    for (const ConfigurationSetting& s : settings_of(parts)) {
        Value value;
        const std::string why = read_setting(parts, s.key, s.value, value);
        if (!why.empty())
            problems.push_back({s.key, why});
    }
    return problems;
}

// The file's text for the settings; false when a setting could not be read
// back as the same one: the reader ends a value at the line's end and
// trims its outer blanks, and takes a key up to its "=".
bool file_text(const std::vector<ConfigurationSetting>& settings, std::string& text, std::string& error)
{
    text = "# plothost plotter configuration\n";
    for (const ConfigurationSetting& s : settings) {
        if (is_item_key(s.key)) {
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

// Reads the file's lines into the configuration: each value through its
// setting's rule, then the whole, since one setting may make another's
// value one the driver does not take (a resolution of another entry).
bool apply_lines(const std::string& path, const std::string& text, const Parts& parts, std::string& error)
{
    std::istringstream in(text.compare(0, 3, kUtf8ByteOrderMark) == 0 ? text.substr(3) : text);
    std::map<std::string, int> lines;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            error = where + "expected key = value";
            return false;
        }
        const std::string key = trim(line.substr(0, eq));
        // A file from another driver may name items this one lacks.
        if (is_item_key(key) && !holds(parts, key))
            continue;
        const std::string problem = apply(parts, key, trim(line.substr(eq + 1)));
        if (!problem.empty()) {
            error = where + problem;
            return false;
        }
        lines[key] = number;
    }
    const std::vector<Problem> problems = problems_of(parts);
    if (problems.empty())
        return true;
    const auto at = lines.find(problems[0].key);
    error = at != lines.end() ? path + ":" + std::to_string(at->second) + ": " + problems[0].why
                              : path + ": " + problems[0].why + " (the driver's own setting)";
    return false;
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
    const Parts parts = parts_of(definition);
    if (!parts.config) {
        error = "the definition has no configuration";
        return false;
    }
    return apply_lines(path, text, parts, error);
}

std::vector<ConfigurationSetting> configuration_settings(const HT_Plotter_Definition& definition)
{
    return settings_of(parts_of(definition));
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
    const Parts parts = parts_of(definition);
    if (!parts.config) {
        error = "the definition has no configuration";
        return false;
    }
    std::vector<ConfigurationSetting> changed;
    for (const ConfigurationSetting& now : settings_of(parts)) {
        bool same = false;
        for (const ConfigurationSetting& was : before)
            same = same || (was.key == now.key && was.value == now.value);
        if (!same)
            changed.push_back(now);
    }
    if (!load_configuration(path, definition, error))
        return false;
    for (const ConfigurationSetting& s : changed) {
        const std::string problem = apply(parts, s.key, s.value);
        if (!problem.empty()) {
            error = "the dialog's settings are not kept: " + problem;
            return false;
        }
    }
    const std::vector<Problem> problems = problems_of(parts);
    if (!problems.empty()) {
        error = "the dialog's settings are not kept: " + problems[0].why;
        return false;
    }
    return save_configuration(path, definition, error);
}

bool set_setting(const HT_Plotter_Definition& definition, const std::string& name, const std::string& value,
                 std::string& shown, std::string& error)
{
    const Parts parts = parts_of(definition);
    if (!parts.config) {
        error = "the definition has no configuration";
        return false;
    }
    // Items go by their bare names; the file's keys name the entries.
    const bool item = name.find('.') == std::string::npos;
    const std::string key = item ? "item." + name : name;
    if (!item && is_item_key(key)) {
        error = "unknown setting " + key;
        return false;
    }
    if (!holds(parts, key) || !rule_of(key)) {
        Value unused;
        error = read_setting(parts, key, value, unused);
        return false;
    }
    const Rule& rule = *rule_of(key);
    const std::string was = rule.text(parts, key);
    std::string text = value;
    if (item) {
        const std::string kind = was.substr(0, was.find(' '));
        text = (kind.empty() ? "long" : kind) + " " + value;
    }
    error = apply(parts, key, text);
    if (!error.empty())
        return false;
    // A value another setting does not go with is refused as well, so that
    // the file saved is one that loads.
    const std::vector<Problem> problems = problems_of(parts);
    if (!problems.empty()) {
        error = "with " + name + " " + value + ", " + problems[0].why + "; set that first";
        apply(parts, key, was);
        return false;
    }
    shown = rule.shown ? rule.shown(parts, key) : rule.text(parts, key);
    return true;
}

std::vector<std::string> configuration_problems(const HT_Plotter_Definition& definition)
{
    std::vector<std::string> problems;
    const Parts parts = parts_of(definition);
    if (!parts.config)
        return problems;
    for (const Problem& p : problems_of(parts)) {
        const std::string name = is_item_key(p.key) ? p.key.substr(5) : p.key;
        problems.push_back(p.why + "; set it with \"plothost set " + name + " VALUE\"");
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
