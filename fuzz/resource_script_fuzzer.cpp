// Any bytes as a module's resource script: the parser must stay inside the
// text and, when it refuses, say why and leave the table as it was.
#include <win32_resources.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An exact-size copy, so that any read past the end is caught.
    std::unique_ptr<char[]> text(new char[size + (size == 0)]);
    if (size > 0)
        std::memcpy(text.get(), data, size);
    win32::ResourceTable table;
    table.strings[1] = L"kept";
    std::string error;
    if (!win32::parse_resource_script(text.get(), text.get() + size, table, &error) &&
        (error.rfind("line ", 0) != 0 || table.strings.size() != 1 || table.strings[1] != L"kept"))
        std::abort();
    return 0;
}
