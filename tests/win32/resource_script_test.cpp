// The resource-script parser: a full script, the layout it tolerates, a
// table of malformed scripts, and random input that must never make it read
// outside its buffer.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "win32_resources.h"

namespace {

// The parser takes a begin and an end pointer and no terminator, so the end pointer alone bounds
// its reads; error may be null.
bool parse(const std::string& text, win32::ResourceTable& table, std::string* error = nullptr)
{
    // An exact-size copy, so reading past the end is caught under ASan.
    const std::vector<char> bytes(text.begin(), text.end());
    return win32::parse_resource_script(bytes.data(), bytes.data() + bytes.size(), table, error);
}

// Exercises a byte-order mark, \r\n line ends, comments after tokens but not inside strings,
// escaped quotes, the largest id 65535, indentation, an upper-case 0X, a negative coordinate and a
// last line without a newline.
TEST(ResourceScript, ReadsEveryKindOfResource)
{
    const std::string script =
        "\xEF\xBB\xBF# header comment\r\n"
        "STRING 5 \"Five \\\"5\\\"\"  # trailing comment\r\n"
        "STRING 65535 \"\"\n"
        "\n"
        "   VERSION_TRANSLATION 0x04B00409 4e40407\n"
        "DIALOG 7 \"Caption # not a comment\" -3 4 100 50\n"
        "\tCONTROL 12 COMBOBOX \"\" 1 2 30 40 STYLE 0X10\n"
        "END\n"
        "BITMAP 9 0 65535";
    win32::ResourceTable table;
    std::string error;
    ASSERT_TRUE(parse(script, table, &error)) << error;

    ASSERT_EQ(table.strings.size(), 2u);
    EXPECT_EQ(table.strings.at(5), L"Five \"5\"");
    EXPECT_EQ(table.strings.at(65535), L"");
    EXPECT_TRUE(table.has_version);
    // Each VERSION_TRANSLATION value is stored as four little-endian bytes: 0x04B00409 gives 09 04
    // B0 04, and 4e40407, hex written without 0x, gives 07 04 E4 04.
    EXPECT_EQ(table.translation, (std::vector<unsigned char>{0x09, 0x04, 0xB0, 0x04, 0x07, 0x04, 0xE4, 0x04}));
    ASSERT_EQ(table.dialogs.size(), 1u);
    const win32::DialogTemplate& dialog = table.dialogs.at(7);
    EXPECT_EQ(dialog.caption, L"Caption # not a comment");
    EXPECT_EQ(dialog.x, -3);
    EXPECT_EQ(dialog.y, 4);
    EXPECT_EQ(dialog.cx, 100);
    EXPECT_EQ(dialog.cy, 50);
    // A dialog without STYLE gets style 0.
    EXPECT_EQ(dialog.style, 0u);
    ASSERT_EQ(dialog.controls.size(), 1u);
    EXPECT_EQ(dialog.controls[0].id, 12u);
    EXPECT_EQ(dialog.controls[0].cls, L"COMBOBOX");
    EXPECT_EQ(dialog.controls[0].text, L"");
    EXPECT_EQ(dialog.controls[0].style, 0x10u);
    ASSERT_EQ(table.bitmaps.size(), 1u);
    EXPECT_EQ(table.bitmaps.at(9).width, 0);
    EXPECT_EQ(table.bitmaps.at(9).height, 65535);
}

TEST(ResourceScript, EmptyAndCommentOnlyScriptsHaveNoResources)
{
    for (const char* text : {"", "\n\n", "# only a comment", "  \t\r\n# x\n"}) {
        win32::ResourceTable table;
        EXPECT_TRUE(parse(text, table)) << text;
        EXPECT_TRUE(table.strings.empty());
        EXPECT_FALSE(table.has_version);
    }
}

// A VERSION_TRANSLATION line with no values still sets has_version, with no bytes.
// VERSION_TRANSLATION_BYTES takes single hex bytes, with or without 0x, so an odd count such as
// five is kept as is.
TEST(ResourceScript, VersionBlocksWithoutWholeEntries)
{
    win32::ResourceTable none;
    ASSERT_TRUE(parse("VERSION_TRANSLATION\n", none));
    EXPECT_TRUE(none.has_version);
    EXPECT_TRUE(none.translation.empty());
    win32::ResourceTable raw;
    ASSERT_TRUE(parse("VERSION_TRANSLATION_BYTES 0x09 4 b0 04 7", raw));
    EXPECT_EQ(raw.translation, (std::vector<unsigned char>{0x09, 0x04, 0xB0, 0x04, 0x07}));
}

// One refused script, with the line number that the error message must start with.
struct Malformed {
    const char* what;
    std::string text;
    int line;  // the line the error names
};

// Line numbers count blank and comment lines, and ids run from 0 to 65535. Keywords match only in
// exact upper case, and a dialog left open is reported at its DIALOG line. Only one version block
// of either kind is allowed, and control id -1 is accepted elsewhere while -2 is refused.
static const Malformed kMalformed[] = {
    {"unterminated string", "STRING 1 \"abc", 1},
    {"string ends at the line end", "STRING 1 \"abc\n\"", 1},
    {"unknown escape", "STRING 1 \"a\\qb\"", 1},
    {"backslash at the end", "STRING 1 \"a\\", 1},
    {"id not a number", "STRING x \"a\"", 1},
    {"id too large", "\nSTRING 65536 \"a\"", 2},
    {"id far too large", "STRING 99999999999999999999 \"a\"", 1},
    {"negative id", "STRING -1 \"a\"", 1},
    {"missing text", "STRING 1", 1},
    {"unquoted text", "STRING 1 abc", 1},
    {"extra token", "STRING 1 \"a\" b", 1},
    {"duplicate string", "STRING 1 \"a\"\n# gap\nSTRING 1 \"b\"", 3},
    {"unknown keyword", "STRING 1 \"a\"\nSTRINGS 2 \"b\"", 2},
    {"lower-case keyword", "string 1 \"a\"", 1},
    {"quoted keyword", "\"STRING\" 1 \"a\"", 1},
    {"bad hex", "VERSION_TRANSLATION 0x04B0040G", 1},
    {"hex too long", "VERSION_TRANSLATION 0x104B00409", 1},
    {"bare 0x", "VERSION_TRANSLATION 0x", 1},
    {"byte too large", "VERSION_TRANSLATION_BYTES 09 100", 1},
    {"second version block", "VERSION_TRANSLATION 1\nVERSION_TRANSLATION_BYTES 2", 2},
    {"dialog without END", "DIALOG 1 \"c\" 0 0 10 10\nCONTROL 1 BUTTON \"b\" 0 0 1 1", 1},
    {"END outside a dialog", "END", 1},
    {"CONTROL outside a dialog", "CONTROL 1 BUTTON \"b\" 0 0 1 1", 1},
    {"dialog inside a dialog", "DIALOG 1 \"c\" 0 0 1 1\nDIALOG 2 \"d\" 0 0 1 1\nEND", 2},
    {"dialog missing cy", "DIALOG 1 \"c\" 0 0 10", 1},
    {"STYLE without value", "DIALOG 1 \"c\" 0 0 10 10 STYLE\nEND", 1},
    {"coordinate out of range", "DIALOG 1 \"c\" 0 0 10 2147483648\nEND", 1},
    {"control class not a name", "DIALOG 1 \"c\" 0 0 1 1\nCONTROL 1 9X \"b\" 0 0 1 1\nEND", 2},
    {"control class quoted", "DIALOG 1 \"c\" 0 0 1 1\nCONTROL 1 \"B\" \"b\" 0 0 1 1\nEND", 2},
    {"control id -2", "DIALOG 1 \"c\" 0 0 1 1\nCONTROL -2 BUTTON \"b\" 0 0 1 1\nEND", 2},
    {"duplicate dialog", "DIALOG 1 \"c\" 0 0 1 1\nEND\nDIALOG 1 \"c\" 0 0 1 1\nEND", 3},
    {"bitmap missing height", "BITMAP 1 10", 1},
    {"duplicate bitmap", "BITMAP 1 1 1\nBITMAP 1 2 2", 2},
    {"invalid UTF-8 in a string", "STRING 1 \"\xff\"", 1},
    {"non-ASCII outside a string", "STRING 1 \"a\" \xc3\xa9", 1},
    {"NUL byte", std::string("STRING 1 \"a\"\n\0", 14), 2},
    {"control character in a string", "STRING 1 \"a\x01\"", 1},
};

class MalformedTest : public ::testing::TestWithParam<Malformed> {};

// Entry 42 is put in before parsing so the test can check that a refused script leaves the table
// as it was, adding nothing.
TEST_P(MalformedTest, IsRefusedNamingTheLine)
{
    win32::ResourceTable table;
    table.strings[42] = L"untouched";
    std::string error;
    EXPECT_FALSE(parse(GetParam().text, table, &error)) << GetParam().what;
    // rfind from position 0 is a prefix test: the error must begin with "line N: ".
    EXPECT_EQ(error.rfind("line " + std::to_string(GetParam().line) + ": ", 0), 0u) << GetParam().what << ": " << error;
    ASSERT_EQ(table.strings.size(), 1u);
    EXPECT_EQ(table.strings[42], L"untouched");
}

INSTANTIATE_TEST_SUITE_P(Scripts, MalformedTest, ::testing::ValuesIn(kMalformed));

// Passes only if no input crashes or reads out of bounds and every refusal names a line. The fixed
// seed makes each run repeat the same inputs.
TEST(ResourceScript, RandomInputNeverCrashes)
{
    static const char kValid[] =
        "STRING 1 \"a\\\"b\\n\"\nVERSION_TRANSLATION 0x04B00409\n"
        "DIALOG 7 \"c\" 1 2 3 4 STYLE 0x10\n  CONTROL -1 STATIC \"t\" 1 2 3 4\nEND\nBITMAP 3 1 1\n";
    // The sizeof - 1 below leaves out the array's terminating NUL.
    static const char kAlphabet[] = "\"\\#\n \t0x9-AZSTRINGDLOCEBVEND_\xc3\xa9\xff";
    std::mt19937 random(20240601);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        if (round % 2 == 0) {
            // Noise made of the characters the parser cares about.
            const std::size_t length = random() % 80;
            for (std::size_t i = 0; i < length; ++i)
                text += kAlphabet[random() % (sizeof kAlphabet - 1)];
        } else {
            // A valid script with a few bytes changed, dropped or cut off.
            text = kValid;
            for (int edit = 0; edit < 3; ++edit) {
                // Each of the three edits overwrites one byte with a random one, deletes one byte,
                // or cuts the text just after the chosen position.
                const std::size_t at = random() % text.size();
                switch (random() % 3) {
                case 0:
                    text[at] = static_cast<char>(random());
                    break;
                case 1:
                    text.erase(at, 1);
                    break;
                default:
                    text.resize(at + 1);
                    break;
                }
            }
        }
        win32::ResourceTable table;
        std::string error;
        // A successful parse is accepted as is; only a refusal's message is checked.
        if (!parse(text, table, &error)) {
            EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
        }
    }
}

}  // namespace
