// Reading the capabilities and configuration sections of a description
// tree into plain values, with the numbers checked strictly (no locale, no
// partial words, no values out of range).
#include "caps_description.h"

#include <climits>
#include <cstdint>
#include <initializer_list>
#include <string>

#include <safeio.h>

namespace pm {
namespace {

// Decimal, or hexadecimal after "0x"; the one parser of outside numbers.
bool to_long(const std::wstring& word, LONG& out)
{
    // Each non-ASCII character becomes '?', and so does NUL, so the parse fails. A plain narrowing
    // cast could turn a wide character into a digit: U+0131 has the low byte 0x31, which is '1'.
    std::string narrow;
    for (wchar_t c : word)
        narrow += c > 0 && c < 0x80 ? static_cast<char>(c) : '?';
    long long value = 0;
    // The bounds are the 32-bit range of LONG on Windows; a word that is out of range or not
    // wholly a number gives false.
    if (safeio::parse_integer(narrow, INT32_MIN, INT32_MAX, value, true) != safeio::Number::ok)
        return false;
    // The value fits, because the bounds above held.
    out = static_cast<LONG>(value);
    return true;
}

// Decimal numbers: [sign] digits [. digits], at most 15 digits in all.
bool to_float(const std::wstring& word, float& out)
{
    // Accepts one optional sign, digits and at most one point; there is no exponent, and blanks or
    // commas are refused.
    std::size_t i = 0;
    bool negative = false;
    if (i < word.size() && (word[i] == L'-' || word[i] == L'+'))
        negative = word[i++] == L'-';
    double whole = 0, scale = 1;
    int digits = 0;
    bool point = false;
    for (; i < word.size(); ++i) {
        wchar_t c = word[i];
        // Only the first '.' counts as the point; a second falls through to the digit test and
        // fails, so "1.2.3" is refused.
        if (c == L'.' && !point) {
            point = true;
            continue;
        }
        // With at most 15 digits, whole stays below 10^15 and is exact in a double, so only the
        // final division and the conversion to float can round.
        if (c < L'0' || c > L'9' || ++digits > 15)
            return false;
        whole = whole * 10 + (c - L'0');
        if (point)
            scale *= 10;
    }
    // At least one digit is needed: "", "-", "+" and "." are refused.
    if (digits == 0)
        return false;
    // Example: "-12.50" gives whole 1250 and scale 100, so the result is -12.5.
    out = static_cast<float>((negative ? -whole : whole) / scale);
    return true;
}

// "300x600": x and y dots per inch, both above zero.
bool to_resolution(const std::wstring& word, std::pair<float, float>& out)
{
    // Splits at the first 'x'. In "300x600x2" the right part "600x2" fails; in "x600" the left
    // part is empty; "0x258" gives 0 on the left and fails the above-zero test.
    std::size_t x = word.find(L'x');
    return x != std::wstring::npos && to_float(word.substr(0, x), out.first) &&
           to_float(word.substr(x + 1), out.second) && out.first > 0 && out.second > 0;
}

// Only the listed property names, and no child nodes when leaf is set.
bool only(const Node& node, std::initializer_list<const wchar_t*> names, bool leaf)
{
    // With leaf set, any child node makes the node fail.
    if (leaf && !node.children.empty())
        return false;
    // Every property must be one of the listed names; an empty list refuses every property. Listed
    // names may be absent, and callers check presence themselves.
    for (const Property& p : node.properties) {
        bool known = false;
        for (const wchar_t* n : names)
            known = known || p.name == n;
        if (!known)
            return false;
    }
    return true;
}

// Exactly one item, so "1 2" fails even though both words are numbers.
bool single_long(const Node& node, const wchar_t* name, LONG& out)
{
    const Property* p = node.property(name);
    return p && p->items.size() == 1 && to_long(p->items[0], out);
}

// The item count must equal count exactly; one bad number fails the whole property.
bool floats(const Node& node, const wchar_t* name, float* out, std::size_t count)
{
    const Property* p = node.property(name);
    if (!p || p->items.size() != count)
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (!to_float(p->items[i], out[i]))
            return false;
    return true;
}

// Names for messages: UTF-8.
std::string text(const std::wstring& w)
{
    // Encodes each wchar_t value on its own. Example: U+00E9 gives 0xC3 0xA9. The four-byte branch
    // is taken only where wchar_t holds values above 0xFFFF.
    std::string out;
    for (wchar_t c : w) {
        const std::uint32_t u = static_cast<std::uint32_t>(c);
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (u >> 18));
            out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// Records the first problem; always false, to be returned.
bool fail(Parse_Error& error, int line, const std::string& message)
{
    // The first message wins: each caller returns false at once, and read_caps_description clears
    // the error before reading.
    if (error.message.empty()) {
        error.line = line;
        error.message = message;
    }
    return false;
}

// Reports at the property's line, with the property's name put before the message.
bool fail(Parse_Error& error, const Property& p, const std::string& message)
{
    return fail(error, p.line, text(p.name) + ": " + message);
}

// Reports at the node's line, with the node's name put before the message.
bool fail(Parse_Error& error, const Node& n, const std::string& message)
{
    return fail(error, n.line, text(n.name) + ": " + message);
}

// Child entries of a section, links taken to their targets; an entry keeps
// the name it has in the section.
bool entries(const Node& root, const Node& section, std::vector<std::pair<std::wstring, const Node*>>& out,
             Parse_Error& error)
{
    // A link's target is an absolute path looked up from root. The entry keeps the section's name
    // for it: a link "Letter" pointing at "\\Sizes\\A" is listed as "Letter".
    for (const Node& c : section.children) {
        const Node* target = c.type == node_type_link ? find_node(root, c.target) : &c;
        // Records the failure at the link itself, so the message points at the line that names the
        // bad target.
        if (!target)
            return fail(error, c, "the link to " + text(c.target) + " leads to no node (or round in a circle)");
        out.emplace_back(c.name, target);
    }
    return true;
}

// First element with this exact name, or -1; a linear search.
template <class T>
int index_by_name(const std::vector<T>& list, const std::wstring& name)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// First exact match in the list, or -1.
int index_of(const std::vector<std::wstring>& list, const std::wstring& name)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == name)
            return static_cast<int>(i);
    return -1;
}

// Reads each child entry (links followed) into out.rcm.entries in file order; configuration
// indexes refer to that order.
bool read_rcm(const Node& root, const Node& section, Caps_Description& out, Parse_Error& error)
{
    std::vector<std::pair<std::wstring, const Node*>> list;
    // Only child nodes may sit directly under ResColorMem; any property there is an error.
    if (!section.properties.empty())
        return fail(error, section.properties[0], "ResColorMem holds only entries");
    if (!entries(root, section, list, error))
        return false;
    for (const auto& e : list) {
        const Node& n = *e.second;
        Res_Color_Mem_Entry entry;
        const Property* name = n.property(L"name");
        // A "name" property overrides the section's name for the entry; duplicate checks and
        // selections use this final name.
        entry.name = name ? name->text : e.first;
        LONG system = 0, colors = 0;
        const Property* res = n.property(L"resolutions");
        // Unknown properties and child nodes are refused before any value is read.
        if (!only(n, {L"name", L"color_system", L"colors", L"resolutions"}, true))
            return fail(error, n, "an entry holds only name, color_system, colors and resolutions");
        // A missing value, a non-number or a value outside 0 to 2 all fail.
        if (!single_long(n, L"color_system", system) || system < 0 || system > 2)
            return fail(error, n, "color_system must be 0, 1 or 2");
        // Reported at the colors property's line when there is one, else at the entry's own line.
        if (!single_long(n, L"colors", colors) || colors <= 0)
            return fail(error, n.property(L"colors") ? n.property(L"colors")->line : n.line,
                        text(e.first) + ": colors must be a number of colours above zero");
        if (!res || res->items.empty())
            return fail(error, n, "the entry has no resolutions");
        // Checked against the entries read so far, so the second of two entries with the same
        // final name is the one reported.
        if (index_by_name(out.rcm.entries, entry.name) >= 0)
            return fail(error, n, "a second entry named \"" + text(entry.name) + "\"");
        entry.color_system = static_cast<int>(system);
        entry.colors = static_cast<int>(colors);
        // Every word must be a valid resolution; a single bad word fails the whole file.
        for (const std::wstring& word : res->items) {
            std::pair<float, float> r;
            if (!to_resolution(word, r))
                return fail(
                    error, *res,
                    text(word) + " is not a resolution (XxY dots per inch, both above zero) in " + text(e.first));
            entry.resolutions.push_back(r);
        }
        out.rcm.entries.push_back(std::move(entry));
    }
    out.rcm.present = true;
    return true;
}

// Reads the sources and each size entry; a default, if given, must name a size with a sheet.
bool read_media(const Node& root, const Node& section, Caps_Description& out, Parse_Error& error)
{
    std::vector<std::pair<std::wstring, const Node*>> list;
    const Property* sources = section.property(L"sources");
    // Leaf is false because the sizes are child nodes of Media.
    if (!only(section, {L"sources", L"default"}, false))
        return fail(error, section, "Media holds only sources, default and sizes");
    if (!sources)
        return fail(error, section, "Media has no sources");
    if (!entries(root, section, list, error))
        return false;
    // The items are the words of a bare list, or the one text when the value is quoted.
    out.media.sources = sources->items;
    for (const auto& e : list) {
        const Node& n = *e.second;
        Media_Size size;
        const Property* name = n.property(L"name");
        size.name = name ? name->text : e.first;
        if (!only(n, {L"name", L"units", L"sheet", L"area"}, true))
            return fail(error, n, "a size holds only name, units, sheet and area");
        // Checked against the sizes read so far, using the final names.
        if (index_by_name(out.media.sizes, size.name) >= 0)
            return fail(error, n, "a second size named \"" + text(size.name) + "\"");
        // A sheet makes the size described: the area is then required, and units are optional, 1
        // when absent and not range-checked.
        if (const Property* sheet_property = n.property(L"sheet")) {
            float sheet[2];
            LONG units = 1;
            if (!floats(n, L"sheet", sheet, 2))
                return fail(error, *sheet_property, "two numbers, width and height, in " + text(size.name));
            if (!floats(n, L"area", size.area, 4))
                return fail(error, n.property(L"area") ? n.property(L"area")->line : n.line,
                            "area: four numbers, x0 x1 y0 y1, in " + text(size.name));
            if (n.property(L"units") && !single_long(n, L"units", units))
                return fail(error, *n.property(L"units"), "one whole number in " + text(size.name));
            // Nothing could be printed on it; the device would refuse it
            // at every plot.
            if (!(size.area[1] > size.area[0]) || !(size.area[3] > size.area[2]))
                return fail(
                    error, *n.property(L"area"),
                    "the printable area of " + text(size.name) + " is empty (x1 must exceed x0 and y1 must exceed y0)");
            size.described = true;
            size.units = static_cast<int>(units);
            size.width = sheet[0];
            size.height = sheet[1];
        } else if (n.property(L"units") || n.property(L"area")) {
            return fail(error, n, "units and area need a sheet");
        }
        out.media.sizes.push_back(std::move(size));
    }
    // Matched by the whole text of "default" against the sizes' final names.
    if (const Property* def = section.property(L"default")) {
        out.media.default_size = index_by_name(out.media.sizes, def->text);
        if (out.media.default_size < 0 || !out.media.sizes[static_cast<std::size_t>(out.media.default_size)].described)
            return fail(error, *def, text(def->text) + " is not a size with a sheet");
    }
    out.media.present = true;
    return true;
}

// Each property is one range named after the property. Example: "0 10" is allowed, and so is "5
// 5"; "10 0" is refused.
bool read_custom_ranges(const Node& section, Caps_Description& out, Parse_Error& error)
{
    if (!section.children.empty())
        return fail(error, section.children[0], "Custom holds only ranges");
    for (const Property& p : section.properties) {
        Custom_Range range;
        range.name = p.name;
        // "any" stands for the whole 32-bit range.
        if (p.items.size() == 1 && p.items[0] == L"any") {
            range.low = INT32_MIN;
            range.high = INT32_MAX;
        } else if (p.items.size() != 2 || !to_long(p.items[0], range.low) || !to_long(p.items[1], range.high) ||
                   range.low > range.high) {
            return fail(error, p, "a range is \"any\" or two whole numbers, the lower first");
        }
        out.custom.ranges.push_back(std::move(range));
    }
    out.custom.present = true;
    return true;
}

// The ports list is copied as it stands; entries are not checked for duplicates.
bool read_io(const Node& n, Caps_Description& out, Parse_Error& error)
{
    const Property* ports = n.property(L"ports");
    if (!only(n, {L"ports"}, true) || !ports)
        return fail(error, n, "IO holds the ports and nothing else");
    out.io.ports = ports->items;
    out.io.present = true;
    return true;
}

// The empty name list refuses every property, so Capabilities holds only sections. Sections are
// dispatched by the name they have under Capabilities, and for a link that is the link's name.
bool read_capabilities(const Node& root, const Node& caps, Caps_Description& out, Parse_Error& error)
{
    std::vector<std::pair<std::wstring, const Node*>> sections;
    if (!only(caps, {}, false))
        return fail(error, caps, "Capabilities holds only sections");
    if (!entries(root, caps, sections, error))
        return false;
    for (const auto& s : sections) {
        // An unknown name leaves ok false after fail() has recorded the message, so the loop stops
        // at it.
        bool ok = false;
        if (s.first == L"ResColorMem")
            ok = read_rcm(root, *s.second, out, error);
        else if (s.first == L"Media")
            ok = read_media(root, *s.second, out, error);
        else if (s.first == L"IO")
            ok = read_io(*s.second, out, error);
        else if (s.first == L"Custom")
            ok = read_custom_ranges(*s.second, out, error);
        else
            fail(error, *s.second, "unknown section");
        if (!ok)
            return false;
    }
    return true;
}

// Relies on the capabilities having been read first, so that out.rcm is complete.
bool read_rcm_config(const Node& n, Caps_Description& out, Parse_Error& error)
{
    const Property* entry = n.property(L"entry");
    const Property* res = n.property(L"resolution");
    std::pair<float, float> r;
    if (!out.rcm.present)
        return fail(error, n, "no ResColorMem capabilities to choose from");
    if (!only(n, {L"entry", L"resolution"}, true) || !entry || !res)
        return fail(error, n, "ResColorMem holds an entry and a resolution");
    // The resolution must be one word, in the same XxY form as in the capabilities.
    if (res->items.size() != 1 || !to_resolution(res->items[0], r))
        return fail(error, *res, text(res->text) + " is not a resolution (XxY dots per inch, both above zero)");
    int index = index_by_name(out.rcm.entries, entry->text);
    if (index < 0)
        return fail(error, *entry, "no ResColorMem entry is named \"" + text(entry->text) + "\"");
    const auto& list = out.rcm.entries[static_cast<std::size_t>(index)].resolutions;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The pairs are compared exactly; "300.0x600" matches a listed "300x600", because both
        // parse to the same floats.
        if (list[i] == r) {
            out.rcm_config.entry = index;
            out.rcm_config.resolution = static_cast<int>(i);
            out.rcm_config.present = true;
            return true;
        }
    }
    return fail(error, *res, text(res->text) + " is not a resolution of \"" + text(entry->text) + "\"");
}

