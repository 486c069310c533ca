// Parser of the description text: nodes in braces, links and properties,
// with comments, quoted texts and bare word lists (docs/drc-format.md).
//
// Every read goes through the cursor's bounds check, so no input, however
// damaged, makes it look outside [begin, end). Nesting is bounded by
// max_depth, which also bounds the recursion.
#include "pm_description.h"

#include <windows.h>

#include <cstdio>
#include <set>

namespace pm {
namespace {

// Name bytes are ASCII only, so read_name can widen them one by one and error messages can narrow
// a name back without loss. Because '-' is a name character, "a->" reads as the name "a-" and
// fails, so a link arrow needs a blank before it.
bool is_name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A byte a bare word may hold: anything visible but the format's own marks.
bool is_word_char(char c)
{
    // Bytes from 0x80 up pass here so that UTF-8 words stay whole; decode_utf8 checks them
    // afterwards.
    unsigned char u = static_cast<unsigned char>(c);
    return u > 0x20 && u != 0x7F && c != '"' && c != '#' && c != '{' && c != '}' && c != '=';
}

// Gives a printable byte in quotes and anything else in hex: 'x' gives "'x'", a tab gives "byte
// 0x09". Either form fits in buf.
std::string describe_byte(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    char buf[16];
    if (u > 0x20 && u < 0x7F)
        std::snprintf(buf, sizeof buf, "'%c'", c);
    else
        std::snprintf(buf, sizeof buf, "byte 0x%02X", u);
    return buf;
}

// Strict UTF-8 to wide text; false on a malformed sequence.
bool decode_utf8(const std::string& bytes, std::wstring& out)
{
    out.clear();
    if (bytes.empty())
        return true;
    int n = static_cast<int>(bytes.size());
    // The first call only measures, with no output buffer; the second fills a string of exactly
    // that size. With MB_ERR_INVALID_CHARS, a malformed sequence makes either call return 0.
    int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), n, nullptr, 0);
    if (count <= 0)
        return false;
    out.resize(static_cast<std::size_t>(count));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), n, &out[0], count) == count;
}

class Parser {
public:
    // A leading UTF-8 byte order mark is skipped, so the first name may follow it directly.
    Parser(const char* begin, const char* end, Parse_Error& error) : m_p(begin), m_end(end), m_error(error)
    {
        static const char bom[] = "\xEF\xBB\xBF";
        if (m_end - m_p >= 3 && m_p[0] == bom[0] && m_p[1] == bom[1] && m_p[2] == bom[2])
            m_p += 3;
    }

    // At depth 0 the open line is never used; only the end of the text ends the top level.
    bool parse_file(Node& root) { return parse_items(root, 0, 0); }

private:
    bool at_end() const { return m_p >= m_end; }
    // Gives '\0' at the end, so callers can test the next byte without checking bounds themselves.
    char peek() const { return m_p < m_end ? *m_p : '\0'; }
    bool peek_is(char c) const { return m_p < m_end && *m_p == c; }

    // Only called when at_end() is false. It is the only step that counts lines, so a loop that
    // may cross a line end must use it.
    void advance()
    {
        if (*m_p == '\n')
            ++m_line;
        ++m_p;
    }

    bool fail(const std::string& message) { return fail_at(m_line, message); }

    bool fail_at(int line, const std::string& message)
    {
        m_error.line = line;
        m_error.message = message;
        return false;
    }

    // Stops on the '\n' without taking it, so skip_space counts that line through advance().
    void skip_comment()
    {
        while (!at_end() && *m_p != '\n')
            ++m_p;
    }

    // Blanks, line ends and comments between items.
    void skip_space()
    {
        while (!at_end()) {
            if (is_blank(*m_p) || *m_p == '\n')
                advance();
            else if (*m_p == '#')
                skip_comment();
            else
                return;
        }
    }

    // Line ends stay put, because a value must start on the line of its '='.
    void skip_blanks()
    {
        while (!at_end() && is_blank(*m_p))
            ++m_p;
    }

    std::wstring read_name()
    {
        std::wstring name;
        while (!at_end() && is_name_char(*m_p))
            name += static_cast<wchar_t>(*m_p++);
        return name;
    }

    // Items up to the closing brace of the node opened on open_line
    // (depth 0: up to the end of the text).
    bool parse_items(Node& node, int depth, int open_line)
    {
        // One set per node, shared by children and properties, so "a {" and "a =" in one node
        // collide. Each nested node gets its own set through the recursion.
        std::set<std::wstring> names;
        for (;;) {
            skip_space();
            if (at_end()) {
                if (depth > 0)
                    return fail_at(open_line, "missing '}' for the node opened here");
                return true;
            }
            if (*m_p == '}') {
                if (depth == 0)
                    return fail("'}' without a node to close");
                ++m_p;
                return true;
            }
            if (!is_name_char(*m_p))
                return fail("expected a name, found " + describe_byte(*m_p));
            // The item's line is taken before reading it, so a node or property reports the line
            // where its name stands.
            int line = m_line;
            std::wstring name = read_name();
            if (!names.insert(name).second)
                return fail("duplicate name '" + std::string(name.begin(), name.end()) + "'");
            if (!parse_item(node, name, line, depth))
                return false;
        }
    }

