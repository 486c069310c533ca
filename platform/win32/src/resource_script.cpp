// Parser of the resource script a module carries in its .rsrc section
// (format in platform/win32/RESOURCES.md). Line based: each line is split
// into words and quoted strings, then read as one statement. The input is
// outside data, so every step is checked against the end of the text.
#include <cstdint>
#include <string>
#include <vector>

#include "text.h"
#include "win32_resources.h"

namespace {

// One token of a line: for a quoted token only text is filled, for a word only word, which then
// holds printable ASCII without '"' or '#'.
struct Token {
    bool quoted;
    std::string word;   // unquoted token, ASCII
    std::wstring text;  // quoted token, unescaped
};

// '\n' never reaches here because lines are split first; other controls such as '\v' fall to the
// "unexpected character" branch.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits one line (without its '\n') into tokens; a '#' outside a string
// ends the line.
bool tokenize(const char* p, const char* end, std::vector<Token>& tokens, std::string& error)
{
    // Cleared on entry so parse_resource_script can reuse one vector for every line.
    tokens.clear();
    while (p < end) {
        const auto c = static_cast<unsigned char>(*p);
        if (is_blank(*p)) {
            ++p;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            // Collects the UTF-8 bytes with escapes already resolved; the whole string is
            // converted to wide text once, at the closing quote.
            std::string raw;
            ++p;
            for (;;) {
                if (p == end) {
                    error = "unterminated string";
                    return false;
                }
                if (*p == '"')
                    break;
                // Only \\, \", \n and \t are accepted; a backslash at the end of the line counts
                // as an unterminated string.
                if (*p == '\\') {
                    if (++p == end) {
                        error = "unterminated string";
                        return false;
                    }
                    switch (*p) {
                    case '\\':
                        raw += '\\';
                        break;
                    case '"':
                        raw += '"';
                        break;
                    case 'n':
                        raw += '\n';
                        break;
                    case 't':
                        raw += '\t';
                        break;
                    default:
                        error = "unknown escape in string";
                        return false;
                    }
                } else if (static_cast<unsigned char>(*p) < 0x20 && *p != '\t') {
                    error = "control character in string";
                    return false;
                } else {
                    raw += *p;
                }
                ++p;
            }
            // The loop is left only on '"', so this steps past the closing quote.
            ++p;  // closing quote
            Token token{true, std::string(), std::wstring()};
            if (!win32::detail::utf8_to_wide(raw.data(), raw.data() + raw.size(), token.text)) {
                error = "string is not valid UTF-8";
                return false;
            }
            tokens.push_back(token);
        } else if (c > 0x20 && c < 0x7F) {
            const char* start = p;
            while (p<end&& * p> 0x20 && *p < 0x7F && *p != '"' && *p != '#')
                ++p;
            tokens.push_back(Token{false, std::string(start, p), std::wstring()});
        } else {
            error = "unexpected character outside a string";
            return false;
        }
    }
    return true;
}

// Reads the arguments of one statement in order; each reader names what it
// expected when the token is missing or wrong.
class Arguments {
public:
    // Holds references to the tokens and the error text, so both must outlive it; reading starts
    // at index 1, after the keyword.
    Arguments(const std::vector<Token>& tokens, std::string& error) : tokens_(tokens), error_(error) {}

    // Unsigned decimal from 0 to 65535; "70000" fails with "expected <what>" and the index does
    // not move.
    bool id(unsigned& out, const char* what)
    {
        std::int64_t value = 0;
        if (!decimal(value, what, false) || value > 65535)
            return fail(what);
        out = static_cast<unsigned>(value);
        return true;
    }

    // A control id may also be -1, the id of controls nobody addresses.
    bool control_id(unsigned& out)
    {
        // Checked before id() because decimal() refuses a sign for ids; -1 is stored as the
        // largest unsigned value.
        if (next_word() == "-1") {
            ++index_;
            out = static_cast<unsigned>(-1);
            return true;
        }
        return id(out, "control id");
    }

    bool integer(int& out, const char* what)
    {
        std::int64_t value = 0;
        // decimal() allows at most 10 digits, so the int64 cannot overflow; "-9999999999" is read
        // and then refused by the range check.
        if (!decimal(value, what, true) || value < INT32_MIN || value > INT32_MAX)
            return fail(what);
        out = static_cast<int>(value);
        return true;
    }

    // An optional 0x or 0X prefix is not counted in max_digits; with 8 digits the value fits in 32
    // bits. A bare "0x" keeps its prefix and fails on 'x'.
    bool hex(std::uint32_t& out, std::size_t max_digits, const char* what)
    {
        std::string word = next_word();
        if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X'))
            word.erase(0, 2);
        if (word.empty() || word.size() > max_digits)
            return fail(what);
        std::uint32_t value = 0;
        for (char c : word) {
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return fail(what);
            value = value << 4 | static_cast<std::uint32_t>(digit);
        }
        // The index advances only on success; any failure stops the whole parse, so it is never
        // rewound.
        ++index_;
        out = value;
        return true;
    }

