// The description parser: accepted texts and the trees they give, refused
// texts and the line each is refused on, path lookup through links, and
// damaged copies of the VELKO file that must never crash it.
#include "pm_description.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

std::string narrow(const std::wstring& w)
{
    std::string s;
    for (wchar_t c : w)
        s += c < 0x80 ? static_cast<char>(c) : '?';
    return s;
}

// A node's content in one line: properties as name=text[item|item], then
// children as name{...} and links as name->target.
std::string dump(const pm::Node& node)
{
    std::string out;
    // All properties are written before any child, whatever their order in the text: "A { B { } c
    // = \"d\" }" dumps as "A{c=d[d];B{}}".
    for (const pm::Property& p : node.properties) {
        out += narrow(p.name) + "=" + narrow(p.text) + "[";
        for (std::size_t i = 0; i < p.items.size(); ++i)
            out += (i ? "|" : "") + narrow(p.items[i]);
        // Each property ends in ';' even when it has no items, so an empty quoted value shows as
        // "a=[];".
        out += "];";
    }
    for (const pm::Node& c : node.children) {
        // Link children are told apart by their type and shown with their target without
        // recursing; every other child is dumped recursively inside braces.
        if (c.type == pm::node_type_link)
            out += narrow(c.name) + "->" + narrow(c.target) + ";";
        else
            out += narrow(c.name) + "{" + dump(c) + "}";
    }
    return out;
}

// Hands the parser a begin and an end pointer rather than a terminated string, so texts may hold
// zero bytes, as the "zero byte in a value" case needs.
bool parse(const std::string& text, pm::Node& root, pm::Parse_Error& error)
{
    // An exact-size copy, so that AddressSanitizer sees any read past the end.
    std::unique_ptr<char[]> copy(new char[text.size() + 1]);
    std::copy(text.begin(), text.end(), copy.get());
    return pm::parse_description(copy.get(), copy.get() + text.size(), root, error);
}

// Builds `levels` opening lines and then as many closing lines, each on its own line; nested(2)
// gives "n {\nn {\n}\n}\n", so the opening that goes one level too deep sits on line max_depth +
// 1.
std::string nested(int levels)
{
    std::string s;
    for (int i = 0; i < levels; ++i)
        s += "n {\n";
    for (int i = 0; i < levels; ++i)
        s += "}\n";
    return s;
}

// One accepted text and the dump its tree must give.
struct Good_Case {
    const char* what;
    const char* text;
    const char* tree;
};

// Names the case in test listings.
void PrintTo(const Good_Case& c, std::ostream* os) { *os << c.what; }

// Bare word values keep their text as written, inner blanks and tabs included, minus the trailing
// comment and blanks, but split into items on blanks: "1  2\t3   # note" gives text "1  2\t3" and
// items 1, 2 and 3. A quoted value gives one item equal to its text, and an empty quoted one gives
// none.
static const Good_Case good_cases[] = {
    {"empty text", "", ""},
    {"only comments and blanks", "# one\n   \t\n# two", ""},
    {"quoted text", "a = \"x y\"", "a=x y[x y];"},
    {"escapes", "a = \"q\\\"b\\\\s\\nt\"", "a=q\"b\\s\nt[q\"b\\s\nt];"},
    {"empty quoted text", "a = \"\"", "a=[];"},
    {"bare words keep inner blanks", "a = 1  2\t3   # note", "a=1  2\t3[1|2|3];"},
    {"bare words with marks", "p = IP_127.0.0.1 LPT1: -2.5 \\x",
     "p=IP_127.0.0.1 LPT1: -2.5 \\x[IP_127.0.0.1|LPT1:|-2.5|\\x];"},
    {"nested nodes", "A {\n B {\n  c = 1\n }\n}", "A{B{c=1[1];}}"},
    {"one line node", "A { x = 1 }", "A{x=1[1];}"},
    {"brace on the next line", "A\n{\n}\n", "A{}"},
    {"properties and children", "A { B { } c = \"d\" }", "A{c=d[d];B{}}"},
    {"links", "L -> \\A\\B  # old name\nR -> \\", "L->\\A\\B;R->\\;"},
    {"name characters", "a-b.C_9 = x", "a-b.C_9=x[x];"},
    {"same name in two nodes", "A { x = 1 } B { x = 2 }", "A{x=1[1];}B{x=2[2];}"},
    {"byte order mark and CRLF",
     "\xEF\xBB\xBF"
     "A {\r\n  x = 1\r\n}\r\n",
     "A{x=1[1];}"},
    {"two items on a line", "a = \"1\" b = \"2\"", "a=1[1];b=2[2];"},
};

