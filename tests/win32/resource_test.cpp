// Resources of loaded modules (strings, dialogs, bitmaps) and version
// information read from module files, including damaged ones.
#include <gtest/gtest.h>
#include <link.h>

#include <cstddef>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support.h"
#include "win32_host.h"
#include "win32_resources.h"

namespace {

using win32_test::module_path;
using Ehdr = ElfW(Ehdr);
using Shdr = ElfW(Shdr);

// Each test gets counter.dll loaded fresh and freed afterwards.
class LoadedResourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        module_ = LoadLibraryW(module_path("counter.dll").c_str());
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override { FreeLibrary(module_); }
    HMODULE module_ = nullptr;
};

// size is the buffer size passed, in characters, and result is the expected return.
struct StringCase {
    unsigned id;
    int size;
    const wchar_t* text;  // what the buffer holds afterwards
    int result;
};

// Traced: size 8 holds "Plotter" and its terminator, size 7 cuts it to six characters, and size 1
// holds only the terminator. Id 12 returns 6 because é and € are one UTF-16 unit each, and the
// missing id 99 returns 0.
static const StringCase kStringCases[] = {
    {1, 100, L"Plotter", 7},
    {1, 8, L"Plotter", 7},
    {1, 7, L"Plotte", 6},
    {1, 1, L"", 0},
    {7, 100, L"Tab\there \"quoted\" back\\slash\nline", 33},
    {12, 100, L"Caf\u00e9 \u20ac", 6},
    {99, 100, L"", 0},
};

class StringTest : public LoadedResourceTest, public ::testing::WithParamInterface<StringCase> {};

// The buffer is four characters longer than the size passed, all '#', so the check on the tail
// proves nothing was written at or past c.size.
TEST_P(StringTest, CopiesAtMostOneLessThanTheBuffer)
{
    const StringCase& c = GetParam();
    std::wstring buffer(static_cast<std::size_t>(c.size) + 4, L'#');
    EXPECT_EQ(LoadStringW(module_, c.id, buffer.data(), c.size), c.result);
    EXPECT_EQ(std::wstring(buffer.c_str()), c.text);
    EXPECT_EQ(buffer.substr(c.size), L"####");
}

INSTANTIATE_TEST_SUITE_P(Cases, StringTest, ::testing::ValuesIn(kStringCases));

// With size 0, the buffer argument is taken as the address of a pointer, which receives the start
// of the string in the module. Only the 7 returned characters are compared, so nothing relies on a
// terminator after them.
TEST_F(LoadedResourceTest, ZeroSizeHandsOutAPointerToTheString)
{
    const wchar_t* text = nullptr;
    EXPECT_EQ(LoadStringW(module_, 1, reinterpret_cast<LPWSTR>(&text), 0), 7);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::wstring(text, 7), L"Plotter");
}

