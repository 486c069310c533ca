// PM_Object: loading files under a node, the errors load() throws as
// pointers, iterating children, property sizes and reads into buffers of
// every size; and the compound-text split.
#include "pm.h"
#include "pm_description.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <vector>

namespace {

// Holds a quoted compound descriptor of 20 characters, a bare value "210 297  420" of 12
// characters with a doubled blank, a link Old to \Other and an empty node Second.
const char* const sample =
    "# sample\n"
    "DPIA_directory {\n"
    "    First {\n"
    "        descriptor = \"VELKO|VELKO RZ61M28K\"\n"
    "        sizes = 210 297  420\n"
    "    }\n"
    "    Old -> \\Other\n"
    "    Second { }\n"
    "}\n"
    "Other {\n"
    "    note = \"linked\"\n"
    "}\n";

class PM_Object_Test : public ::testing::Test {
protected:
    // drive is declared before object, so it is built first and removed only after the object.
    PM_Object_Test() : drive(L'P'), object(HT_Smart_Pointer<HT_Error_Handler>(new HT_Error_Handler)) {}

    // Runs load() and answers the pointer it threw (null when none).
    std::unique_ptr<HT_Error> load_error(const std::wstring& path, int type, const wchar_t* root)
    {
        try {
            object.load(path.c_str(), type, root);
        } catch (HT_Error* e) {
            // load signals failure by throwing a pointer, and the unique_ptr takes it over so it
            // is deleted.
            return std::unique_ptr<HT_Error>(e);
        }
        return nullptr;
    }

    // Lists names and types at depth 1 under path. A refused iterator gives an empty list, so a
    // missing node and a childless one look the same here.
    std::vector<std::pair<std::wstring, int>> children(const wchar_t* path)
    {
        std::vector<std::pair<std::wstring, int>> out;
        std::unique_ptr<PM_Iterator> it(object.newIterator(path, 1));
        if (!it)
            return out;
        HT_String name;
        int type = 0;
        while (it->nextNode(name, type))
            out.emplace_back(name.str(), type);
        return out;
    }

