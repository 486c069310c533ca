// Any bytes as a driver description file: the parser and the path lookup
// must stay inside the text.
#include <pm_description.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* begin = reinterpret_cast<const char*>(data);
    pm::Node root;
    pm::Parse_Error error;
    if (pm::parse_description(begin, begin + size, root, error)) {
        pm::find_node(root, L"\\DPIA_directory");
        pm::find_property(root, L"\\Capabilities\\Media\\sources");
    }
    return 0;
}
