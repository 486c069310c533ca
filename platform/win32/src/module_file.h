// Reading a module file's resources from disk, without loading it.
#ifndef VELKO_WIN32_MODULE_FILE_H
#define VELKO_WIN32_MODULE_FILE_H

#include <string>

#include "win32_resources.h"

namespace win32::detail {

enum class ModuleFile {
    ok,          // resources read (a module without a .rsrc section has none)
    missing,     // no such regular file
    bad_format,  // not an ELF file, corrupt section table or a bad resource script
};

ModuleFile read_module_resources(const std::string& unix_path, ResourceTable& out);

}  // namespace win32::detail

#endif