    Temp_Drive drive;
    PM_Object object;
};

TEST_F(PM_Object_Test, IteratesChildrenInFileOrderWithTheirTypes)
{
    // File type 5 with root "\\" loads at the top. Nodes come back as type 1 and links as type 3,
    // in file order.
    ASSERT_EQ(load_error(drive.write("a.DRC", sample), 5, L"\\"), nullptr);
    std::vector<std::pair<std::wstring, int>> expected = {{L"First", 1}, {L"Old", 3}, {L"Second", 1}};
    EXPECT_EQ(children(L"\\DPIA_directory"), expected);
    expected = {{L"DPIA_directory", 1}, {L"Other", 1}};
    EXPECT_EQ(children(L"\\"), expected);
    EXPECT_TRUE(children(L"\\DPIA_directory\\Second").empty());
}

// Loaded with a null root. Old resolves to Other, which has a property but no child nodes, so the
// iterator starts at its end; after the object is gone, nextNode keeps answering false and leaves
// name and type untouched.
TEST_F(PM_Object_Test, IteratorOutlivesTheObjectAndStaysAtItsEnd)
{
    auto owner = std::make_unique<PM_Object>(nullptr);
    owner->load(drive.write("a.DRC", sample).c_str(), 5, nullptr);
    std::unique_ptr<PM_Iterator> it(owner->newIterator(L"\\DPIA_directory\\Old", 1));
    ASSERT_NE(it, nullptr);
    owner.reset();
    HT_String name = L"unchanged";
    int type = -7;
    EXPECT_FALSE(it->nextNode(name, type));
    EXPECT_FALSE(it->nextNode(name, type));
    EXPECT_EQ(name, HT_String(L"unchanged"));
    EXPECT_EQ(type, -7);
}

// Only an absolute path to an existing node with depth 1 gets an iterator; a relative or null
// path, depth 0 and depth 2 all give null.
TEST_F(PM_Object_Test, NoIteratorForMissingNodesOrOtherDepths)
{
    object.load(drive.write("a.DRC", sample).c_str(), 5, L"\\");
    EXPECT_EQ(object.newIterator(L"\\Missing", 1), nullptr);
    EXPECT_EQ(object.newIterator(L"DPIA_directory", 1), nullptr);
    EXPECT_EQ(object.newIterator(nullptr, 1), nullptr);
    EXPECT_EQ(object.newIterator(L"\\DPIA_directory", 0), nullptr);
    EXPECT_EQ(object.newIterator(L"\\DPIA_directory", 2), nullptr);
}

// Sizes are in bytes and count the terminator. Index -1 means the whole text, 0 and up mean one
// item, and any other index gives -1. For example, item 2 of sizes is "420", so (3 + 1) * w, and
// the whole text is (12 + 1) * w.
TEST_F(PM_Object_Test, PropertySizeCountsWideCharactersAndTerminator)
{
    object.load(drive.write("a.DRC", sample).c_str(), 5, L"\\");
    const long w = sizeof(wchar_t);
    const wchar_t* descriptor = L"\\DPIA_directory\\First\\descriptor";
    const wchar_t* sizes = L"\\DPIA_directory\\First\\sizes";
    EXPECT_EQ(object.getPropertySize(descriptor, -1), 21 * w);
    EXPECT_EQ(object.getPropertySize(descriptor, 0), 21 * w);
    // The quoted descriptor is a single item, so index 1 is past the end.
    EXPECT_EQ(object.getPropertySize(descriptor, 1), -1);
    EXPECT_EQ(object.getPropertySize(sizes, -1), 13 * w);  // "210 297  420"
    EXPECT_EQ(object.getPropertySize(sizes, 2), 4 * w);
    EXPECT_EQ(object.getPropertySize(sizes, 3), -1);
    EXPECT_EQ(object.getPropertySize(sizes, -2), -1);
    // The path passes through the link Old, so note is read from Other: "linked" plus the
    // terminator is 7 characters.
    EXPECT_EQ(object.getPropertySize(L"\\DPIA_directory\\Old\\note", -1), 7 * w);
    EXPECT_EQ(object.getPropertySize(L"\\DPIA_directory\\First\\missing", -1), -1);
    // A node's path is not a property.
    EXPECT_EQ(object.getPropertySize(L"\\DPIA_directory\\First", -1), -1);
    EXPECT_EQ(object.getPropertySize(nullptr, -1), -1);
}

// Buffer size in bytes, the expected result, and the buffer's expected contents afterwards.
struct Read_Case {
    const char* what;
    long bytes;
    bool result;
    const wchar_t* expected;  // the buffer afterwards; '#' marks untouched
};

// Names the case in test listings.
void PrintTo(const Read_Case& c, std::ostream* os) { *os << c.what; }

// The property "VELKO|VELKO RZ61M28K", 20 characters, read into a buffer of
// 24 characters filled with '#'.
static const long W = sizeof(wchar_t);
// Only whole characters are copied, and the terminator only when it fits: 2 * W + W - 1 bytes
// still copies two characters, and 20 * W copies the text without its terminator. A negative size
// fails and writes nothing, while a size of 0 succeeds and writes nothing.
static const Read_Case read_cases[] = {
    {"nothing", 0, true, L"########################"},
    {"two characters", 2 * W, true, L"VE######################"},
    {"part of a character is not copied", 2 * W + W - 1, true, L"VE######################"},
    {"all but the terminator", 20 * W, true, L"VELKO|VELKO RZ61M28K####"},
    {"exactly with the terminator", 21 * W, true, L"VELKO|VELKO RZ61M28K\0###"},
    {"larger buffer", 24 * W, true, L"VELKO|VELKO RZ61M28K\0###"},
    {"negative size", -1, false, L"########################"},
};

class Property_Read : public PM_Object_Test, public ::testing::WithParamInterface<Read_Case> {};

TEST_P(Property_Read, CopiesWholeCharactersUpToTheSize)
{
    object.load(drive.write("a.DRC", sample).c_str(), 5, L"\\");
    // The 24 '#' characters show which cells were written. The expected string is built with an
    // explicit length, so the embedded terminator and the '#' after it are compared too.
    std::vector<wchar_t> buffer(24, L'#');
    EXPECT_EQ(object.GetProperty(L"\\DPIA_directory\\First\\descriptor", buffer.data(), GetParam().bytes, -1),
              GetParam().result);
    EXPECT_EQ(std::wstring(buffer.begin(), buffer.end()), std::wstring(GetParam().expected, 24));
}

INSTANTIATE_TEST_SUITE_P(PM_Object, Property_Read, ::testing::ValuesIn(read_cases));

TEST_F(PM_Object_Test, ReadsItemsAndRefusesWhatIsMissing)
{
    object.load(drive.write("a.DRC", sample).c_str(), 5, L"\\");
    wchar_t buffer[8] = {L'#', L'#', L'#', L'#', L'#', L'#', L'#', L'#'};
    // Item 1 of "210 297  420" is "297"; it fits with its terminator in 8 characters, so the
    // buffer ends there.
    EXPECT_TRUE(object.GetProperty(L"\\DPIA_directory\\First\\sizes", buffer, 8 * W, 1));
    EXPECT_EQ(std::wstring(buffer), L"297");
    EXPECT_FALSE(object.GetProperty(L"\\DPIA_directory\\First\\sizes", buffer, 8 * W, 3));
    EXPECT_FALSE(object.GetProperty(L"\\DPIA_directory\\First\\nothing", buffer, 8 * W, -1));
    // A null buffer is refused when a size is given, but with size 0 the call succeeds without
    // writing.
    EXPECT_FALSE(object.GetProperty(L"\\DPIA_directory\\First\\sizes", nullptr, 8 * W, 1));
    EXPECT_TRUE(object.GetProperty(L"\\DPIA_directory\\First\\sizes", nullptr, 0, 1));
}

TEST_F(PM_Object_Test, LoadsUnderANodeAndReplacesEntriesOfTheSameName)
{
    object.load(drive.write("a.DRC", sample).c_str(), 5, L"\\");
    // The root is the link Old, so this file is loaded into \Other: note is replaced ("replaced"
    // plus the terminator is 9 characters) and Extra is added.
    object.load(drive.write("b.DRC", "note = \"replaced\"\nExtra { }\n").c_str(), 5, L"\\DPIA_directory\\Old");
    // A property named Second replaces the node of the same name, so Second leaves the child list
    // and reads as "now a property", 14 characters plus the terminator.
    object.load(drive.write("c.DRC", "Second = \"now a property\"\n").c_str(), 5, L"\\DPIA_directory");

    std::vector<std::pair<std::wstring, int>> expected = {{L"Extra", 1}};
    EXPECT_EQ(children(L"\\Other"), expected);
    EXPECT_EQ(object.getPropertySize(L"\\Other\\note", -1), 9 * W);
    expected = {{L"First", 1}, {L"Old", 3}};
    EXPECT_EQ(children(L"\\DPIA_directory"), expected);
    EXPECT_EQ(object.getPropertySize(L"\\DPIA_directory\\Second", -1), 15 * W);
}

// A failing load: its file text, file type, root and a piece of text the error's detail must
// contain.
struct Load_Case {
    const char* what;
    const char* file;  // null: no file is written
    int type;
    const wchar_t* root;
    const wchar_t* detail;  // a part of the detail text
};

// Names the case in test listings.
void PrintTo(const Load_Case& c, std::ostream* os) { *os << c.what; }

static const Load_Case load_cases[] = {
    {"missing file", nullptr, 5, L"\\", L"cannot open P:\\x.DRC"},
    {"other file type", "a = 1\n", 4, L"\\", L"file type 4"},
    {"root that names no node", "a = 1\n", 5, L"\\Nowhere", L"no node \\Nowhere"},
    {"syntax error", "A {\n  a = 1\n  b = \"open\n}\n", 5, L"\\", L"P:\\x.DRC, line 3: text without"},
    {"duplicate name", "A { }\n\nA { }\n", 5, L"\\", L"line 3: duplicate name 'A'"},
};

class Load_Failure : public PM_Object_Test, public ::testing::WithParamInterface<Load_Case> {};

TEST_P(Load_Failure, ThrowsAPointerAndKeepsTheTree)
{
    // A valid tree is loaded first, so the final check shows that a failed load leaves it as it
    // was.
    object.load(drive.write("a.DRC", sample).c_str(), 5, L"\\");
    // For the missing-file case, drive.windows only forms the path and writes nothing.
    std::wstring path = GetParam().file ? drive.write("x.DRC", GetParam().file) : drive.windows("x.DRC");
    std::unique_ptr<HT_Error> error = load_error(path, GetParam().type, GetParam().root);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->location(), HT_String(L"PM_Object::load"));
    EXPECT_EQ(error->revision(), HT_String(L"$Workfile: pm $"));
    // The error carries no message module; its meaning is in the detail text.
    EXPECT_EQ(error->message_module(), nullptr);
    EXPECT_NE(error->detail().str().find(GetParam().detail), std::wstring::npos);
    std::vector<std::pair<std::wstring, int>> expected = {{L"DPIA_directory", 1}, {L"Other", 1}};
    EXPECT_EQ(children(L"\\"), expected);
}

