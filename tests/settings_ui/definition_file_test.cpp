// The advanced-definitions text: the default file, element search and
// parsing, validation of odd and oversized texts, block addressing, the
// canonical rewrite, reading files of the buffer's size and what is not a
// file, and saving through an exclusive, flushed temporary.
#include "definition_file.h"

#include "fifo_watch.h"

#include <safeio.h>
#include <win32_host.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The default file's first value line, with its six-space indent. It is compared whole, with its
// newline, against the composed text, and from offset 6 (past the indent) against
// FormatPaperValues output.
const char kFirstValueLine[] =
    "      <gamma>1</gamma><bothway>1</bothway><inkdensity>0</inkdensity><inkdensity2>0</inkdensity2>"
    "<feedoffset>0</feedoffset><vacuum>0</vacuum><rolltension>0</rolltension><paperthick>1</paperthick>"
    "<gap>0</gap><pagedrying>0</pagedrying>";

// Pads to two digits: 1 gives "paper01" and 20 gives "paper20". The validator wants two digits, as
// the one_digit_paper case shows.
std::string paper_name(int nn) { return std::string("paper") + (nn < 10 ? "0" : "") + std::to_string(nn); }

// Holds the ten elements in file order with no indent, and only gamma varies. Tests splice their
// changes into this line.
std::string value_line(int gamma)
{
    return "<gamma>" + std::to_string(gamma) +
           "</gamma><bothway>1</bothway><inkdensity>0</inkdensity><inkdensity2>0</inkdensity2>"
           "<feedoffset>0</feedoffset><vacuum>0</vacuum><rolltension>0</rolltension><paperthick>1</paperthick>"
           "<gap>0</gap><pagedrying>0</pagedrying>";
}

// A valid text whose paper contents are `body(nn, section)`.
template <typename Body>
std::string text_with(Body body, const std::string& before_root = "",
                      const std::string& quality_close = "</dpiQuality>")
{
    // Whatever is in before_root goes ahead of the root. There are two sections, dpiSpeed then
    // dpiQuality, each with papers 01 to 20 on one unindented line apiece. Passing an empty
    // quality_close leaves dpiQuality unclosed.
    std::string t = before_root + "<velko>\n";
    for (const char* section : {"dpiSpeed", "dpiQuality"}) {
        t += std::string("<") + section + ">\n";
        for (int nn = 1; nn <= 20; ++nn)
            t += "<" + paper_name(nn) + ">" + body(nn, section) + "</" + paper_name(nn) + ">\n";
        t += std::string(section) == "dpiQuality" ? quality_close + "\n" : "</dpiSpeed>\n";
    }
    return t + "</velko>\n";
}

// Every paper in both sections carries gamma 1 and otherwise the same values.
std::string simple_text()
{
    return text_with([](int, const std::string&) { return value_line(1); });
}

// Returns -1 when the text plus its terminator would not fit the buffer, so an oversized case
// cannot pass as 0. Otherwise it returns the validator's own answer.
int validate(const std::string& text)
{
    static char buffer[kDefinitionTextSize];
    if (text.size() >= sizeof buffer)
        return -1;
    // Copies size()+1 bytes so the terminator comes along; the size check above guarantees room
    // for it.
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return ValidateDefinitionText(buffer);
}

// The 126 newlines break down as 2 for the root, 4 for the two sections' open and close tags, and
// 3 lines (open, values, close) for each of the 40 papers.
TEST(DefaultDefinitionFile, HasTheWrittenLayout)
{
    const std::size_t length = ComposeDefaultText();
    const std::string text(g_DefinitionText, length);
    EXPECT_EQ(length, 10563u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 126);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    // The 35 bytes are "<velko>\n" (8), "  <dpiSpeed>\n" (13) and "    <paper01>\n" (14): indents
    // of two and four spaces.
    EXPECT_EQ(text.substr(0, 35), "<velko>\n  <dpiSpeed>\n    <paper01>\n");
    EXPECT_EQ(text.substr(35, std::strlen(kFirstValueLine) + 1), std::string(kFirstValueLine) + "\n");
    EXPECT_NE(text.find("    </paper20>\n  </dpiQuality>\n</velko>\n"), std::string::npos);
    // The composed default must also pass the same validator that checks files read from disk.
    EXPECT_EQ(ValidateDefinitionText(g_DefinitionText), 1);
}