// A missing id sets ERROR_RESOURCE_NAME_NOT_FOUND. A null handle stands for the program itself,
// and the address of a local int is not any loaded module, so both give 0.
TEST_F(LoadedResourceTest, MissingStringsAndModulesGiveNothing)
{
    wchar_t buffer[8];
    SetLastError(0);
    EXPECT_EQ(LoadStringW(module_, 2, buffer, 8), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(LoadStringW(nullptr, 1, buffer, 8), 0);  // the program has no resources
    int not_a_module = 0;
    EXPECT_EQ(LoadStringW(reinterpret_cast<HINSTANCE>(&not_a_module), 1, buffer, 8), 0);
}

// Dialogs and bitmaps are looked up separately: id 130 exists only as a bitmap and 101 only as a
// dialog, so each lookup of the other kind gives null.
TEST_F(LoadedResourceTest, DialogsAndBitmapsAreFoundById)
{
    const win32::DialogTemplate* dialog = win32::find_dialog(module_, 101);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->id, 101u);
    EXPECT_EQ(dialog->caption, L"Settings");
    EXPECT_EQ(dialog->x, 0);
    EXPECT_EQ(dialog->y, 0);
    EXPECT_EQ(dialog->cx, 200);
    EXPECT_EQ(dialog->cy, 120);
    EXPECT_EQ(dialog->style, 0x80C80000u);
    ASSERT_EQ(dialog->controls.size(), 2u);
    const win32::DialogControl& ok = dialog->controls[0];
    EXPECT_EQ(ok.id, 1u);
    EXPECT_EQ(ok.cls, L"BUTTON");
    EXPECT_EQ(ok.text, L"OK");
    EXPECT_EQ(ok.x, 140);
    EXPECT_EQ(ok.y, 100);
    EXPECT_EQ(ok.cx, 50);
    EXPECT_EQ(ok.cy, 14);
    EXPECT_EQ(ok.style, 1u);
    const win32::DialogControl& label = dialog->controls[1];
    // A control id of -1 reads back as 0xFFFFFFFF.
    EXPECT_EQ(label.id, 0xFFFFFFFFu);
    EXPECT_EQ(label.cls, L"STATIC");
    EXPECT_EQ(label.text, L"Name:");
    EXPECT_EQ(label.style, 0u);

    const win32::BitmapResource* bitmap = win32::find_bitmap(module_, 130);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->width, 48);
    EXPECT_EQ(bitmap->height, 32);

    EXPECT_EQ(win32::find_dialog(module_, 130), nullptr);
    EXPECT_EQ(win32::find_bitmap(module_, 101), nullptr);
    EXPECT_EQ(win32::find_dialog(nullptr, 101), nullptr);
}

// Version information, read from files that are not loaded.
struct TranslationCase {
    const char* file;
    // The bytes VerQueryValueW must return, in the file's order.
    std::vector<unsigned char> bytes;
};

// notrans.dll has a version block with no entries, and rawtrans.dll has five raw bytes, which is
// not a whole number of entries.
static const TranslationCase kTranslationCases[] = {
    {"counter.dll", {0x09, 0x04, 0xB0, 0x04, 0x07, 0x04, 0xE4, 0x04}},
    {"notrans.dll", {}},
    {"rawtrans.dll", {0x09, 0x04, 0xB0, 0x04, 0x07}},
};

class TranslationTest : public ::testing::TestWithParam<TranslationCase> {};

// handle and length start at 99 so the test sees that both are written. The value must point
// inside the caller's block, and no module may be loaded to read the file.
TEST_P(TranslationTest, QueryGivesTheTranslationBytes)
{
    const std::wstring file = module_path(GetParam().file);
    DWORD handle = 99;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(handle, 0u);
    std::vector<unsigned char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, block.data()));
    void* value = nullptr;
    UINT length = 99;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, GetParam().bytes.size());
    const auto* bytes = static_cast<const unsigned char*>(value);
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + length), GetParam().bytes);
    EXPECT_GE(bytes, block.data());
    EXPECT_LE(bytes + length, block.data() + block.size());
    // Nothing was loaded to read it.
    EXPECT_EQ(win32::loaded_module_count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Modules, TranslationTest, ::testing::ValuesIn(kTranslationCases));

// The query path is matched case-insensitively. Copying into WORDs reads the bytes 09 04 B0 04 as
// 0x0409 and then 0x04B0, language first and then code page. Only the translation is stored, so a
// StringFileInfo query fails.
TEST(VersionInfo, EntriesReadAsLanguageThenCodePage)
{
    const std::wstring file = module_path("counter.dll");
    std::vector<unsigned char> block(GetFileVersionInfoSizeW(file.c_str(), nullptr));
    ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, static_cast<DWORD>(block.size()), block.data()));
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\varfileinfo\\translation", &value, &length));
    ASSERT_EQ(length, 8u);
    WORD words[4];
    std::memcpy(words, value, sizeof words);
    EXPECT_EQ(words[0], 0x0409);
    EXPECT_EQ(words[1], 0x04B0);
    EXPECT_EQ(words[2], 0x0407);
    EXPECT_EQ(words[3], 0x04E4);
    EXPECT_FALSE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\FileVersion", &value, &length));
}