INSTANTIATE_TEST_SUITE_P(PM_Object, Load_Failure, ::testing::ValuesIn(load_cases));

// A description that is a pipe or a device is refused at once, never
// waited on, and the checker says so by the file's name.
TEST_F(PM_Object_Test, NonRegularFileIsRefusedNotWaitedOn)
{
    // A FIFO with no writer would block a plain open, so it checks that load gives up without
    // opening.
    const std::wstring fifo = drive.windows("fifo.DRC");
    const std::string fifo_unix = win32::unix_path(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo_unix.c_str(), 0600), 0);
    for (const std::wstring& path : {fifo, std::wstring(L"Z:\\dev\\zero")}) {
        std::unique_ptr<HT_Error> error = load_error(path, 5, L"\\");
        ASSERT_NE(error, nullptr);
        // load names the file by the path it was given, while the checker's message uses the Unix
        // form of the same path.
        EXPECT_EQ(error->detail().str(), L"cannot open " + path + L": is not a regular file (a pipe or a device)");
        std::string message;
        EXPECT_FALSE(pm::check_description_file(path, message));
        EXPECT_EQ(message, win32::unix_path(path.c_str()) + ": is not a regular file (a pipe or a device)");
    }
}

// A text to split, the expected result and both parts afterwards; the parts start as "(first)" and
// "(second)", which shows when they were not written.
struct Compound_Case {
    const wchar_t* text;
    bool result;
    const wchar_t* first;
    const wchar_t* second;
};