class Good_Text : public ::testing::TestWithParam<Good_Case> {};

TEST_P(Good_Text, GivesTheTree)
{
    pm::Node root;
    pm::Parse_Error error;
    // On a refusal the failure message shows the line and the parser's message, so a broken case
    // can be found at once.
    ASSERT_TRUE(parse(GetParam().text, root, error)) << "line " << error.line << ": " << error.message;
    EXPECT_EQ(dump(root), GetParam().tree);
}

INSTANTIATE_TEST_SUITE_P(Parser, Good_Text, ::testing::ValuesIn(good_cases));

// Checks that UTF-8 in quoted text and in bare words arrives as wide characters, and that a bare
// value with a blank still splits into two items.
TEST(Parser, DecodesUtf8)
{
    pm::Node root;
    pm::Parse_Error error;
    ASSERT_TRUE(
        parse("A {\n  size = \"Gr\xC3\xB6\xC3\x9F"
              "e \xE2\x82\xAC\"\n  word = \xC3\xA9t\xC3\xA9 x\n}\n",
              root, error))
        << error.message;
    ASSERT_EQ(root.children.size(), 1u);
    const pm::Property* size = root.children[0].property(L"size");
    const pm::Property* word = root.children[0].property(L"word");
    ASSERT_TRUE(size && word);
    EXPECT_EQ(size->text, L"Gr\u00F6\u00DFe \u20AC");
    EXPECT_EQ(word->text, L"\u00E9t\u00E9 x");
    ASSERT_EQ(word->items.size(), 2u);
    EXPECT_EQ(word->items[0], L"\u00E9t\u00E9");
}

TEST(Parser, AcceptsTheDeepestNesting)
{
    pm::Node root;
    pm::Parse_Error error;
    // The limit itself is accepted; the "nesting too deep" bad case checks that one level more is
    // refused.
    EXPECT_TRUE(parse(nested(pm::max_depth), root, error)) << error.message;
}

// One refused text, the line the error must name, and a piece of text the message must contain.
struct Bad_Case {
    const char* what;
    std::string text;
    int line;
    const char* reason;  // a part of the message
};

// Names the case in test listings.
void PrintTo(const Bad_Case& c, std::ostream* os) { *os << c.what; }

static const Bad_Case bad_cases[] = {
    {"node never closed", "A {\n  B {\n  }\n\n", 1, "missing '}'"},
    {"inner node never closed", "A {\n}\nB {\n  C {\n}\n", 3, "missing '}'"},
    {"closing brace alone", "\n}", 2, "without a node"},
    {"one closing brace too many", "A { a = 1 }}", 1, "without a node"},
    {"text not closed", "a = \"x", 1, "closing"},
    {"text running over the line end", "\na = \"x\ny\"", 2, "closing"},
    {"unknown escape", "\n\na = \"\\q\"", 3, "escape"},
    {"control character in text", "a = \"x\x01y\"", 1, "control"},
    {"value missing at line end", "a =\nb = 1", 1, "missing value"},
    {"value missing before comment", "a = # none", 1, "missing value"},
    {"value missing before brace", "A { a = }", 1, "missing value"},
    {"quote inside bare words", "a = x\"y\"", 1, "in a value"},
    {"brace opening a value", "a = {", 1, "in a value"},
    {"zero byte in a value", std::string("a = x\0y", 7), 1, "byte 0x00"},
    {"name at the end", "A { }\nb", 2, "end of the text"},
    {"two names", "a b = 1", 1, "after the name"},
    {"no name", "\n*x = 1", 2, "expected a name"},
    {"duplicate property", "a = 1\nb = 2\na = 3", 3, "duplicate name 'a'"},
    {"node and property of one name", "A { }\nA = 1", 2, "duplicate name 'A'"},
    {"relative link", "L -> A", 1, "absolute path"},
    {"link ending in a backslash", "L -> \\A\\", 1, "link path"},
    {"link with an empty name", "L -> \\\\A", 1, "link path"},
    {"link with a bad name", "L -> \\A$", 1, "link path"},
    {"invalid UTF-8 in text", "x = 1\na = \"\xFF\"", 2, "UTF-8"},
    {"invalid UTF-8 in words", "a = ok \xC3(", 1, "UTF-8"},
    {"nesting too deep", nested(pm::max_depth + 1), pm::max_depth + 1, "deeper"},
};