// LoadPaperSettings takes zero-based paper indices, which is why paper 9 and paper 7 are 8 and 6
// here. The blocks must be split from the text before any load.
TEST(DefaultDefinitionFile, BlocksHoldTheTableDefaults)
{
    ComposeDefaultText();
    SplitPaperBlocks(g_DefinitionText);
    PaperValues v{};
    // Colour paper 9 at 600 dpi: one-way printing, paper thickness 2.
    ASSERT_EQ(LoadPaperSettings(8, 600.0f, 0, &v, 1), 1);
    EXPECT_EQ(v.bothway, 0);
    EXPECT_EQ(v.paperthick, 2);
    // Monochrome paper 7 at 600 dpi has the 300-dpi colour values: drying 40.
    ASSERT_EQ(LoadPaperSettings(6, 600.0f, 0, &v, 0), 1);
    EXPECT_EQ(v.pagedrying, 40);
    EXPECT_EQ(v.bothway, 1);
}

// Compares every byte of the two structs, so every field counts.
bool same_values(const PaperValues& a, const PaperValues& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Colour lists 12 papers and monochrome 8. The table row is the paper plus 40 for monochrome plus
// 20 for 600 dpi: monochrome index 6 at 600 dpi gives row 6+40+20=66.
TEST(DefaultDefinitionFile, EveryBlockHoldsEveryValueOfItsTableRow)
{
    ComposeDefaultText();
    SplitPaperBlocks(g_DefinitionText);
    for (int colour : {1, 0})
        for (int paper = 0; paper < (colour ? 12 : 8); ++paper)
            for (float dpi : {300.0f, 600.0f}) {
                PaperValues v{};
                ASSERT_EQ(LoadPaperSettings(paper, dpi, 0, &v, colour), 1);
                const int row = paper + (colour ? 0 : 40) + (dpi == 600.0f ? 20 : 0);
                EXPECT_TRUE(same_values(v, paper_setting_row(row))) << "row " << row;
            }
}

TEST(PaperValueLine, CarriesEveryValueUnderItsOwnElement)
{
    // Each value distinct, so a value written or read into another's place shows.
    PaperValues in{};
    in.gamma = 3;
    in.bothway = -10;
    in.inkdensity = 17;
    in.inkdensity2 = -24;
    in.feedoffset = 31;
    in.vacuum = -38;
    in.rolltension = 45;
    in.paperthick = -52;
    in.gap = 59;
    in.pagedrying = -66;
    char line[kValueLineSize];
    // Formatting and parsing the same line must round-trip every field to the field it came from.
    FormatPaperValues(line, sizeof line, in);
    EXPECT_STREQ(line,
                 "<gamma>3</gamma><bothway>-10</bothway><inkdensity>17</inkdensity><inkdensity2>-24</inkdensity2>"
                 "<feedoffset>31</feedoffset><vacuum>-38</vacuum><rolltension>45</rolltension>"
                 "<paperthick>-52</paperthick><gap>59</gap><pagedrying>-66</pagedrying>");
    PaperValues out{};
    ASSERT_EQ(ParsePaperValues(line, &out), 1);
    EXPECT_TRUE(same_values(in, out)) << line;
}

// One gamma text and the integer it must parse to.
struct GammaCase {
    const char* content;
    int expected;
};

class GammaConversion : public ::testing::TestWithParam<GammaCase> {};

TEST_P(GammaConversion, ReadsLikeADecimalConversion)
{
    // The tail of value_line(0) supplies the remaining elements, so the parse can return 1 and
    // only gamma is under test.
    const std::string block = std::string("<gamma>") + GetParam().content + "</gamma>" + value_line(0).substr(15);
    PaperValues v{};
    // Preset to 99 so that a case expecting 0 shows that 0 was written rather than left in place.
    v.gamma = 99;
    ASSERT_EQ(ParsePaperValues(block.c_str(), &v), 1);
    EXPECT_EQ(v.gamma, GetParam().expected);
}

// Leading blanks and a sign are accepted, and trailing letters end the number. A leading letter
// gives 0, and values past 32 bits stop at INT32_MAX or INT32_MIN.
INSTANTIATE_TEST_SUITE_P(Elements, GammaConversion,
                         ::testing::Values(GammaCase{"", 0}, GammaCase{" 7", 7}, GammaCase{"12ab", 12},
                                           GammaCase{"-5", -5}, GammaCase{"+8", 8}, GammaCase{"x3", 0},
                                           GammaCase{"99999999999", 2147483647},
                                           GammaCase{"-99999999999", -2147483647 - 1}));

TEST(PaperValuesParsing, OrderAndSpacingDoNotMatterAndTheFirstElementWins)
{
    // The elements are reversed, split over lines and spaced, and gamma appears twice. The first
    // gamma (0) must win over the later 5.
    const char* spread =
        "\n  <pagedrying>9</pagedrying>\n <gap>8</gap><paperthick>7</paperthick>\n<rolltension>6</rolltension>"
        "<vacuum>5</vacuum>  <feedoffset>4</feedoffset><inkdensity2>3</inkdensity2><inkdensity>2</inkdensity>"
        "<bothway>1</bothway><gamma>0</gamma><gamma>5</gamma>\n";
    PaperValues v{};
    ASSERT_EQ(ParsePaperValues(spread, &v), 1);
    // Aggregate order is the struct's field order, gamma first, so the reversed text must still
    // produce 0 to 9 field by field.
    const PaperValues expected{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(std::memcmp(&v, &expected, sizeof v), 0);
}

TEST(PaperValuesParsing, StopsAtTheFirstMissingElement)
{
    // Every field starts at -1, so any field the parse writes is visible.
    PaperValues v{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    // Elements are looked up in file order, and inkdensity is the first one missing. The parse
    // returns 0 there, having written gamma and bothway but not vacuum, even though vacuum is
    // present.
    EXPECT_EQ(ParsePaperValues("<gamma>4</gamma><bothway>0</bothway><vacuum>3</vacuum>", &v), 0);
    EXPECT_EQ(v.gamma, 4);
    EXPECT_EQ(v.bothway, 0);
    EXPECT_EQ(v.inkdensity, -1);
    EXPECT_EQ(v.vacuum, -1);
}

TEST(PaperValuesFormatting, OneLineInFileOrder)
{
    char line[kValueLineSize];
    // The same values as the default's first paper, so the output equals kFirstValueLine without
    // its indent.
    FormatPaperValues(line, sizeof line, PaperValues{1, 1, 0, 0, 0, 0, 0, 1, 0, 0});
    EXPECT_STREQ(line, kFirstValueLine + 6);
    FormatPaperValues(line, sizeof line, PaperValues{-2147483647 - 1, 0, -50, 50, 0, 0, 0, 0, 0, 0});
    // The lowest 32-bit value, with its eleven characters, must still be written in full inside
    // kValueLineSize.
    EXPECT_EQ(std::string(line).substr(0, 25), "<gamma>-2147483648</gamma");
}

// A named text and what validate() must return for it: 1 valid, 0 invalid, -1 too large for the
// buffer.
struct TextCase {
    const char* name;
    std::string text;
    int valid;
};

class TextValidation : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextValidation, Decides) { EXPECT_EQ(validate(GetParam().text), GetParam().valid) << GetParam().name; }

// Replaces only the first occurrence, so a change reaches just paper01 of dpiSpeed or the opening
// tag.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Tag names are case-sensitive. The sections need not sit inside the root as long as a root pair
// exists. A value may be 99 characters but not 100, while 1000 extra characters in a paper or 8000
// in a section are rejected.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextValidation,
    ::testing::Values(
        TextCase{"simple", simple_text(), 1},
        TextCase{"capital_gamma_tag", replaced(simple_text(), "<gamma>1</gamma>", "<Gamma>1</Gamma>"), 0},
        TextCase{"one_digit_paper",
                 replaced(replaced(simple_text(), "<paper01>", "<paper1>"), "</paper01>", "</paper1>"), 0},
        TextCase{"sections_outside_root",
                 replaced(replaced(simple_text(), "<velko>\n", ""), "</velko>\n", "") + "<velko></velko>", 1},
        TextCase{"quality_never_closed", text_with([](int, const std::string&) { return value_line(1); }, "", ""), 0},
        TextCase{"no_root", replaced(simple_text(), "<velko>", "<velco>"), 0},
        TextCase{"missing_paper20", replaced(simple_text(), "<paper20>", "<paper21>"), 0},
        TextCase{"value_too_long",
                 replaced(simple_text(), "<gamma>1</gamma>", "<gamma>" + std::string(100, '1') + "</gamma>"), 0},
        TextCase{"value_just_fits",
                 replaced(simple_text(), "<gamma>1</gamma>", "<gamma>" + std::string(99, ' ') + "</gamma>"), 1},
        TextCase{"paper_too_long", replaced(simple_text(), "<paper03>", "<paper03>" + std::string(1000, ' ')), 0},
        TextCase{"section_too_long", replaced(simple_text(), "<dpiSpeed>", "<dpiSpeed>" + std::string(8000, ' ')), 0}));

// The file sets no range: any integer, in either section and any paper,
// makes a valid text and is carried as it stands, whether or not the
// dialog's controls offer it; digits beyond 32 bits stop at its limits.
struct ValueCase {
    // One element, the text put into it, the one-based paper (1 to 20) and section that get it,
    // the member to check and the value it must load as.
    const char* name;
    const char* element;
    const char* value;
    int paper;
    const char* section;
    std::int32_t PaperValues::*field;
    std::int32_t carried;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class AnyValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(AnyValue, IsValidAndCarried)
{
    const ValueCase& c = GetParam();
    const std::string open = std::string("<") + c.element + ">";
    // Only the chosen paper in the chosen section changes. The characters between the element's
    // opening tag and the next '<' are replaced by the case's value.
    const std::string text = text_with([&](int nn, const std::string& section) {
        std::string line = value_line(1);
        if (nn == c.paper && section == c.section) {
            const std::size_t at = line.find(open) + open.size();
            line.replace(at, line.find('<', at) - at, c.value);
        }
        return line;
    });
    ASSERT_EQ(validate(text), 1);
    SplitPaperBlocks(text.c_str());
    // Papers 1 to 12 are the colour list (indices 0 to 11) and 13 to 20 the monochrome list (0 to
    // 7). dpiSpeed loads at 300 dpi and dpiQuality at 600.
    const bool colour = c.paper <= 12;
    PaperValues v{};
    ASSERT_EQ(LoadPaperSettings(colour ? c.paper - 1 : c.paper - 13,
                                std::string(c.section) == "dpiSpeed" ? 300.0f : 600.0f, 0, &v, colour),
              1);
    EXPECT_EQ(v.*c.field, c.carried);
}

INSTANTIATE_TEST_SUITE_P(
    Values, AnyValue,
    ::testing::Values(
        ValueCase{"GammaBelowTheList", "gamma", "-5", 1, "dpiSpeed", &PaperValues::gamma, -5},
        ValueCase{"GammaPastTheList", "gamma", "5", 7, "dpiQuality", &PaperValues::gamma, 5},
        ValueCase{"GammaLastPlace", "gamma", "1", 20, "dpiQuality", &PaperValues::gamma, 1},
        ValueCase{"GammaBeyond64Bits", "gamma", "99999999999999999999", 20, "dpiQuality", &PaperValues::gamma,
                  2147483647},
        ValueCase{"BidirectionalTwo", "bothway", "2", 3, "dpiSpeed", &PaperValues::bothway, 2},
        ValueCase{"InkDensityFiftyOne", "inkdensity", "51", 5, "dpiQuality", &PaperValues::inkdensity, 51},
        ValueCase{"ColourDensityMinusNinetyNine", "inkdensity2", "-99", 12, "dpiSpeed", &PaperValues::inkdensity2, -99},
        ValueCase{"FeedOffsetSeventySeven", "feedoffset", "77", 2, "dpiSpeed", &PaperValues::feedoffset, 77},
        ValueCase{"FeedOffsetLowest32Bit", "feedoffset", "-2147483648", 2, "dpiSpeed", &PaperValues::feedoffset,
                  -2147483647 - 1},
        ValueCase{"FeedOffsetPast32Bits", "feedoffset", "2147483648", 2, "dpiSpeed", &PaperValues::feedoffset,
                  2147483647},
        ValueCase{"DryingBeyond64Bits", "pagedrying", "-99999999999999999999", 9, "dpiQuality",
                  &PaperValues::pagedrying, -2147483647 - 1},
        ValueCase{"GapWithLeadingZeros", "gap", "0007", 15, "dpiQuality", &PaperValues::gap, 7}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return info.param.name; });

TEST(TextValidation, ATextFillingTheWholeBufferIsInvalid)
{
    // Spaces fill the whole buffer after the text, so no terminator lies anywhere inside it and
    // the validator must answer 0.
    static char buffer[kDefinitionTextSize];
    std::memset(buffer, ' ', sizeof buffer);
    const std::string t = simple_text();
    std::memcpy(buffer, t.data(), t.size());
    EXPECT_EQ(ValidateDefinitionText(buffer), 0);
}

// Blocks run colour 300 dpi at 0 to 11, colour 600 at 12 to 23, monochrome 300 at 24 to 31 and
// monochrome 600 at 32 to 39. For example, monochrome index 7 at 600 dpi is block 32+7=39.
TEST(PaperBlocks, AddressingFollowsListAndResolution)
{
    EXPECT_EQ(GetPaperBlock(300.0f, 0, 0, 1), g_PaperBlocks[0]);
    EXPECT_EQ(GetPaperBlock(600.0f, 0, 11, 1), g_PaperBlocks[23]);
    EXPECT_EQ(GetPaperBlock(300.0f, 0, 0, 0), g_PaperBlocks[24]);
    EXPECT_EQ(GetPaperBlock(600.0f, 0, 7, 0), g_PaperBlocks[39]);
    // Null comes back for a paper past its list, a negative index, a third argument of 1, or a
    // resolution that is not exactly 300 or 600.
    EXPECT_EQ(GetPaperBlock(300.0f, 0, 12, 1), nullptr);
    EXPECT_EQ(GetPaperBlock(300.0f, 0, 8, 0), nullptr);
    EXPECT_EQ(GetPaperBlock(300.0f, 0, -1, 1), nullptr);
    EXPECT_EQ(GetPaperBlock(300.0f, 1, 0, 1), nullptr);
    EXPECT_EQ(GetPaperBlock(300.5f, 0, 0, 1), nullptr);
    EXPECT_EQ(GetPaperBlock(720.0f, 0, 0, 1), nullptr);
}

TEST(PaperBlocks, APaperWithoutABlockIsNeitherStoredNorLoaded)
{
    ComposeDefaultText();
    SplitPaperBlocks(g_DefinitionText);
    // A snapshot of every block, to show that the stores below write nothing anywhere.
    char before[kPaperBlockCount][kPaperBlockSize];
    std::memcpy(before, g_PaperBlocks, sizeof before);
    const PaperValues v{5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
    StorePaperSettings(0, 300.0f, 1, v, 1);
    StorePaperSettings(0, 720.0f, 0, v, 1);
    StorePaperSettings(12, 300.0f, 0, v, 1);
    EXPECT_EQ(std::memcmp(before, g_PaperBlocks, sizeof before), 0);
    // Preset values show that the failed load, which returns 0, leaves the output untouched.
    PaperValues out{7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(LoadPaperSettings(0, 300.0f, 1, &out, 1), 0);
    EXPECT_EQ(out.gamma, 7);
}

TEST(PaperBlocks, RewriteIsCanonicalWhateverTheBlocksHeld)
{
    const std::string spread = text_with([](int nn, const std::string& section) {
        const std::string line = value_line(nn == 4 && section == "dpiSpeed" ? 0 : 1);
        // Paper 04 at 300 dpi: elements reversed over several lines.
        if (nn != 4 || section != "dpiSpeed")
            return "\n      " + line + "\n    ";
        std::string reversed;
        for (std::size_t end = line.size(); end > 0;) {
            // Starting from the end, the inner rfind finds the last closing tag and the outer one
            // finds its opening tag. The whole element is taken, and the line is walked backwards
            // element by element.
            const std::size_t open = line.rfind('<', line.rfind('<', end - 1) - 1);
            reversed += "\n  " + line.substr(open, end - open);
            end = open;
        }
        return reversed + "\n";
    });
    // The text goes straight into the shared buffer, because ComposeTextFromBlocks writes its
    // result there.
    std::memcpy(g_DefinitionText, spread.c_str(), spread.size() + 1);
    ASSERT_EQ(ValidateDefinitionText(g_DefinitionText), 1);
    SplitPaperBlocks(g_DefinitionText);
    const std::size_t length = ComposeTextFromBlocks();
    const std::string text(g_DefinitionText, length);
    // The default file's eight drying times of 40 are 0 here: eight digits fewer.
    EXPECT_EQ(length, 10563u - 8);
    // Whatever layout the block held, paper04 comes back as one line indented six spaces, in file
    // order.
    EXPECT_NE(text.find("    <paper04>\n      " + value_line(0) + "\n    </paper04>\n"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 126);
}

// Saving the working file in a folder anyone may write to, as a shared
// temporary folder is.
class WorkingFileSave : public ::testing::Test {
protected:
    // mkdtemp makes a unique folder and chmod opens it to everyone. A "victim" file stands in it,
    // and target is the working file's Windows-style path used by the save and read calls.
    void SetUp() override
    {
        std::string templ = (std::filesystem::temp_directory_path() / "velko-save-XXXXXX").string();
        ASSERT_NE(mkdtemp(&templ[0]), nullptr);
        folder = templ;
        ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
        std::ofstream(folder + "/victim") << "victim";
        target = win32::windows_path(folder + "/velkoRZ61M28K.px_");
        ASSERT_FALSE(target.empty());
    }
    void TearDown() override
    {
        // Clears any fault left armed, so it cannot reach the next test.
        win32::clear_file_faults();
        std::filesystem::remove_all(folder);
    }
    std::string bytes_of(const std::string& name) const
    {
        std::ifstream in(folder + "/" + name, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    std::set<std::string> names() const
    {
        std::set<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            out.insert(entry.path().filename().string());
        return out;
    }
    // Writes the whole text through ReplaceFileContents and returns its success.
    bool save(const std::string& text) const { return ReplaceFileContents(target.c_str(), text.data(), text.size()); }

    std::string folder;
    std::wstring target;
};

TEST_F(WorkingFileSave, NeverWritesThroughALinkPlantedBesideTheFile)
{
    // Links under the name the temporary once had, and under names like
    // the ones it has now.
    for (const char* name : {"velkoRZ61M28K.px_.new", "velkoRZ61M28K.px_.tmp", "velkoRZ61M28K.px_.00000000.tmp"})
        ASSERT_EQ(symlink((folder + "/victim").c_str(), (folder + "/" + name).c_str()), 0);
    // The second save shows that links are not followed when a file already exists either.
    ASSERT_TRUE(save("first"));
    ASSERT_TRUE(save("second"));
    EXPECT_EQ(bytes_of("victim"), "victim");
    EXPECT_EQ(bytes_of("velkoRZ61M28K.px_"), "second");
    struct stat info;
    // lstat looks at the name itself: after the save it must be a regular file, not a link.
    ASSERT_EQ(lstat((folder + "/velkoRZ61M28K.px_").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // The planted links are neither removed nor reused, and no temporary of the save's own
    // remains.
    EXPECT_EQ(names(), (std::set<std::string>{"victim", "velkoRZ61M28K.px_", "velkoRZ61M28K.px_.new",
                                              "velkoRZ61M28K.px_.tmp", "velkoRZ61M28K.px_.00000000.tmp"}));
}

TEST_F(WorkingFileSave, ReplacesALinkStandingAsTheFileItselfWithoutFollowingIt)
{
    // The working file's name is itself a link to the victim file.
    ASSERT_EQ(symlink((folder + "/victim").c_str(), (folder + "/velkoRZ61M28K.px_").c_str()), 0);
    ASSERT_TRUE(save("mine"));
    // bytes_of follows links, so "mine" under the name together with an unchanged victim means the
    // link was replaced, not written through.
    EXPECT_EQ(bytes_of("victim"), "victim");
    EXPECT_EQ(bytes_of("velkoRZ61M28K.px_"), "mine");
}

// Collects the names reported to the observer. The observer lambda captures nothing, so it records
// through this global.
std::vector<std::string> g_held_names;

// A signal that ends the process during a save takes the temporary with it,
// as it does a plot's: the save's temporary is held from its making.
TEST_F(WorkingFileSave, TheTemporaryIsHeldForRemovalOnASignal)
{
    // The global outlives each test, so it is emptied first.
    g_held_names.clear();
    safeio::testing::set_temporary_observer([](const char* name) { g_held_names.push_back(name); });
    const bool saved = save("held");
    // Removed before any assertion can end the test early and leave it installed.
    safeio::testing::set_temporary_observer(nullptr);
    ASSERT_TRUE(saved);
    ASSERT_EQ(g_held_names.size(), 1u);
    // rfind with position 0 is a prefix test: the temporary sits beside the target and starts with
    // its name plus a dot.
    EXPECT_EQ(g_held_names[0].rfind(folder + "/velkoRZ61M28K.px_.", 0), 0u) << g_held_names[0];
    // After a successful save the temporary has been renamed away, and nothing but the two files
    // is left.
    EXPECT_EQ(names(), (std::set<std::string>{"victim", "velkoRZ61M28K.px_"}));
}

struct SaveFault {
    const char* name;
    void (*arm)();
};

// Each case arms one fault in the win32 layer that the save goes through.
class FailedSave : public WorkingFileSave, public ::testing::WithParamInterface<SaveFault> {};

TEST_P(FailedSave, KeepsTheOldFileAndLeavesNoTemporary)
{
    // The first save runs before any fault is armed, so there is an old file to keep.
    ASSERT_TRUE(save("old"));
    GetParam().arm();
    EXPECT_FALSE(save("new"));
    EXPECT_EQ(bytes_of("velkoRZ61M28K.px_"), "old");
    EXPECT_EQ(names(), (std::set<std::string>{"victim", "velkoRZ61M28K.px_"}));
}

INSTANTIATE_TEST_SUITE_P(Faults, FailedSave,
                         ::testing::Values(SaveFault{"create", [] { win32::fail_file_creates(1); }},
                                           SaveFault{"write", [] { win32::fail_file_writes(1); }},
                                           SaveFault{"short_write", [] { win32::set_file_write_limit(1); }},
                                           SaveFault{"flush", [] { win32::fail_file_flushes(1); }},
                                           SaveFault{"rename", [] { win32::fail_file_moves(1); }}),
                         [](const ::testing::TestParamInfo<SaveFault>& info) { return info.param.name; });

// Files of the text buffer's size and either side of it: only a text that
// fits with its terminator is read, and nothing is written past the buffer.
struct SizeCase {
    const char* name;
    std::size_t bytes;
    bool fits;
};

class TextFileSizes : public WorkingFileSave, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(TextFileSizes, AreReadOnlyWithRoomForTheTerminator)
{
    // simple_text is padded with spaces to the case's exact byte count.
    const std::string text = simple_text() + std::string(GetParam().bytes - simple_text().size(), ' ');
    std::ofstream(folder + "/velkoRZ61M28K.px_", std::ios::binary) << text;
    // A guard byte after the buffer, for the build without the sanitizers.
    std::vector<char> guarded(kDefinitionTextSize + 1, 'x');
    ASSERT_EQ(ReadTextFile(target.c_str(), guarded.data(), kDefinitionTextSize), TextFileRead::read);
    EXPECT_EQ(guarded[kDefinitionTextSize], 'x') << "written past the buffer";
    // Whatever the size, a terminator must fall inside the buffer.
    ASSERT_LT(strnlen(guarded.data(), kDefinitionTextSize), kDefinitionTextSize) << "no terminator";
    if (GetParam().fits) {
        EXPECT_EQ(guarded.data(), text);
        EXPECT_EQ(ValidateDefinitionText(guarded.data()), 1);
    } else {
        // A file that does not fit still counts as read, but leaves an empty string.
        EXPECT_EQ(guarded[0], 0);
    }
    // A buffer of exactly its size, where the address sanitizer sees a
    // write past it.
    std::unique_ptr<char[]> exact(new char[kDefinitionTextSize]);
    ASSERT_EQ(ReadTextFile(target.c_str(), exact.get(), kDefinitionTextSize), TextFileRead::read);
    // One byte short of the buffer is read in full. Exactly the buffer's size or more gives length
    // 0.
    EXPECT_EQ(strnlen(exact.get(), kDefinitionTextSize), GetParam().fits ? text.size() : 0u);
}

// kDefinitionTextSize - 1 bytes plus the terminator exactly fill the buffer, and the two larger
// sizes do not fit.
INSTANTIATE_TEST_SUITE_P(Sizes, TextFileSizes,
                         ::testing::Values(SizeCase{"one_short", kDefinitionTextSize - 1, true},
                                           SizeCase{"exactly_the_buffer", kDefinitionTextSize, false},
                                           SizeCase{"one_over", kDefinitionTextSize + 1, false}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

// What stands under the name when it is read.
struct Standing {
    const char* name;
    TextFileRead expected;
};

class WhatStands : public WorkingFileSave, public ::testing::WithParamInterface<Standing> {};

// Nothing, a FIFO, a folder or a plain file is placed under the working file's name before the
// read.
TEST_P(WhatStands, DecidesHowTheReadEnds)
{
    const std::string name = GetParam().name, path = folder + "/velkoRZ61M28K.px_";
    if (name == "fifo") {
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    } else if (name == "folder") {
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    } else if (name == "file") {
        std::ofstream(path) << "text";
    }
    char buffer[16];
    // Pre-filled with 'x' so that the empty-string check proves a terminator was written even when
    // the read fails.
    std::memset(buffer, 'x', sizeof buffer);
    // Watches the path so the test can tell whether the read blocked on the FIFO.
    const FifoWatch watch(path);
    EXPECT_EQ(ReadTextFile(target.c_str(), buffer, sizeof buffer), GetParam().expected);
    EXPECT_FALSE(watch.fired()) << "the read waited on the FIFO";
    EXPECT_STREQ(buffer, name == "file" ? "text" : "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, WhatStands,
                         ::testing::Values(Standing{"nothing", TextFileRead::missing},
                                           Standing{"fifo", TextFileRead::unreadable},
                                           Standing{"folder", TextFileRead::unreadable},
                                           Standing{"file", TextFileRead::read}),
                         [](const ::testing::TestParamInfo<Standing>& info) { return info.param.name; });

TEST_F(WorkingFileSave, FailsInAFolderThatDoesNotExist)
{
    // Built in Windows form with backslashes, under a subfolder that was never made. The empty
    // path must fail as well.
    const std::wstring missing = win32::windows_path(folder) + L"\\missing\\velkoRZ61M28K.px_";
    EXPECT_FALSE(ReplaceFileContents(missing.c_str(), "x", 1));
    EXPECT_FALSE(ReplaceFileContents(L"", "x", 1));
}

}  // namespace
