// PM_Object: loading description files into the tree, iterating nodes and
// reading properties; PM_Iterator; the compound-text split.
#include "pm.h"

#include <windows.h>

#include <safeio.h>
#include <win32_host.h>

#include <cstring>
#include <memory>

#include "pm_description.h"

namespace {

const wchar_t* const revision = L"$Workfile: pm $";

// Throws a pointer to a heap object, so handlers must catch HT_Error*.
[[noreturn]] void raise(const std::wstring& detail)
{
    throw new HT_Error(nullptr, 0, L"PM_Object::load", detail.c_str(), revision);
}

// Byte by byte, so only ASCII converts correctly; parser messages are ASCII.
std::wstring widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Without MB_ERR_INVALID_CHARS the conversion does not reject malformed bytes; a count of zero or
// less gives an empty string.
std::wstring widen_utf8(const std::string& text)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string read_file(const wchar_t* path)
{
    std::string text, error;
    if (pm::read_description_file(path, text, error) != 0) {
        // The reason, without the file-system name the reader put first.
        const std::string name = win32::unix_path(path);
        // For example, with name "/d/a.drc" and error "/d/a.drc: No such file", only "No such
        // file" remains.
        if (!name.empty() && error.compare(0, name.size() + 2, name + ": ") == 0)
            error.erase(0, name.size() + 2);
        raise(L"cannot open " + std::wstring(path) + L": " + widen_utf8(error));
    }
    return text;
}

// Moves every child and property of `from` into `into`, replacing entries of
// the same name (a node may replace a property and the other way round).
void attach(pm::Node& into, pm::Node&& from)
{
    // Removes at most one child and one property of the name. Names stay unique because each
    // parsed node arrives without duplicates and every entry drops its namesake before it goes in.
    auto drop = [&into](const std::wstring& name) {
        for (auto it = into.children.begin(); it != into.children.end(); ++it)
            if (it->name == name) {
                into.children.erase(it);
                break;
            }
        for (auto it = into.properties.begin(); it != into.properties.end(); ++it)
            if (it->name == name) {
                into.properties.erase(it);
                break;
            }
    };
    // `from` is left with moved-from entries; the caller discards it.
    for (pm::Node& c : from.children) {
        drop(c.name);
        into.children.push_back(std::move(c));
    }
    for (pm::Property& p : from.properties) {
        drop(p.name);
        into.properties.push_back(std::move(p));
    }
}

}

PM_Iterator::PM_Iterator(std::vector<std::pair<HT_String, int>> entries) : m_entries(std::move(entries)) {}

PM_Iterator::~PM_Iterator() = default;

// Hands out the snapshot taken when the iterator was made, in child order, then false from then
// on.
bool PM_Iterator::nextNode(HT_String& name, int& type)
{
    if (m_next >= m_entries.size())
        return false;
    name = m_entries[m_next].first;
    type = m_entries[m_next].second;
    ++m_next;
    return true;
}

// The error handler is not kept; failures surface as thrown HT_Error pointers.
PM_Object::PM_Object(HT_Smart_Pointer<HT_Error_Handler>) {}

PM_Object::~PM_Object() = default;

void PM_Object::load(const wchar_t* path, int file_type, const wchar_t* root)
{
    if (!path)
        raise(L"no file name");
    if (file_type != driver_description)
        raise(L"file type " + std::to_wstring(file_type) + L" is not a driver description (" +
              std::to_wstring(driver_description) + L")");
    // Without a root, the file's items go into the top of the tree.
    std::wstring root_path = root ? root : L"\\";
    // Checked before reading so that a bad root never depends on the file.
    if (!pm::find_node(m_root, root_path))
        raise(L"no node " + root_path);

    // Throws if the file cannot be read, before the tree is touched.
    std::string text = read_file(path);
    // Parsing into a separate tree keeps a load all or nothing: m_root changes only after the
    // whole file has parsed.
    pm::Node loaded;
    pm::Parse_Error error;
    if (!pm::parse_description(text.data(), text.data() + text.size(), loaded, error))
        raise(std::wstring(path) + L", line " + std::to_wstring(error.line) + L": " + widen(error.message));
    // find_node answers a pointer into the tree; the tree is ours to change.
    attach(const_cast<pm::Node&>(*pm::find_node(m_root, root_path)), std::move(loaded));
}