class Bad_Text : public ::testing::TestWithParam<Bad_Case> {};

TEST_P(Bad_Text, IsRefusedOnItsLine)
{
    pm::Node root;
    // The root starts with a property so that the final checks show a refused parse empties the
    // root and does not leave earlier or partial content behind.
    root.properties.emplace_back();
    pm::Parse_Error error;
    ASSERT_FALSE(parse(GetParam().text, root, error));
    EXPECT_EQ(error.line, GetParam().line) << error.message;
    EXPECT_NE(error.message.find(GetParam().reason), std::string::npos) << error.message;
    EXPECT_TRUE(root.children.empty());
    EXPECT_TRUE(root.properties.empty());
}

INSTANTIATE_TEST_SUITE_P(Parser, Bad_Text, ::testing::ValuesIn(bad_cases));

// A tree with a link inside a node (ToB), a link to another link (Short), a link to the root, two
// links that point at each other and a link to a missing node.
class Lookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        pm::Parse_Error error;
        ASSERT_TRUE(
            parse("top = 0\n"
                  "A {\n  B {\n    p = \"deep\"\n  }\n  ToB -> \\A\\B\n}\n"
                  "Short -> \\A\\ToB\n"
                  "Root -> \\\n"
                  "Loop1 -> \\Loop2\nLoop2 -> \\Loop1\n"
                  "Lost -> \\A\\C\n",
                  root, error))
            << error.message;
    }
    pm::Node root;
};

TEST_F(Lookup, FindsNodesAndPropertiesThroughLinks)
{
    // The single backslash names the root itself.
    EXPECT_EQ(pm::find_node(root, L"\\"), &root);
    const pm::Node* b = pm::find_node(root, L"\\A\\B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->name, L"B");
    EXPECT_EQ(pm::find_node(root, L"\\A\\ToB"), b);
    // Short resolves to ToB, which resolves to B, so chains of links are followed to the end.
    EXPECT_EQ(pm::find_node(root, L"\\Short"), b);
    // A link may stand in the middle of a path; here Root leads back to the top, and the path goes
    // on from there.
    EXPECT_EQ(pm::find_node(root, L"\\Root\\A\\B"), b);
    const pm::Property* p = pm::find_property(root, L"\\Short\\p");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->text, L"deep");
    ASSERT_NE(pm::find_property(root, L"\\top"), nullptr);
    EXPECT_EQ(pm::find_property(root, L"\\top")->text, L"0");
}

TEST_F(Lookup, AnswersNullForWhatIsNotThere)
{
    // Lookup needs an absolute path, is case-sensitive, refuses a trailing or doubled backslash,
    // and does not take a property's path for a node; the looping and the broken links give null
    // and do not hang.
    static const wchar_t* const missing_nodes[] = {
        L"", L"A", L"\\a", L"\\A\\", L"\\\\A", L"\\A\\B\\p", L"\\Loop1", L"\\Lost", L"\\A\\B\\C",
    };
    for (const wchar_t* path : missing_nodes)
        EXPECT_EQ(pm::find_node(root, path), nullptr) << narrow(path);
    static const wchar_t* const missing_properties[] = {
        L"", L"\\", L"\\A\\B\\", L"\\A\\B\\P", L"\\A\\B", L"\\Loop1\\p", L"p",
    };
    for (const wchar_t* path : missing_properties)
        EXPECT_EQ(pm::find_property(root, path), nullptr) << narrow(path);
}

