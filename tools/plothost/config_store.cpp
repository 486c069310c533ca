// The host's configuration lines: the rule of each setting (its value as
// the file keeps it, what is wrong with a given text, how it is assigned),
// and reading the file, "set", the dialog's changes and the plot's check
// through those rules. The file itself is config_file's.
#include "config_store.h"
#include "driver_host.h"
#include "driver_messages.h"
#include "media_size_table.h"

#include <safeio.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>

namespace {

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
    bool flag = false;  // an item's data is Boolean
    // A value the driver does not take that the configuration can still
    // hold, so that a file from an earlier build keeps it until it is set
    // again; what cannot be held (a malformed number) is not assigned.
    bool holdable = false;
    // A size the driver describes that its table for the source and
    // Device_ID lacks: "set" refuses it and a plot too, while the other
    // commands take it, as files of earlier builds may hold it.
    bool misfit = false;
};

// One kind of setting. `text` is its value as the file keeps it; `read`
// says what is wrong with a text as its value in this configuration (the
// values it takes, in a sentence that names the setting), or nothing, and
// then gives the value that `assign` puts in; `shown` is the value for
// people. A `place` in a list means nothing outside it: a change of
// another setting that leaves it there is refused, where a name that no
// longer fits is kept, said, until it is set again.
struct Rule {
    const char* key;  // "item." stands for every settings item
    bool place;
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
    value.name = widen(text);
    value.holdable = true;
    if (!names.empty() && !listed(names, text))
        return key + " takes " + one_of(names) + ", not " + text;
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

// Where the driver's sizes depend on: the configured source and the
// media-table group of Device_ID.
struct Size_Table {
    Media_Size_Table table;
    std::string where;  // "source P0 (roll paper) and Device_ID 1"
};

Size_Table size_table(const Parts& parts)
{
    const std::wstring source = parts.config->get_media_configuration()->get_source_name().str();
    LONG device_id = 0;
    if (HT_Smart_Pointer<HT_Custom_Config_Item> item = item_of(parts, L"Device_ID"))
        if (auto data = HT_dynamic_pointer_cast<HT_Std_Long_Custom_Data>(item->get_data()))
            device_id = data->get_value();
    const Media_Source kind = media_source(source);
    return {media_size_table(media_table_group(device_id), kind.type),
            "source " + utf8(source) + " (" + utf8(kind.kind) + ") and Device_ID " + std::to_string(device_id)};
}

// A described size the driver's table takes, by the driver's own rule; a
// Device_ID without a table (itself refused) leaves every described size.
bool size_fits(const Size_Table& sizes, const std::wstring& name)
{
    return !sizes.table.rows || media_size_row(sizes.table, name) >= 0;
}

// The sizes "set" takes: those the description offers that fit.
std::string driver_sizes(const Parts& parts, const Size_Table& sizes)
{
    HT_Smart_Pointer<HT_Media_Capabilities> caps = media_caps_of(parts);
    std::vector<std::string> list;
    HT_String size;
    for (int i = 0; caps && i < caps->get_size_count(); ++i)
        if (caps->get_size_name(i, size) && size_fits(sizes, size.str()))
            list.push_back(utf8(size.str()));
    return one_of(list);
}

// A size the description offers and the driver's table for the source and
// Device_ID takes; the refusal lists exactly those.
std::string size_read(const Parts& parts, const std::string& key, const std::string& text, Value& value)
{
    value.name = widen(text);
    value.number = size_index(media_caps_of(parts).get(), value.name);
    value.holdable = true;
    const Size_Table sizes = size_table(parts);
    if (value.number < 0)
        return key + " " + text + " is not a media size of the driver; for " + sizes.where +
               " the driver's sizes are " + driver_sizes(parts, sizes);
    value.misfit = !size_fits(sizes, value.name);
    if (value.misfit)
        return key + " " + text + " is not a size the driver offers for " + sizes.where + "; its sizes there are " +
               driver_sizes(parts, sizes);
    return std::string();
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
    value.flag = kind == "bool";
    if (value.flag) {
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
    value.holdable = whole_number(number, INT32_MIN, INT32_MAX, value.number, is_color_item(name));
    return bare + " takes " + range_text(name, low, high) + ", not " + number;
}

void item_assign(const Parts& parts, const std::string& key, const Value& value)
{
    HT_Smart_Pointer<HT_Custom_Config_Item> item = item_of(parts, widen(key.substr(5)));
    if (value.flag) {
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
    // key                       place  text             read             assign             shown
    {"res_color_mem.entry",      true,  entry_text,      entry_read,      entry_assign,      entry_shown},
    {"res_color_mem.resolution", true,  resolution_text, resolution_read, resolution_assign, resolution_shown},
    {"media.source",             false, source_text,     source_read,     source_assign,     nullptr},
    {"media.size",               false, size_text,       size_read,       size_assign,       nullptr},
    {"io.port",                  false, port_text,       port_read,       port_assign,       nullptr},
    {"item.",                    false, item_text,       item_read,       item_assign,       item_shown},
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

// The keys "set" and the file take, for a name that is none of them.
std::string known_keys()
{
    std::string keys;
    for (const Rule& rule : kRules)
        if (std::string(rule.key) != "item.")
            keys += rule.key + std::string(", ");
    return "the settings are " + keys.substr(0, keys.size() - 2) + " and the settings items (plothost info lists them)";
}

// What is wrong with the text as the key's value; nothing, and the value
// in `value`, when the rule takes it.
std::string read_setting(const Parts& parts, const std::string& key, const std::string& text, Value& value)
{
    const Rule* rule = rule_of(key);
    if (!rule)
        return "unknown setting " + safeio::shown_controls(key) + "; " + known_keys();
    if (!holds(parts, key))
        return is_item_key(key) ? "the driver has no settings item " + key.substr(5) + " (plothost info lists them)"
                                : "the configuration has no part for " + key;
    if (has_control(text))
        return key + " cannot hold a line break or other control character";
    return rule->read(parts, key, text, value);
}

// Reads and assigns; what is wrong with the text, or nothing. With
// `hold`, a value the driver does not take is assigned all the same where
// the configuration can hold it.
std::string apply(const Parts& parts, const std::string& key, const std::string& text, bool hold = false)
{
    Value value;
    std::string problem = read_setting(parts, key, text, value);
    if (problem.empty() || (hold && value.holdable))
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

// A line of the file kept as it stood: a value the driver does not take
// (held in the configuration too where it can be) or an item of another
// driver. It goes back into the file until its setting is set, so that no
// command drops or rewrites what a user kept.
struct Kept_Line {
    std::string key, line, value;
    bool foreign;  // an item this driver lacks
};

// What a load found beside the values it assigned.
struct File_Lines {
    std::vector<Kept_Line> kept;
    std::map<std::string, int> numbers;         // each key's line
    std::map<std::string, std::string> values;  // each key's value as written
};

// What to look at: sizes that do not fit the source and Device_ID too or
// not, and the values as the file wrote them (a colour in hex) where read.
struct Looking {
    bool misfits = true;
    const std::vector<Kept_Line>* kept = nullptr;
    const std::map<std::string, std::string>* as_written = nullptr;
};

// Every setting whose value the driver does not take.
std::vector<Problem> problems_of(const Parts& parts, const Looking& looking = Looking())
{
    std::vector<Problem> problems;
    const std::vector<Kept_Line> none;
    const std::vector<Kept_Line>& kept = looking.kept ? *looking.kept : none;
    for (const ConfigurationSetting& s : settings_of(parts)) {
        std::string text = s.value;
        for (const Kept_Line& k : kept)
            if (k.key == s.key)
                text = k.value;
        if (looking.as_written && looking.as_written->count(s.key))
            text = looking.as_written->at(s.key);
        Value value;
        const std::string why = read_setting(parts, s.key, text, value);
        if (!why.empty() && (looking.misfits || !value.misfit))
            problems.push_back({s.key, why});
    }
    return problems;
}

bool has_problem(const std::vector<Problem>& problems, const std::string& key)
{
    for (const Problem& p : problems)
        if (p.key == key)
            return true;
    return false;
}

// The problem as a sentence with the command that mends it.
std::string mended_by(const Problem& p)
{
    const std::string name = is_item_key(p.key) ? p.key.substr(5) : p.key;
    return p.why + "; set it with \"plothost set " + name + " VALUE\"";
}

void forget_kept(std::vector<Kept_Line>& kept, const std::string& key)
{
    kept.erase(std::remove_if(kept.begin(), kept.end(), [&](const Kept_Line& k) { return k.key == key; }), kept.end());
}

// The file's text for the settings, a kept line standing for its setting
// and the items of another driver last; false when a setting could not be
// read back as the same one: the reader ends a value at the line's end
// and trims its outer blanks, and takes a key up to its "=".
bool file_text(const std::vector<ConfigurationSetting>& settings, const std::vector<Kept_Line>& kept, std::string& text,
               std::string& error)
{
    auto kept_line = [&](const std::string& key) -> const Kept_Line* {
        for (const Kept_Line& k : kept)
            if (k.key == key)
                return &k;
        return nullptr;
    };
    text = "# plothost plotter configuration\n";
    for (const ConfigurationSetting& s : settings) {
        if (const Kept_Line* k = kept_line(s.key)) {
            text += k->line + "\n";
            continue;
        }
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
    for (const Kept_Line& k : kept)
        if (k.foreign)
            text += k.line + "\n";
    return true;
}

// Reads the file's lines into the configuration, then checks the whole,
// since one setting may make another's value one the driver does not take
// (a resolution of another entry, a size of another source). A line that
// is not "key = value" or names no setting is an error either way; a
// value the driver does not take is one for `Load::strict` and, for
// `Load::as_it_stands`, is held (or kept as its line) for the command that
// replaces it.
bool apply_lines(const std::string& path, const std::string& text, const Parts& parts, Load mode, File_Lines& found,
                 std::string& error)
{
    std::istringstream in(text.compare(0, 3, kUtf8ByteOrderMark) == 0 ? text.substr(3) : text);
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
        const std::string text = trim(line.substr(eq + 1));
        forget_kept(found.kept, key);
        // A file from another driver may name items this one lacks.
        if (is_item_key(key) && !holds(parts, key)) {
            found.kept.push_back({key, line, text, true});
            continue;
        }
        Value value;
        const std::string problem = read_setting(parts, key, text, value);
        found.numbers[key] = number;
        found.values[key] = text;
        const bool known = rule_of(key) && holds(parts, key);
        if (!problem.empty() && mode == Load::as_it_stands && known)
            found.kept.push_back({key, line, text, false});
        if (problem.empty() || value.holdable) {
            rule_of(key)->assign(parts, key, value);
        } else if (mode != Load::as_it_stands || !known) {
            error = where + (known ? mended_by({key, problem}) : problem);
            return false;
        }
    }
    if (mode == Load::as_it_stands)
        return true;
    // The first line the driver does not take; one of its own settings
    // when no line is.
    Looking looking;
    looking.misfits = mode == Load::to_plot;
    looking.as_written = &found.values;
    const std::vector<Problem> problems = problems_of(parts, looking);
    const Problem* first = nullptr;
    int first_line = 0;
    for (const Problem& p : problems) {
        const auto at = found.numbers.find(p.key);
        const int n = at == found.numbers.end() ? INT32_MAX : at->second;
        if (!first || n < first_line) {
            first = &p;
            first_line = n;
        }
    }
    if (!first)
        return true;
    error = first_line != INT32_MAX ? path + ":" + std::to_string(first_line) + ": " + mended_by(*first)
                                    : path + ": " + mended_by(*first) + " (the driver's own setting)";
    return false;
}

// The file read into the configuration; a missing file leaves it as it is.
bool load_file(const std::string& path, const Parts& parts, Load mode, File_Lines& found, std::string& error)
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
    if (!parts.config) {
        error = "the definition has no configuration";
        return false;
    }
    return apply_lines(path, text, parts, mode, found, error);
}

bool save_with(const std::string& path, const Parts& parts, const std::vector<Kept_Line>& kept, std::string& error)
{
    std::string text;
    return file_text(settings_of(parts), kept, text, error) && replace_configuration_file(path, text, error);
}

// After a change: a new problem with a place (a resolution outside its
// entry's list) refuses it; a name that no longer fits (a size of another
// source) is kept, like the problems the file already had, for the caller
// to say.
const Problem* refusing_problem(const std::vector<Problem>& before, const std::vector<Problem>& after)
{
    for (const Problem& p : after)
        if (!has_problem(before, p.key) && rule_of(p.key) && rule_of(p.key)->place)
            return &p;
    return nullptr;
}

}  // namespace

Load load_for(const std::string& command)
{
    if (command == "set" || command == "configure")
        return Load::as_it_stands;
    return command == "plot" ? Load::to_plot : Load::strict;
}

bool load_configuration(const std::string& path, const HT_Plotter_Definition& definition, std::string& error, Load mode)
{
    File_Lines found;
    return load_file(path, parts_of(definition), mode, found, error);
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
    return save_with(path, parts_of(definition), {}, error);
}

bool save_changes(const std::string& path, const HT_Plotter_Definition& definition,
                  const std::vector<ConfigurationSetting>& before, std::vector<std::string>& not_kept,
                  std::vector<std::string>& notes, std::string& error)
{
    not_kept.clear();
    notes.clear();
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
    File_Lines found;
    if (!load_file(path, parts, Load::as_it_stands, found, error))
        return false;
    Looking looking;
    looking.misfits = false;
    looking.kept = &found.kept;
    const std::vector<Problem> in_file = problems_of(parts, looking);
    for (const ConfigurationSetting& s : changed) {
        const std::string problem = apply(parts, s.key, s.value);
        if (problem.empty()) {
            forget_kept(found.kept, s.key);
            continue;
        }
        // One value the driver does not take (a gamma an imported file
        // brought) costs the user none of the dialog's other changes: the
        // setting keeps what it had.
        const auto was =
            std::find_if(before.begin(), before.end(), [&](const ConfigurationSetting& b) { return b.key == s.key; });
        if (was == before.end()) {
            error = "the dialog's settings are not kept: " + problem;
            return false;
        }
        apply(parts, s.key, was->value, true);
        const Rule& rule = *rule_of(s.key);
        const std::string name = is_item_key(s.key) ? s.key.substr(5) : s.key;
        not_kept.push_back("the dialog's " + name + " is not kept: " + problem + "; it stays " +
                           (rule.shown ? rule.shown(parts, s.key) : rule.text(parts, s.key)));
    }
    // What the dialog left outside is refused; what the file had stays.
    for (const Problem& p : problems_of(parts, looking))
        if (!has_problem(in_file, p.key)) {
            error = "the dialog's settings are not kept: " + p.why;
            return false;
        }
    if (!save_with(path, parts, found.kept, error))
        return false;
    // Every other command refuses what is left: say it, as "set" does.
    looking.misfits = true;
    for (const Problem& p : problems_of(parts, looking))
        notes.push_back(mended_by(p));
    return true;
}

bool set_and_save(const std::string& path, const HT_Plotter_Definition& definition, const std::string& name,
                  const std::string& value, std::string& shown, std::vector<std::string>& notes, std::string& error)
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
        error = "unknown setting " + safeio::shown_controls(key) + "; " + known_keys();
        return false;
    }
    if (!holds(parts, key) || !rule_of(key)) {
        Value unused;
        error = read_setting(parts, key, value, unused);
        return false;
    }
    File_Lines found;
    if (!load_file(path, parts, Load::as_it_stands, found, error))
        return false;
    Looking looking;
    looking.kept = &found.kept;
    const std::vector<Problem> before = problems_of(parts, looking);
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
    forget_kept(found.kept, key);
    const std::vector<Problem> after = problems_of(parts, looking);
    if (const Problem* p = refusing_problem(before, after)) {
        error = "with " + name + " " + value + ", " + p->why + "; set that first";
        apply(parts, key, was, true);
        return false;
    }
    if (!save_with(path, parts, found.kept, error))
        return false;
    shown = rule.shown ? rule.shown(parts, key) : rule.text(parts, key);
    notes.clear();
    for (const Problem& p : after)
        notes.push_back(mended_by(p));
    return true;
}

std::vector<std::string> configuration_problems(const HT_Plotter_Definition& definition)
{
    std::vector<std::string> problems;
    const Parts parts = parts_of(definition);
    if (!parts.config)
        return problems;
    for (const Problem& p : problems_of(parts))
        problems.push_back(mended_by(p));
    return problems;
}

std::string plot_failure_text(const HT_Plotter_Definition& definition, const HT_Exception& e)
{
    const std::vector<std::string> problems = configuration_problems(definition);
    if (problems.empty() || !driver_messages::is_establish_configuration(e.location().str()))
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
