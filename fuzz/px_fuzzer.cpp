// Any bytes as an advanced-definitions file: validation, splitting into the
// paper blocks and the rewrite must stay inside their buffers.
#include "definition_file.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // As the dialog reads a file: too large is invalid, the text ends after the bytes.
    static char text[kDefinitionTextSize];
    if (size >= sizeof text)
        return 0;
    std::memcpy(text, data, size);
    text[size] = 0;
    if (ValidateDefinitionText(text)) {
        SplitPaperBlocks(text);
        ComposeTextFromBlocks();
    }
    PaperValues values{};
    ParsePaperValues(text, &values);
    return 0;
}