// Damaged copies of the VELKO description: bytes changed to the format's
// own marks, cut out, repeated, or the text cut short. The parser may
// refuse them but must stay inside the buffer and name a line in it.
TEST(ParserRobustness, SurvivesDamagedDescriptions)
{
    const std::string original = read_text(VELKO_RES_DIR "/en/VELKO_RZ61M28K.DRC");
    // An empty result means the resource was not read, and every round would then test nothing.
    ASSERT_FALSE(original.empty());
    // The format's own delimiters, a zero byte, a UTF-8 lead byte and a byte that never occurs in
    // UTF-8, so that changes hit the parser's special cases more often than random bytes would.
    static const char marks[] = {'{', '}', '=', '"', '\\', '#', '\n', '-', '>', ' ', 'x', '\0', '\xC3', '\xFF'};
    // The fixed seed makes every run damage the file the same way, so any failure can be repeated.
    std::mt19937 random(20240611);
    // Gives a value from 0 to n - 1, and 0 when n is 0, which keeps an emptied text from causing a
    // modulo by zero.
    auto below = [&random](std::size_t n) { return n ? static_cast<std::size_t>(random() % n) : 0; };
    int refused = 0;
    for (int round = 0; round < 1500; ++round) {
        std::string text = original;
        // Between one and six changes per round.
        int changes = 1 + static_cast<int>(below(6));
        // The loop stops once the text is empty, since a position is then meaningless.
        for (int c = 0; c < changes && !text.empty(); ++c) {
            std::size_t at = below(text.size());
            switch (below(5)) {
            case 0:
                text[at] = marks[below(sizeof marks)];
                break;
            case 1:
                text.erase(at, 1 + below(40));
                break;
            case 2:
                // Copies up to 60 bytes from elsewhere in the text to `at`; substr shortens the
                // piece when it runs past the end.
                text.insert(at, text.substr(below(text.size()), 1 + below(60)));
                break;
            case 3:
                text.insert(at, 1, marks[below(sizeof marks)]);
                break;
            default:
                // Cuts the text at `at`, leaving unclosed nodes or quotes at the end.
                text.resize(at);
                break;
            }
        }
        pm::Node root;
        pm::Parse_Error error;
        if (!parse(text, root, error)) {
            ++refused;
            // A text with n newlines has n + 1 lines, so the error line must lie between 1 and
            // that count.
            int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
            EXPECT_GE(error.line, 1);
            EXPECT_LE(error.line, lines);
            continue;
        }
        // Lookups on accepted but damaged trees ignore their result; they only have to finish
        // without faults.
        pm::find_property(root, L"\\DPIA_directory\\VELKO_RZ61M28K\\descriptor");
        pm::find_node(root, L"\\Capabilities\\Media\\A4_Roll_Paper_Portrait");
    }
    // At least one refusal shows that the damage reached the parser's error paths and was not all
    // harmless.
    EXPECT_GT(refused, 0);
}

TEST(ParserRobustness, SurvivesRandomBytes)
{
    std::mt19937 random(7);
    for (int round = 0; round < 1500; ++round) {
        // Lengths from 0 to 199 bytes; about one byte in eight is one of eight delimiters, the
        // rest are any byte.
        std::string text(random() % 200, '\0');
        for (char& c : text)
            c = static_cast<char>(random() % 8 == 0 ? "{}=\"\\#\n>"[random() % 8] : random() % 256);
        pm::Node root;
        pm::Parse_Error error;
        // The result is ignored; the round only has to finish inside the buffer.
        parse(text, root, error);
    }
}

}