// Names the case in test listings.
void PrintTo(const Compound_Case& c, std::ostream* os)
{
    if (!c.text) {
        *os << "null";
        return;
    }
    *os << '\'';
    for (const wchar_t* p = c.text; *p; ++p)
        *os << static_cast<char>(*p);
    *os << '\'';
}

// The split succeeds only with exactly one bar, and either side may be empty; with no bar, two
// bars, an empty text or a null text it fails and leaves both parts as they were.
static const Compound_Case compound_cases[] = {
    {L"VELKO|VELKO RZ61M28K", true, L"VELKO", L"VELKO RZ61M28K"},
    {L"|second", true, L"", L"second"},
    {L"first|", true, L"first", L""},
    {L"|", true, L"", L""},
    {L"no bar", false, L"(first)", L"(second)"},
    {L"", false, L"(first)", L"(second)"},
    {L"a|b|c", false, L"(first)", L"(second)"},
    {L"||", false, L"(first)", L"(second)"},
    {nullptr, false, L"(first)", L"(second)"},
};

class Compound : public ::testing::TestWithParam<Compound_Case> {};

TEST_P(Compound, SplitsAtTheOnlyBar)
{
    HT_String first = L"(first)", second = L"(second)";
    EXPECT_EQ(extract_compound_str_ex(GetParam().text, first, second), GetParam().result);
    EXPECT_EQ(first, HT_String(GetParam().first));
    EXPECT_EQ(second, HT_String(GetParam().second));
}

INSTANTIATE_TEST_SUITE_P(PM, Compound, ::testing::ValuesIn(compound_cases));

}