PM_Iterator* PM_Object::newIterator(const wchar_t* path, int depth)
{
    // Only one level of children is listed; any other depth, like a null path, gives no iterator.
    if (!path || depth != 1)
        return nullptr;
    const pm::Node* node = pm::find_node(m_root, path);
    if (!node)
        return nullptr;
    std::vector<std::pair<HT_String, int>> entries;
    entries.reserve(node->children.size());
    for (const pm::Node& c : node->children)
        entries.emplace_back(HT_String(c.name), c.type);
    // The caller owns the returned iterator. It holds copies, so later loads do not change it.
    return new PM_Iterator(std::move(entries));
}

// Index -1 gives the whole text, and other indexes give single items. For "a  b", -1 gives "a  b",
// 0 gives "a", 1 gives "b" and 2 gives null.
const std::wstring* PM_Object::property_text(const wchar_t* path, int index) const
{
    if (!path)
        return nullptr;
    const pm::Property* property = pm::find_property(m_root, path);
    if (!property)
        return nullptr;
    if (index == -1)
        return &property->text;
    if (index < 0 || static_cast<std::size_t>(index) >= property->items.size())
        return nullptr;
    return &property->items[static_cast<std::size_t>(index)];
}

long PM_Object::getPropertySize(const wchar_t* path, int index)
{
    const std::wstring* text = property_text(path, index);
    if (!text)
        return -1;
    // Counts the terminating null: "ab" needs 3 * sizeof(wchar_t) bytes. -1 means no such property
    // or item.
    return static_cast<long>((text->size() + 1) * sizeof(wchar_t));
}

bool PM_Object::GetProperty(const wchar_t* path, wchar_t* buffer, long bytes, int index)
{
    const std::wstring* text = property_text(path, index);
    if (!text || bytes < 0)
        return false;
    // Odd bytes round down. A buffer smaller than getPropertySize gets the leading characters
    // without a null and still returns true.
    std::size_t count = static_cast<std::size_t>(bytes) / sizeof(wchar_t);
    if (count > text->size() + 1)
        count = text->size() + 1;
    // A zero-byte buffer succeeds without being touched, even if null.
    if (count == 0)
        return true;
    if (!buffer)
        return false;
    std::memcpy(buffer, text->c_str(), count * sizeof(wchar_t));
    return true;
}

bool extract_compound_str_ex(const wchar_t* compound, HT_String& first, HT_String& second)
{
    if (!compound)
        return false;
    // Exactly one '|' is required: "a|b" gives "a" and "b", and "|b" gives "" and "b". "ab" and
    // "a|b|c" fail.
    const wchar_t* bar = std::wcschr(compound, L'|');
    if (!bar || std::wcschr(bar + 1, L'|'))
        return false;
    first = std::wstring(compound, bar);
    second = std::wstring(bar + 1);
    return true;
}

namespace pm {

// Returns 0 when read, 1 when the path cannot be mapped or the file is missing, and 2 on any other
// failure, with the reason in error for 1 and 2.
int read_description_file(const std::wstring& path, std::string& text, std::string& error)
{
    // A description is a few pages; a larger file is no description.
    constexpr long long max_bytes = 8ll << 20;
    const std::string name = win32::unix_path(path.c_str());
    if (name.empty()) {
        error = "cannot map the path to a file";
        return 1;
    }
    // Reads at most max_bytes, 8 MiB.
    switch (safeio::read_input(name, safeio::Kind::file, max_bytes, text, error)) {
    case safeio::Read::read:
        return 0;
    case safeio::Read::missing:
        return 1;
    case safeio::Read::failed:
        break;
    }
    // Reached for Read::failed and for any result the switch does not name.
    return 2;
}

}  // namespace pm