// Checks that the source and the size are both listed in the capabilities, then picks the
// printable area.
bool read_media_config(const Node& n, Caps_Description& out, Parse_Error& error)
{
    const Property* source = n.property(L"source");
    const Property* size = n.property(L"size");
    if (!out.media.present)
        return fail(error, n, "no Media capabilities to choose from");
    if (!only(n, {L"source", L"size"}, true) || !source || !size)
        return fail(error, n, "Media holds a source and a size");
    if (index_of(out.media.sources, source->text) < 0)
        return fail(error, *source, text(source->text) + " is not one of the sources");
    int index = index_by_name(out.media.sizes, size->text);
    if (index < 0)
        return fail(error, *size, text(size->text) + " is not one of the sizes");
    const Media_Size* described = &out.media.sizes[static_cast<std::size_t>(index)];
    // A size without a sheet borrows the default size's area. Example: "Roll" has no sheet and the
    // default is "A4", so the area of "A4" is used.
    if (!described->described) {
        if (out.media.default_size < 0)
            return fail(error, *size, text(size->text) + " has no sheet and Media names no default");
        described = &out.media.sizes[static_cast<std::size_t>(out.media.default_size)];
    }
    out.media_config.source = source->text;
    out.media_config.size = index;
    for (int i = 0; i < 4; ++i)
        out.media_config.area[i] = described->area[i];
    out.media_config.present = true;
    return true;
}

