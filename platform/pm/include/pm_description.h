// The parsed form of a driver description file (docs/drc-format.md): a tree
// of named nodes, links and properties, the text parser that builds it and
// the lookup of backslash paths in it.
//
// The parser reads UTF-8 text between two pointers and never past the end;
// it keeps names and values as wide text.
#pragma once

#include <string>
#include <vector>

namespace pm {

// Node kinds as the plot-model iterator reports them.
enum Node_Type { node_type_node = 1, node_type_link = 3 };

// Deepest nesting of nodes a description may have.
const int max_depth = 32;

struct Property {
    std::wstring name;
    // The line of its name in the file, for messages.
    int line = 0;
    // The value: a quoted text unescaped, or a bare list as written with
    // the blanks around it removed.
    std::wstring text;
    // A quoted text is one item; a bare list has one item per word.
    std::vector<std::wstring> items;
};

struct Node {
    std::wstring name;
    // The line of its name in the file (0 for the root), for messages.
    int line = 0;
    int type = node_type_node;
    // Links only: the absolute path they stand for.
    std::wstring target;
    // Child nodes and links, in file order.
    std::vector<Node> children;
    std::vector<Property> properties;

    // Exact, case-sensitive names; null when there is none.
    const Node* child(const std::wstring& name) const;
    const Property* property(const std::wstring& name) const;
};

struct Parse_Error {
    int line = 0;
    std::string message;
};

// Parses the text [begin, end) into the children and properties of root
// (which it clears first). False with the line and reason of the first
// error; root is then left empty.
bool parse_description(const char* begin, const char* end, Node& root, Parse_Error& error);

// The node at an absolute path ("\\" is root itself, "\\A\\B" its
// descendant), following links on the way and at the end; null when there
// is no such node or a link leads nowhere (or round in a circle).
const Node* find_node(const Node& root, const std::wstring& path);

// Reads a description file (a Windows path) whole, opened once as a
// regular file and within what a description can be (a few pages; 8 MiB at
// most): a pipe or a device is refused, never waited on. 0 when read; 1
// when there is no such file; 2 otherwise; `error` reads "PATH: reason"
// with the file-system path.
int read_description_file(const std::wstring& path, std::string& text, std::string& error);

// The description file of a driver module: <drive><folder><language>\<base>.DRC
// beside the module, the language being the host's language folder.
bool description_file_path(const std::wstring& driver_path, std::wstring& out);

// Says what is wrong with the description file at path for a user: missing,
// empty, a syntax error or a section the capabilities loader refuses, each
// with the file's name and, where there is one, the line and key. True
// when the loader would take the file.
bool check_description_file(const std::wstring& path, std::string& message);

// The property at node path + "\\" + property name; null when none.
const Property* find_property(const Node& root, const std::wstring& path);

}