    bool text(std::wstring& out, const char* what)
    {
        if (index_ >= tokens_.size() || !tokens_[index_].quoted)
            return fail(what);
        out = tokens_[index_++].text;
        return true;
    }

    // A C-style name: letters, digits and '_', not starting with a digit.
    bool identifier(std::wstring& out, const char* what)
    {
        const std::string word = next_word();
        if (word.empty() || (word[0] >= '0' && word[0] <= '9'))
            return fail(what);
        for (char c : word)
            if (!(c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
                return fail(what);
        // The word is pure ASCII, so widening each char keeps its value.
        out.assign(word.begin(), word.end());
        ++index_;
        return true;
    }

    // "[STYLE <hex>]"; the style stays 0 without it.
    bool style(unsigned& out)
    {
        out = 0;
        // Without STYLE the token is left in place, and finish() then reports it as trailing text.
        if (next_word() != "STYLE")
            return true;
        ++index_;
        std::uint32_t value = 0;
        if (!hex(value, 8, "style"))
            return false;
        out = value;
        return true;
    }

    // Lets translation() consume every remaining token.
    bool more() const { return index_ < tokens_.size(); }

    bool finish()
    {
        if (!more())
            return true;
        error_ = "unexpected text after the statement";
        return false;
    }

private:
    // The next token when it is a word, else "".
    std::string next_word() const
    {
        // A quoted token or the end of the line reads as "", which every reader below rejects.
        if (index_ >= tokens_.size() || tokens_[index_].quoted)
            return std::string();
        return tokens_[index_].word;
    }

    bool decimal(std::int64_t& out, const char* what, bool allow_sign)
    {
        const std::string word = next_word();
        // A lone "-" leaves i == size and fails; the 10-digit limit does not count the sign.
        std::size_t i = allow_sign && !word.empty() && word[0] == '-' ? 1 : 0;
        if (i == word.size() || word.size() - i > 10)
            return fail(what);
        std::int64_t value = 0;
        for (; i < word.size(); ++i) {
            if (word[i] < '0' || word[i] > '9')
                return fail(what);
            value = value * 10 + (word[i] - '0');
        }
        // A leading '-' can only get here when allow_sign is set, since otherwise the digit loop
        // fails on it.
        out = word[0] == '-' ? -value : value;
        ++index_;
        return true;
    }

    bool fail(const char* what)
    {
        error_ = std::string("expected ") + what;
        return false;
    }

    const std::vector<Token>& tokens_;
    std::string& error_;
    // Starts past the keyword in tokens[0].
    std::size_t index_ = 1;  // after the keyword
};

// Turns token lines into a ResourceTable. dialog_ is set by DIALOG and cleared by END; while it is
// set only CONTROL and END are accepted, so no other dialog is inserted while it points into the
// table.
class ScriptParser {
public:
    bool line(const std::vector<Token>& tokens, int number, std::string& error)
    {
        // Blank and comment-only lines give no tokens.
        if (tokens.empty())
            return true;
        if (tokens[0].quoted) {
            error = "expected a keyword";
            return false;
        }
        const std::string& keyword = tokens[0].word;
        Arguments args(tokens, error);
        if (dialog_ != nullptr) {
            if (keyword == "CONTROL")
                return control(args);
            if (keyword == "END") {
                dialog_ = nullptr;
                return args.finish();
            }
            error = "expected CONTROL or END inside DIALOG";
            return false;
        }
        if (keyword == "STRING")
            return string(args, error);
        if (keyword == "VERSION_TRANSLATION")
            return translation(args, error, false);
        if (keyword == "VERSION_TRANSLATION_BYTES")
            return translation(args, error, true);
        if (keyword == "DIALOG")
            return dialog(args, number, error);
        if (keyword == "BITMAP")
            return bitmap(args, error);
        if (keyword == "CONTROL" || keyword == "END")
            error = keyword + " outside DIALOG";
        else
            error = "unknown keyword " + keyword;
        return false;
    }

    // Line number of a DIALOG still waiting for its END, else 0.
    int open_dialog_line() const { return dialog_ != nullptr ? dialog_line_ : 0; }

    // parse_resource_script moves the table out once the whole script has been parsed.
    win32::ResourceTable& table() { return table_; }

private:
    bool string(Arguments& args, std::string& error)
    {
        unsigned id = 0;
        std::wstring text;
        if (!args.id(id, "string id") || !args.text(text, "quoted string") || !args.finish())
            return false;
        // On a duplicate id, emplace keeps the first string and reports the line as an error.
        if (!table_.strings.emplace(id, text).second)
            return twice("STRING", id, error);
        return true;
    }

    bool translation(Arguments& args, std::string& error, bool raw)
    {
        // Only one version block is allowed, in either of the two forms.
        if (table_.has_version) {
            error = "version block defined twice";
            return false;
        }
        std::vector<unsigned char> bytes;
        while (args.more()) {
            std::uint32_t value = 0;
            // In raw form each token is one byte of at most 2 hex digits; otherwise each token is
            // a 32-bit value stored as 4 bytes, e.g. 0x11223344 becomes 44 33 22 11.
            if (!args.hex(value, raw ? 2 : 8, raw ? "hex byte" : "hex translation"))
                return false;
            // Entries are stored little-endian, as in a Windows version block.
            for (int i = 0; i < (raw ? 1 : 4); ++i)
                bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
        }
        // A keyword with no values still marks the block present, with no translation bytes.
        table_.has_version = true;
        table_.translation = bytes;
        return true;
    }

    bool dialog(Arguments& args, int number, std::string& error)
    {
        win32::DialogTemplate dialog{};
        if (!args.id(dialog.id, "dialog id") || !args.text(dialog.caption, "quoted caption") ||
            !args.integer(dialog.x, "x") || !args.integer(dialog.y, "y") || !args.integer(dialog.cx, "cx") ||
            !args.integer(dialog.cy, "cy") || !args.style(dialog.style) || !args.finish())
            return false;
        const auto placed = table_.dialogs.emplace(dialog.id, dialog);
        if (!placed.second)
            return twice("DIALOG", dialog.id, error);
        // Points at the stored copy so the following CONTROL lines append to it; it is set only
        // after the insert succeeded.
        dialog_ = &placed.first->second;
        dialog_line_ = number;
        return true;
    }

    bool control(Arguments& args)
    {
        win32::DialogControl control{};
        if (!args.control_id(control.id) || !args.identifier(control.cls, "control class") ||
            !args.text(control.text, "quoted control text") || !args.integer(control.x, "x") ||
            !args.integer(control.y, "y") || !args.integer(control.cx, "cx") || !args.integer(control.cy, "cy") ||
            !args.style(control.style) || !args.finish())
            return false;
        // Controls are kept in script order.
        dialog_->controls.push_back(control);
        return true;
    }

    bool bitmap(Arguments& args, std::string& error)
    {
        // Width and height are read as ids, limiting them to 0..65535, which the int casts below
        // keep exactly.
        unsigned id = 0, width = 0, height = 0;
        if (!args.id(id, "bitmap id") || !args.id(width, "width") || !args.id(height, "height") || !args.finish())
            return false;
        const win32::BitmapResource bitmap{id, static_cast<int>(width), static_cast<int>(height)};
        if (!table_.bitmaps.emplace(id, bitmap).second)
            return twice("BITMAP", id, error);
        return true;
    }

    static bool twice(const char* kind, unsigned id, std::string& error)
    {
        error = std::string(kind) + " " + std::to_string(id) + " defined twice";
        return false;
    }

    win32::ResourceTable table_;
    win32::DialogTemplate* dialog_ = nullptr;
    int dialog_line_ = 0;
};

}  // namespace

namespace win32 {

// out is assigned only on success; error is optional and gets "line N: message".
bool parse_resource_script(const char* begin, const char* end, ResourceTable& out, std::string* error)
{
    std::string message;
    ScriptParser parser;
    std::vector<Token> tokens;
    const char* p = begin;
    // A byte-order mark is skipped only at the very start.
    if (end - p >= 3 && p[0] == '\xEF' && p[1] == '\xBB' && p[2] == '\xBF')
        p += 3;  // BOM
    int number = 1;
    for (; p < end; ++number) {
        const char* stop = p;
        while (stop < end && *stop != '\n')
            ++stop;
        if (!tokenize(p, stop, tokens, message) || !parser.line(tokens, number, message)) {
            if (error != nullptr)
                *error = "line " + std::to_string(number) + ": " + message;
            return false;
        }
        // A final line without '\n' ends with stop == end; a trailing '\n' sets p to end, so no
        // extra empty line is parsed.
        p = stop < end ? stop + 1 : end;
    }
    // The error names the line of the DIALOG that was never closed.
    if (parser.open_dialog_line() != 0) {
        if (error != nullptr)
            *error = "line " + std::to_string(parser.open_dialog_line()) + ": DIALOG without END";
        return false;
    }
    out = std::move(parser.table());
    return true;
}

}  // namespace win32
