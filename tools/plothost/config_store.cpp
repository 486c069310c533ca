// Reading and writing the host's configuration file.
#include "config_store.h"
#include "driver_host.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string trim(const std::string& s)
{
    std::size_t b = s.find_first_not_of(" \t\r");
    std::size_t e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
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

struct Parts {
    HT_Smart_Pointer<HT_Plotter_Configuration> config;
    HT_Smart_Pointer<HT_Plotter_Capabilities> caps;
};

bool apply(const Parts& parts, const std::string& key, const std::string& value, std::string& error)
{
    long long n = 0;
    if (key.rfind("item.", 0) == 0) {
        std::istringstream in(value);
        std::string kind, rest;
        in >> kind;
        std::getline(in, rest);
        HT_Smart_Pointer<HT_Custom_Configurations> custom = parts.config->get_custom_configuration();
        HT_Smart_Pointer<HT_Custom_Config_Item> item =
            custom ? custom->find_item(widen(key.substr(5)).c_str()) : nullptr;
        if (!item)
            return true;
        bool b = false;
        if (kind == "bool" && parse_bool(rest, b)) {
            HT_Std_Boolean_Custom_Data data(b);
            item->set_data(&data);
            return true;
        }
        if (kind == "long" && parse_long(rest, n)) {
            HT_Std_Long_Custom_Data data(static_cast<LONG>(n));
            item->set_data(&data);
            return true;
        }
        error = "bad value for " + key;
        return false;
    }
    if (key == "res_color_mem.entry" || key == "res_color_mem.resolution") {
        HT_Smart_Pointer<HT_ResColorMem_Configuration> rcm = parts.config->get_res_color_mem_configuration();
        if (!rcm || !parse_long(value, n)) {
            error = "bad value for " + key;
            return false;
        }
        HT_Smart_Pointer<HT_ResColorMem_Capabilities> rcm_caps =
            parts.caps ? parts.caps->get_res_color_mem_capabilities() : nullptr;
        if (key == "res_color_mem.entry") {
            HT_Smart_Pointer<HT_ResColorMem> entry = rcm_caps && n >= 0 && n < rcm_caps->get_entry_count()
                                                         ? rcm_caps->get_entry(static_cast<int>(n))
                                                         : nullptr;
            if (!entry) {
                error = "no resolution/colour/memory entry " + value;
                return false;
            }
            rcm->set_selected_entry(static_cast<int>(n));
            rcm->set_colors(entry->get_colors());
        } else {
            rcm->set_selected_resolution(static_cast<int>(n));
        }
        return true;
    }
    if (key == "media.source" || key == "media.size") {
        HT_Smart_Pointer<HT_Media_Configuration> media = parts.config->get_media_configuration();
        if (!media) {
            error = "no media configuration";
            return false;
        }
        if (key == "media.source") {
            media->set_source_name(widen(value).c_str());
            return true;
        }
        HT_Smart_Pointer<HT_Media_Capabilities> caps = parts.caps ? parts.caps->get_media_capabilities() : nullptr;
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
        error = "unknown media size " + value;
        return false;
    }
    if (key == "io.port") {
        if (HT_Smart_Pointer<HT_Plotter_IO_Configuration> io = parts.config->get_io_configuration())
            io->set_port_name(widen(value).c_str());
        return true;
    }
    error = "unknown setting " + key;
    return false;
}

}

bool load_configuration(const std::string& path, const HT_Plotter_Definition& definition, std::string& error)
{
    std::ifstream in(path);
    if (!in)
        return true;
    Parts parts{definition.get_plotter_configuration(), definition.get_plotter_capabilities()};
    if (!parts.config) {
        error = "the definition has no configuration";
        return false;
    }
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
        if (!apply(parts, trim(line.substr(0, eq)), trim(line.substr(eq + 1)), error)) {
            error = path + ":" + std::to_string(number) + ": " + error;
            return false;
        }
    }
    return true;
}

bool save_configuration(const std::string& path, const HT_Plotter_Definition& definition, std::string& error)
{
    HT_Smart_Pointer<HT_Plotter_Configuration> config = definition.get_plotter_configuration();
    if (!config) {
        error = "the definition has no configuration";
        return false;
    }
    std::ostringstream out;
    out << "# plothost plotter configuration\n";
    if (HT_Smart_Pointer<HT_ResColorMem_Configuration> rcm = config->get_res_color_mem_configuration()) {
        out << "res_color_mem.entry = " << rcm->get_selected_entry() << "\n";
        out << "res_color_mem.resolution = " << rcm->get_selected_resolution() << "\n";
    }
    if (HT_Smart_Pointer<HT_Media_Configuration> media = config->get_media_configuration()) {
        out << "media.source = " << utf8(media->get_source_name().str()) << "\n";
        out << "media.size = " << utf8(media->get_size_name().str()) << "\n";
    }
    if (HT_Smart_Pointer<HT_Plotter_IO_Configuration> io = config->get_io_configuration())
        out << "io.port = " << utf8(io->get_port_name().str()) << "\n";
    if (HT_Smart_Pointer<HT_Custom_Configurations> custom = config->get_custom_configuration()) {
        for (int i = 0; i < custom->get_item_count(); ++i) {
            HT_Smart_Pointer<HT_Custom_Config_Item> item = custom->get_item(i);
            HT_Smart_Pointer<HT_Custom_Data> data = item->get_data();
            if (auto b = HT_dynamic_pointer_cast<HT_Std_Boolean_Custom_Data>(data))
                out << "item." << utf8(item->get_name().str()) << " = bool " << (b->get_value() ? 1 : 0) << "\n";
            else if (auto l = HT_dynamic_pointer_cast<HT_Std_Long_Custom_Data>(data))
                out << "item." << utf8(item->get_name().str()) << " = long " << l->get_value() << "\n";
        }
    }
    // Write beside and rename, so a failed write never leaves half a file.
    std::string temp = path + ".new";
    {
        std::ofstream file(temp, std::ios::trunc);
        file << out.str();
        file.flush();
        if (!file) {
            error = "cannot write " + temp;
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot replace " + path;
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

bool set_item_value(const HT_Plotter_Definition& definition, const std::wstring& name, const std::string& text)
{
    Parts parts{definition.get_plotter_configuration(), definition.get_plotter_capabilities()};
    HT_Smart_Pointer<HT_Custom_Configurations> custom =
        parts.config ? parts.config->get_custom_configuration() : nullptr;
    HT_Smart_Pointer<HT_Custom_Config_Item> item = custom ? custom->find_item(name.c_str()) : nullptr;
    if (!item)
        return false;
    HT_Smart_Pointer<HT_Custom_Data> data = item->get_data();
    std::string error;
    if (HT_dynamic_pointer_cast<HT_Std_Boolean_Custom_Data>(data))
        return apply(parts, "item." + utf8(name), "bool " + text, error);
    return apply(parts, "item." + utf8(name), "long " + text, error);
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
    return apply(parts, key, value, error);
}

std::wstring item_value_text(const HT_Custom_Config_Item& item)
{
    HT_Smart_Pointer<HT_Custom_Data> data = item.get_data();
    if (auto b = HT_dynamic_pointer_cast<HT_Std_Boolean_Custom_Data>(data))
        return b->get_value() ? L"true" : L"false";
    if (auto l = HT_dynamic_pointer_cast<HT_Std_Long_Custom_Data>(data))
        return std::to_wstring(l->get_value());
    return L"(no data)";
}
