// Finds a module's .rsrc section through the section header table of the
// file on disk (ELF32 or ELF64, whatever the process is) and parses the
// resource script in it. Every offset is checked against the file's real
// size, so a truncated or damaged file is refused, never read past.
#include "module_file.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <safeio.h>

namespace {

// Outcome of a section search: corrupt means the headers or the wanted section's bounds do not fit
// the file, absent means there is no section table or no section by that name.
enum class Section { found, absent, corrupt };

// A byte range inside the file vector, valid only while that vector lives and keeps its size.
struct Bytes {
    const unsigned char* begin;
    const unsigned char* end;
};

// Shared by ELF32 and ELF64, whose header and section entry layouts come in as the template
// arguments; out is written only when the result is found.
template <typename Ehdr, typename Shdr>
Section find_section(const std::vector<unsigned char>& file, const char* name, Bytes& out)
{
    const std::uint64_t size = file.size();
    // The header must fit in the file before it is copied out.
    if (size < sizeof(Ehdr))
        return Section::corrupt;
    Ehdr header;
    std::memcpy(&header, file.data(), sizeof header);
    if (header.e_shoff == 0 || header.e_shnum == 0)
        return Section::absent;
    // Entries must be at least as large as Shdr, the string table index must lie inside the table,
    // and the table must fit the file; dividing the room left by the entry size keeps e_shnum *
    // e_shentsize from being formed. Example: a 1000-byte file with e_shoff 600 and entries of 64
    // bytes has room for 400 / 64 = 6 entries, so an e_shnum of 7 is corrupt.
    if (header.e_shentsize < sizeof(Shdr) || header.e_shstrndx >= header.e_shnum || header.e_shoff > size ||
        (size - header.e_shoff) / header.e_shentsize < header.e_shnum)
        return Section::corrupt;

    // Copies entry `index` rather than casting, since the offset need not be aligned for Shdr; the
    // check above keeps every index below e_shnum inside the file.
    const auto section = [&](std::size_t index) {
        Shdr entry;
        std::memcpy(&entry, file.data() + header.e_shoff + index * header.e_shentsize, sizeof entry);
        return entry;
    };
    // A section has bytes to read when it is not SHT_NOBITS and offset plus size stays within the
    // file, tested by subtraction so the sum cannot wrap.
    const auto has_contents = [size](const Shdr& entry) {
        return entry.sh_type != SHT_NOBITS && entry.sh_offset <= size && entry.sh_size <= size - entry.sh_offset;
    };

    const Shdr names = section(header.e_shstrndx);
    if (!has_contents(names))
        return Section::corrupt;
    const char* strings = reinterpret_cast<const char*>(file.data()) + names.sh_offset;
    const std::uint64_t strings_size = names.sh_size;
    const std::size_t name_length = std::strlen(name);
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        const Shdr entry = section(i);
        if (entry.sh_name >= strings_size)
            return Section::corrupt;
        // The name and its terminator must both lie in the string table: ".rsrc" needs at least 6
        // bytes left, and comparing name_length + 1 bytes keeps ".rsrcx" from matching.
        if (strings_size - entry.sh_name <= name_length ||
            std::memcmp(strings + entry.sh_name, name, name_length + 1) != 0)
            continue;
        // Only the matching section's bounds are checked; a damaged section with another name does
        // not matter.
        if (!has_contents(entry))
            return Section::corrupt;
        out.begin = file.data() + entry.sh_offset;
        out.end = out.begin + entry.sh_size;
        return Section::found;
    }
    return Section::absent;
}

Section find_elf_section(const std::vector<unsigned char>& file, const char* name, Bytes& out)
{
    // The file must be long enough for e_ident, carry the ELF magic and be little-endian; the
    // file's own class, not the process's, picks the layout.
    if (file.size() < EI_NIDENT || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0 || file[EI_DATA] != ELFDATA2LSB)
        return Section::corrupt;
    if (file[EI_CLASS] == ELFCLASS32)
        return find_section<Elf32_Ehdr, Elf32_Shdr>(file, name, out);
    if (file[EI_CLASS] == ELFCLASS64)
        return find_section<Elf64_Ehdr, Elf64_Shdr>(file, name, out);
    return Section::corrupt;
}

// Opened once, without waiting on a FIFO, and read only as the regular
// file that was opened.
bool read_file(const std::string& path, std::vector<unsigned char>& out)
{
    safeio::Input_File file;
    std::string error;
    // A negative size means the size is unknown, which is refused.
    if (!file.open(path, safeio::Kind::file, error) || file.size() < 0)
        return false;
    out.resize(static_cast<std::size_t>(file.size()));
    // Fewer bytes than the size may come back, so the vector is cut to what was read and later
    // bounds checks use the real length; an empty file is not read and later fails the ELF check
    // as corrupt.
    const long long got = out.empty() ? 0 : file.read(out.data(), out.size());
    if (got < 0)
        return false;
    out.resize(static_cast<std::size_t>(got));
    return true;
}

}  // namespace

namespace win32::detail {

// On missing, out is left as it was; a file without a .rsrc section clears out and still counts as
// ok.
ModuleFile read_module_resources(const std::string& unix_path, ResourceTable& out)
{
    std::vector<unsigned char> file;
    if (!read_file(unix_path, file))
        return ModuleFile::missing;
    Bytes script{nullptr, nullptr};
    switch (find_elf_section(file, ".rsrc", script)) {
    case Section::corrupt:
        return ModuleFile::bad_format;
    case Section::absent:
        out = ResourceTable();
        return ModuleFile::ok;
    case Section::found:
        break;
    }
    // The build ends the script with one 0 byte.
    if (script.end > script.begin && script.end[-1] == 0)
        --script.end;
    const auto text = reinterpret_cast<const char*>(script.begin);
    if (!parse_resource_script(text, text + (script.end - script.begin), out, nullptr))
        return ModuleFile::bad_format;
    return ModuleFile::ok;
}

}  // namespace win32::detail