// Each failure must give size 0 and its own error: no version resource, no file, or a file that is
// not a valid module.
TEST(VersionInfo, FilesWithoutVersionInformation)
{
    const struct {
        std::wstring file;
        DWORD error;
    } cases[] = {
        {module_path("plain.dll"), ERROR_RESOURCE_TYPE_NOT_FOUND},
        {module_path("missing.dll"), ERROR_FILE_NOT_FOUND},
        {module_path("badres.dll"), ERROR_BAD_EXE_FORMAT},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(GetFileVersionInfoSizeW(c.file.c_str(), nullptr), 0u);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

// A buffer one byte short of the reported size is refused with ERROR_INSUFFICIENT_BUFFER.
TEST(VersionInfo, ShortBufferIsRefused)
{
    const std::wstring file = module_path("counter.dll");
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), nullptr);
    std::vector<unsigned char> block(size);
    EXPECT_FALSE(GetFileVersionInfoW(file.c_str(), 0, size - 1, block.data()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

// Damaged copies of a module: refused, never read past their end.
class DamagedModuleTest : public ::testing::Test {
protected:
    // Reads the built module's bytes directly and keeps a copy of its ELF header, whose
    // section-table fields the tests below use to find what to damage.
    void SetUp() override
    {
        original_ = win32_test::read_bytes(std::string(WIN32_TEST_MODULES) + "/counter.dll");
        ASSERT_GT(original_.size(), sizeof(Ehdr));
        std::memcpy(&header_, original_.data(), sizeof header_);
    }

    // Writes the bytes as a module file and asks for its version size.
    DWORD version_size(const std::vector<unsigned char>& bytes)
    {
        win32_test::write_bytes(folder_.file("damaged.dll"), bytes);
        // Clearing the error first keeps an earlier error from passing the checks that follow.
        SetLastError(0);
        return GetFileVersionInfoSizeW(win32_test::on_z(folder_.file("damaged.dll")).c_str(), nullptr);
    }

    // Offset of the section header whose name is `name`.
    std::size_t section_header(const char* name) const
    {
        // The header of the section-name table sits at e_shoff plus e_shstrndx entries, and each
        // section's sh_name is an offset into that table.
        Shdr names;
        std::memcpy(&names, &original_[header_.e_shoff + header_.e_shstrndx * header_.e_shentsize], sizeof names);
        for (std::size_t i = 0; i < header_.e_shnum; ++i) {
            const std::size_t at = header_.e_shoff + i * header_.e_shentsize;
            Shdr section;
            std::memcpy(&section, &original_[at], sizeof section);
            if (std::strcmp(reinterpret_cast<const char*>(&original_[names.sh_offset + section.sh_name]), name) == 0)
                return at;
        }
        // When no name matches, a failure is recorded and 0 is returned, so the caller's offset is
        // meaningless.
        ADD_FAILURE() << "no section " << name;
        return 0;
    }

    // Copies the module and overwrites sizeof value bytes at offset, in host byte order. Callers
    // cast to the field's own type so that exactly that field changes.
    template <typename T>
    std::vector<unsigned char> with(std::size_t offset, T value) const
    {
        std::vector<unsigned char> bytes = original_;
        std::memcpy(&bytes[offset], &value, sizeof value);
        return bytes;
    }

    win32_test::ScratchFolder folder_;
    std::vector<unsigned char> original_;
    Ehdr header_;
};

TEST_F(DamagedModuleTest, IntactCopyStillReads)
{
    const DWORD expected = GetFileVersionInfoSizeW(module_path("counter.dll").c_str(), nullptr);
    EXPECT_GT(expected, 0u);
    // A byte-for-byte copy at another path must report the same size as the original.
    EXPECT_EQ(version_size(original_), expected);
}

TEST_F(DamagedModuleTest, TruncatedFilesAreBadFormat)
{
    // The section header table ends the file, so every cut damages it.
    const std::size_t size = original_.size();
    // The cuts are: empty, inside the identification bytes, the identification only, one short of
    // the ELF header, the header alone, half the file, and one byte short.
    for (std::size_t length :
         {std::size_t{0}, std::size_t{3}, std::size_t{EI_NIDENT}, sizeof(Ehdr) - 1, sizeof(Ehdr), size / 2, size - 1}) {
        SCOPED_TRACE(length);
        const std::vector<unsigned char> cut(original_.begin(), original_.begin() + length);
        EXPECT_EQ(version_size(cut), 0u);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
    }
}

TEST_F(DamagedModuleTest, LoadRefusesAModuleWhoseSectionTableIsCut)
{
    // The loadable part is whole, so only the section table can tell.
    version_size(std::vector<unsigned char>(original_.begin(), original_.end() - 1));
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(win32_test::on_z(folder_.file("damaged.dll")).c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
    EXPECT_EQ(win32::loaded_module_count(), 0);
}

TEST_F(DamagedModuleTest, DamagedSectionTableIsBadFormat)
{
    const std::size_t names = section_header(".shstrtab");
    const std::size_t rsrc = section_header(".rsrc");
    const std::size_t first = header_.e_shoff + header_.e_shentsize;  // section 1, before .rsrc
    // The cases, in order: table start past the end, entry size 0, 0xFFFF entries, a name-table
    // index one past the last section, and a name table starting at the file's end. Then section
    // 1's name offset far outside, a .rsrc size of the whole file so it runs past the end, .rsrc
    // as SHT_NOBITS with no bytes in the file, and an ELF class of none.
    const std::vector<unsigned char> cases[] = {
        with(offsetof(Ehdr, e_shoff), static_cast<decltype(Ehdr::e_shoff)>(original_.size() + 64)),
        with(offsetof(Ehdr, e_shentsize), static_cast<decltype(Ehdr::e_shentsize)>(0)),
        with(offsetof(Ehdr, e_shnum), static_cast<decltype(Ehdr::e_shnum)>(0xFFFF)),
        with(offsetof(Ehdr, e_shstrndx), header_.e_shnum),
        with(names + offsetof(Shdr, sh_offset), static_cast<decltype(Shdr::sh_offset)>(original_.size())),
        with(first + offsetof(Shdr, sh_name), static_cast<decltype(Shdr::sh_name)>(0xFFFFFFF0)),
        with(rsrc + offsetof(Shdr, sh_size), static_cast<decltype(Shdr::sh_size)>(original_.size())),
        with(rsrc + offsetof(Shdr, sh_type), static_cast<decltype(Shdr::sh_type)>(SHT_NOBITS)),
        with(EI_CLASS, static_cast<unsigned char>(ELFCLASSNONE)),
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(version_size(cases[i]), 0u);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
    }
}

TEST_F(DamagedModuleTest, ModuleWithoutSectionTableHasNoResources)
{
    // e_shnum 0 means the module has no section table. That reads as a module without resources,
    // not as a bad format.
    EXPECT_EQ(version_size(with(offsetof(Ehdr, e_shnum), static_cast<decltype(Ehdr::e_shnum)>(0))), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
}

TEST_F(DamagedModuleTest, RandomDamageToTheHeadersNeverCrashes)
{
    std::mt19937 random(1234);
    // The section table runs from e_shoff to the end of the file, as the truncation test relies
    // on.
    const std::size_t table = header_.e_shoff;
    for (int round = 0; round < 200; ++round) {
        std::vector<unsigned char> bytes = original_;
        for (int flip = 0; flip < 4; ++flip) {
            // Half the damage in the ELF header, half in the section table.
            const std::size_t at = flip % 2 == 0 ? random() % sizeof(Ehdr) : table + random() % (bytes.size() - table);
            bytes[at] = static_cast<unsigned char>(random());
        }
        version_size(bytes);
    }
}

}  // namespace
