// The example of the dialog-script document (platform/mfc/SCRIPT.md), read
// from the source tree and played on the driver's dialog as it stands, so
// that the document and the script player cannot drift apart.
#include "dialog_fixture.h"

#include <sstream>

namespace {

// The lines of the first fenced block after the line that opens "Example";
// empty when the document has none.
std::string documented_example(const std::string& document)
{
    std::istringstream in(document);
    std::string line, block;
    bool after_heading = false, inside = false;
    while (std::getline(in, line)) {
        const bool fence = line.rfind("```", 0) == 0;
        if (inside) {
            if (fence)
                return block;
            block += line + "\n";
        } else if (after_heading && fence) {
            inside = true;
        } else if (line.rfind("Example", 0) == 0) {
            after_heading = true;
        }
    }
    return std::string();
}

TEST_F(CustomDialogTest, TheDocumentedExampleRunsAsWritten)
{
    const std::string document = file_bytes(VELKO_SCRIPT_DOC);
    ASSERT_FALSE(document.empty()) << "cannot read " << VELKO_SCRIPT_DOC;
    const std::string example = documented_example(document);
    ASSERT_FALSE(example.empty()) << "no example in " << VELKO_SCRIPT_DOC;

    // Run twice, as a user runs it again: it ends the same however the
    // first run left the dialog's boxes.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        std::string error;
        ASSERT_TRUE(mfc::load_script(example, error)) << error << "\nin the example:\n" << example;
        mfc::clear_dialog_states();
        EXPECT_TRUE(host.definition()->CustomConfigure(window));
        EXPECT_TRUE(mfc::script_errors().empty()) << mfc::script_errors().front();
        EXPECT_EQ(mfc::script_actions_left(), 0u);

        // What the example's comments say it does.
        const mfc::DialogState paper = last_state(133);
        EXPECT_EQ(paper.result, IDOK);
        EXPECT_EQ(control(paper, 1034).position, -20);
        EXPECT_EQ(control(paper, 1046).text, L"15");
        const mfc::DialogState main = last_state(101);
        EXPECT_EQ(main.result, IDOK);
        EXPECT_EQ(control(main, 1001).check, 1);
        EXPECT_EQ(control(main, 1021).check, 1);
        EXPECT_EQ(control(main, 1002).selection, 2);  // Light Matte Stock
        EXPECT_TRUE(item_bool(L"RASTER_ChangeColor"));
        EXPECT_TRUE(item_bool(L"RASTER_ConvertColor1"));
        EXPECT_EQ(item_long(L"RASTER_RGB_Compare1_IndexColor"), 0x0000FF);  // red
        EXPECT_EQ(item_long(L"RASTER_RGB_Swap1_IndexColor"), 0xFFFFFF);     // black, as the dialog stores it
    }
}

}  // namespace