// Each property becomes one value. Only lowercase "true" and "false" are boolean; "1" is a number.
bool read_custom_values(const Node& n, Caps_Description& out, Parse_Error& error)
{
    if (!n.children.empty())
        return fail(error, n.children[0], "Custom holds only values");
    for (const Property& p : n.properties) {
        Custom_Value v;
        v.name = p.name;
        if (p.items.size() != 1)
            return fail(error, p, "one value, true, false or a whole number");
        if (p.items[0] == L"true" || p.items[0] == L"false") {
            v.is_boolean = true;
            // Stores true as 1 and false as 0.
            v.value = p.items[0] == L"true";
        } else if (!to_long(p.items[0], v.value)) {
            return fail(error, p, text(p.items[0]) + " is not true, false or a 32-bit whole number");
        }
        out.custom_config.values.push_back(std::move(v));
    }
    out.custom_config.present = true;
    return true;
}

// The port must match one of the capability ports as exact text.
bool read_io_config(const Node& n, Caps_Description& out, Parse_Error& error)
{
    const Property* port = n.property(L"port");
    if (!out.io.present)
        return fail(error, n, "no IO capabilities to choose from");
    if (!only(n, {L"port"}, true) || !port)
        return fail(error, n, "IO holds a port and nothing else");
    if (index_of(out.io.ports, port->text) < 0)
        return fail(error, *port, text(port->text) + " is not one of the ports");
    out.io_config.port = port->text;
    out.io_config.present = true;
    return true;
}