    bool parse_item(Node& node, const std::wstring& name, int line, int depth)
    {
        // Blank lines and comments may stand between a name and its '{', '=' or '->'.
        skip_space();
        if (peek_is('{')) {
            // The root is depth 0 and each '{' adds one, so at most max_depth nested calls of
            // parse_items are active.
            if (depth + 1 > max_depth)
                return fail("nodes nested deeper than " + std::to_string(max_depth) + " levels");
            ++m_p;
            // The child is added before its contents are parsed. On a failure it stays half
            // filled, and parse_description then clears the whole tree.
            node.children.emplace_back();
            Node& child = node.children.back();
            child.name = name;
            child.line = line;
            return parse_items(child, depth + 1, line);
        }
        // A property is added only after its value parses, so a failed value leaves no entry.
        if (peek_is('=')) {
            ++m_p;
            Property property;
            property.name = name;
            property.line = line;
            if (!parse_value(property))
                return false;
            node.properties.push_back(std::move(property));
            return true;
        }
        if (peek_is('-') && m_end - m_p >= 2 && m_p[1] == '>') {
            m_p += 2;
            Node link;
            link.name = name;
            link.line = line;
            link.type = node_type_link;
            if (!parse_link_target(link.target))
                return false;
            node.children.push_back(std::move(link));
            return true;
        }
        // The two messages differ only in naming the end of the text or the byte found.
        if (at_end())
            return fail("expected '{', '=' or '->' after the name, found the end of the text");
        return fail("expected '{', '=' or '->' after the name, found " + describe_byte(*m_p));
    }

    bool parse_value(Property& property)
    {
        // Only blanks are skipped, so "x =" followed by a line end is a missing value rather than
        // taking the next line.
        skip_blanks();
        if (peek_is('"')) {
            ++m_p;
            if (!parse_quoted(property.text))
                return false;
            // A quoted value has a single item equal to its text, so index 0 and index -1 read
            // alike.
            property.items.push_back(property.text);
            return true;
        }
        return parse_bare(property);
    }

    bool parse_quoted(std::wstring& text)
    {
        std::string bytes;
        for (;;) {
            // Quoted text ends on its own line. Only \\, \" and \n escapes are accepted.
            if (at_end() || *m_p == '\n')
                return fail("text without its closing '\"'");
            char c = *m_p++;
            if (c == '"')
                break;
            if (c == '\\') {
                // At the end of the text peek() gives '\0', which falls to the unknown escape
                // error.
                char e = peek();
                if (e == '\\' || e == '"')
                    bytes += e;
                else if (e == 'n')
                    bytes += '\n';
                else
                    return fail("unknown escape in text");
                ++m_p;
                continue;
            }
            // Control bytes other than tab must be written as escapes; \n is the only one there
            // is.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
                return fail("control character (" + describe_byte(c) + ") in text");
            bytes += c;
        }
        if (!decode_utf8(bytes, text))
            return fail("text is not valid UTF-8");
        return true;
    }

    // Words up to the end of the line, a comment or a closing brace.
    bool parse_bare(Property& property)
    {
        // Each word becomes one item. The text spans from the first word to the end of the last,
        // so inner blanks are kept and trailing ones are dropped. For "a  b  # c", the items are
        // "a" and "b" and the text is "a  b".
        const char* start = m_p;
        const char* last = m_p;
        // Stopping at '}' lets a value close its node on the same line, as in "n { x = 1 }".
        while (!at_end() && *m_p != '\n' && *m_p != '#' && *m_p != '}') {
            if (is_blank(*m_p)) {
                ++m_p;
                continue;
            }
            if (!is_word_char(*m_p))
                return fail("unexpected " + describe_byte(*m_p) + " in a value");
            const char* word = m_p;
            while (!at_end() && is_word_char(*m_p))
                ++m_p;
            std::wstring item;
            if (!decode_utf8(std::string(word, m_p), item))
                return fail("value is not valid UTF-8");
            property.items.push_back(std::move(item));
            last = m_p;
        }
        // An empty value, or one of only blanks, before a line end, comment or brace fails here.
        if (property.items.empty())
            return fail("missing value");
        return decode_utf8(std::string(start, last), property.text) || fail("value is not valid UTF-8");
    }

    // An absolute path of names: "\\" alone or "\\name\\name...".
    bool parse_link_target(std::wstring& target)
    {
        // For example, "\\a\\b" gives the target "\a\b".
        skip_blanks();
        if (!peek_is('\\'))
            return fail("a link needs an absolute path starting with '\\'");
        target.clear();
        while (peek_is('\\')) {
            ++m_p;
            target += L'\\';
            std::wstring segment = read_name();
            if (segment.empty()) {
                // An empty segment is allowed only as the whole path "\" followed by something
                // that is not a word byte. "\a\" fails here.
                if (target.size() == 1 && (at_end() || !is_word_char(*m_p)))
                    return true;
                return fail("empty or invalid name in link path");
            }
            target += segment;
        }
        // Catches a word byte that is not a name byte right after a segment, such as "\a$".
        if (!at_end() && is_word_char(*m_p))
            return fail("invalid name in link path");
        return true;
    }

    const char* m_p;
    const char* m_end;
    // Lines are counted from 1.
    int m_line = 1;
    // The caller's error record, filled only by fail_at.
    Parse_Error& m_error;
};

}

bool parse_description(const char* begin, const char* end, Node& root, Parse_Error& error)
{
    // The root is emptied and the error reset first, so results from an earlier call never mix
    // with this one.
    root.children.clear();
    root.properties.clear();
    error = Parse_Error();
    // A null start or a reversed range fails without parsing; equal pointers parse as an empty,
    // valid text.
    if (!begin || end < begin) {
        error.message = "no text";
        return false;
    }
    Parser parser(begin, end, error);
    if (parser.parse_file(root))
        return true;
    // On any failure the caller gets an empty tree, never part of one.
    root.children.clear();
    root.properties.clear();
    return false;
}

}
