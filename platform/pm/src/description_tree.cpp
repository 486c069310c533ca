// Lookup in a description tree: children and properties by name, and
// backslash paths that may pass through links.
#include "pm_description.h"

namespace pm {
namespace {

// Links one lookup may follow in all; stops circles and chains of links
// whose targets hold further links from running away.
const int max_link_steps = 64;

const Node* resolve(const Node& root, const std::wstring& path, int& steps);

const Node* follow(const Node& root, const Node* node, int& steps)
{
    if (!node || node->type != node_type_link)
        return node;
    if (++steps > max_link_steps)
        return nullptr;
    return resolve(root, node->target, steps);
}

const Node* resolve(const Node& root, const std::wstring& path, int& steps)
{
    if (path.empty() || path[0] != L'\\')
        return nullptr;
    const Node* current = &root;
    std::size_t pos = 1;
    while (pos < path.size()) {
        std::size_t next = path.find(L'\\', pos);
        if (next == std::wstring::npos)
            next = path.size();
        if (next == pos || next + 1 == path.size())
            return nullptr;
        current = follow(root, current->child(path.substr(pos, next - pos)), steps);
        if (!current)
            return nullptr;
        pos = next + 1;
    }
    return current;
}

}

const Node* Node::child(const std::wstring& wanted) const
{
    for (const Node& c : children)
        if (c.name == wanted)
            return &c;
    return nullptr;
}

const Property* Node::property(const std::wstring& wanted) const
{
    for (const Property& p : properties)
        if (p.name == wanted)
            return &p;
    return nullptr;
}

const Node* find_node(const Node& root, const std::wstring& path)
{
    int steps = 0;
    return resolve(root, path, steps);
}

const Property* find_property(const Node& root, const std::wstring& path)
{
    std::size_t last = path.rfind(L'\\');
    if (last == std::wstring::npos || last + 1 == path.size())
        return nullptr;
    const Node* node = find_node(root, last == 0 ? std::wstring(L"\\") : path.substr(0, last));
    return node ? node->property(path.substr(last + 1)) : nullptr;
}

}