// Same structure as read_capabilities; each configuration reader checks its choice against what
// the capabilities hold.
bool read_configuration(const Node& root, const Node& config, Caps_Description& out, Parse_Error& error)
{
    std::vector<std::pair<std::wstring, const Node*>> sections;
    if (!only(config, {}, false))
        return fail(error, config, "Configuration holds only sections");
    if (!entries(root, config, sections, error))
        return false;
    for (const auto& s : sections) {
        bool ok = false;
        if (s.first == L"ResColorMem")
            ok = read_rcm_config(*s.second, out, error);
        else if (s.first == L"Media")
            ok = read_media_config(*s.second, out, error);
        else if (s.first == L"IO")
            ok = read_io_config(*s.second, out, error);
        else if (s.first == L"Custom")
            ok = read_custom_values(*s.second, out, error);
        else
            fail(error, *s.second, "unknown section");
        if (!ok)
            return false;
    }
    return true;
}

}

bool read_caps_description(const Node& root, Caps_Description& out, Parse_Error* error)
{
    // Resets out, so an object used before carries nothing into this read.
    out = Caps_Description();
    Parse_Error local;
    Parse_Error& e = error ? *error : local;
    // Resets the error, so fail() can record this read's first problem.
    e = Parse_Error();
    const Node* caps = find_node(root, L"\\Capabilities");
    const Node* config = find_node(root, L"\\Configuration");
    if (!caps)
        return fail(e, 0, "no Capabilities node");
    if (!config)
        return fail(e, 0, "no Configuration node");
    // The && runs the capabilities first and skips the configuration when they fail; the
    // configuration checks need the present flags set by the capabilities.
    return read_capabilities(root, *caps, out, e) && read_configuration(root, *config, out, e);
}

}
