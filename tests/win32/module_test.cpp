// Loading modules: entry calls and reference counts, failed loads, the
// search for bare names, module handles and file names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support.h"
#include "win32_host.h"

namespace {

using win32_test::entry_calls;
using win32_test::module_path;

class ModuleTest : public ::testing::Test {
protected:
    // Each test starts with no recorded entry-point calls; the TearDown check makes a test that
    // leaves a module loaded fail itself.
    void SetUp() override { entry_calls().clear(); }
    // Every test frees what it loads.
    void TearDown() override { EXPECT_EQ(win32::loaded_module_count(), 0); }
};

TEST_F(ModuleTest, SameFileIsLoadedOnceAndUnloadedWithItsLastReference)
{
    // The first load runs the entry point once with DLL_PROCESS_ATTACH and the handle that
    // LoadLibraryW then returns.
    const HMODULE first = LoadLibraryW(module_path("counter.dll").c_str());
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(entry_calls().size(), 1u);
    EXPECT_EQ(entry_calls()[0].module, "counter");
    EXPECT_EQ(entry_calls()[0].instance, first);
    EXPECT_EQ(entry_calls()[0].reason, static_cast<DWORD>(DLL_PROCESS_ATTACH));
    // The module is known while its entry point runs.
    EXPECT_EQ(entry_calls()[0].file_name, module_path("counter.dll"));

    // Another spelling of the same file: same handle, no second attach.
    std::wstring other = module_path("counter.dll");
    // The first character becomes a lowercase 'z' and every backslash a slash; this must still
    // resolve to the loaded module, raising only its reference count.
    other[0] = L'z';
    for (wchar_t& c : other)
        if (c == L'\\')
            c = L'/';
    EXPECT_EQ(LoadLibraryW(other.c_str()), first);
    EXPECT_EQ(entry_calls().size(), 1u);
    EXPECT_EQ(win32::loaded_module_count(), 1);

    // The first free drops the count from two to one with no call; the second sends
    // DLL_PROCESS_DETACH with the same instance.
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(entry_calls().size(), 1u);
    EXPECT_TRUE(FreeLibrary(first));
    ASSERT_EQ(entry_calls().size(), 2u);
    EXPECT_EQ(entry_calls()[1].instance, first);
    EXPECT_EQ(entry_calls()[1].reason, static_cast<DWORD>(DLL_PROCESS_DETACH));

    // Cleared first so the error checked comes from this call; an unloaded handle is invalid.
    SetLastError(0);
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(ModuleTest, SameFileThroughAnotherDriveIsTheSameModule)
{
    // Drive M is mapped onto the modules folder, so both spellings name one file and share one
    // handle.
    win32::map_drive(L'M', WIN32_TEST_MODULES);
    const HMODULE by_m = LoadLibraryW(L"m:\\counter.dll");
    ASSERT_NE(by_m, nullptr);
    EXPECT_EQ(LoadLibraryW(module_path("counter.dll").c_str()), by_m);
    // The name it was first loaded under stays.
    wchar_t name[MAX_PATH];
    // The name is returned with an uppercase drive, "M:\counter.dll", 14 characters without the
    // terminator.
    EXPECT_EQ(GetModuleFileNameW(by_m, name, MAX_PATH), 14u);
    EXPECT_STREQ(name, L"M:\\counter.dll");
    // Loaded twice, so freed twice; the drive is unmapped so later tests don't see it.
    FreeLibrary(by_m);
    FreeLibrary(by_m);
    win32::unmap_drive(L'M');
}

// When the entry point refuses to attach, the loader still sends it a detach with the same
// instance, then fails with ERROR_DLL_INIT_FAILED and keeps nothing loaded.
TEST_F(ModuleTest, EntryRefusingToAttachFailsTheLoadAfterADetachCall)
{
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(module_path("refuse.dll").c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
    ASSERT_EQ(entry_calls().size(), 2u);
    EXPECT_EQ(entry_calls()[0].reason, static_cast<DWORD>(DLL_PROCESS_ATTACH));
    EXPECT_EQ(entry_calls()[1].reason, static_cast<DWORD>(DLL_PROCESS_DETACH));
    EXPECT_EQ(entry_calls()[1].instance, entry_calls()[0].instance);
    EXPECT_EQ(GetModuleHandleW(L"refuse.dll"), nullptr);
}

TEST_F(ModuleTest, LoadsThatFindNoModuleSayModuleNotFound)
{
    win32_test::ScratchFolder folder;
    win32_test::write_bytes(folder.file("text.dll"), {'n', 'o', 't', ' ', 'E', 'L', 'F'});
    // A missing file, an unmapped drive, an unknown bare name, a file that is not a module, and a
    // folder all fail the same way.
    const std::wstring names[] = {
        module_path("missing.dll"),
        L"Q:\\unmapped\\counter.dll",
        L"no-such-module.dll",
        win32_test::on_z(folder.file("text.dll")),
        win32_test::on_z(WIN32_TEST_MODULES),  // a folder
    };
    for (const std::wstring& name : names) {
        // Cleared for each name so every check sees that load's own error, and no entry point may
        // run for any of them.
        SetLastError(0);
        EXPECT_EQ(LoadLibraryW(name.c_str()), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    }
    EXPECT_TRUE(entry_calls().empty());
}

TEST_F(ModuleTest, MalformedResourceScriptFailsTheLoad)
{
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(module_path("badres.dll").c_str()), nullptr);
    // This module file is found but rejected, so the error is ERROR_BAD_EXE_FORMAT rather than
    // ERROR_MOD_NOT_FOUND.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
}

TEST_F(ModuleTest, ExportsAreFoundByName)
{
    const HMODULE counter = LoadLibraryW(module_path("counter.dll").c_str());
    const HMODULE plain = LoadLibraryW(module_path("plain.dll").c_str());
    ASSERT_NE(counter, nullptr);
    ASSERT_NE(plain, nullptr);

    using Answer = int (*)();
    // Exports are called through the returned pointer; the test modules answer 42 and 7.
    const auto answer = reinterpret_cast<Answer>(GetProcAddress(counter, "counter_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    const auto plain_answer = reinterpret_cast<Answer>(GetProcAddress(plain, "plain_answer"));
    ASSERT_NE(plain_answer, nullptr);
    EXPECT_EQ(plain_answer(), 7);
    // The main program is a module too.
    EXPECT_NE(GetProcAddress(GetModuleHandleW(nullptr), "win32_test_record"), nullptr);

    SetLastError(0);
    EXPECT_EQ(GetProcAddress(counter, "no_such_function"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    // A null module handle and a lookup by ordinal both return null.
    EXPECT_EQ(GetProcAddress(nullptr, "counter_answer"), nullptr);
    EXPECT_EQ(GetProcAddress(counter, reinterpret_cast<LPCSTR>(1)), nullptr);  // an ordinal

    EXPECT_TRUE(FreeLibrary(counter));
    EXPECT_TRUE(FreeLibrary(plain));
    // After its last free the handle is unknown, so lookups fail with ERROR_INVALID_HANDLE.
    EXPECT_EQ(GetProcAddress(counter, "counter_answer"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(ModuleTest, BareNamesSearchTheProgramFolderThenTheSystemFolder)
{
    const std::string program_folder = WIN32_TEST_PROGRAM_FOLDER;
    // A bare name is found in the program folder, and naming it without an extension returns the
    // same handle, as a second reference.
    const HMODULE beside = LoadLibraryW(L"beside.dll");
    ASSERT_NE(beside, nullptr);
    EXPECT_EQ(LoadLibraryW(L"beside"), beside);  // ".dll" is implied
    wchar_t name[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(beside, name, MAX_PATH), 0u);
    EXPECT_EQ(std::wstring(name), win32_test::on_z(program_folder + "/beside.dll"));

    // Not found until the system folder is set; it is reset right after the load, before any
    // assertion, so a failure can't leave it set.
    EXPECT_EQ(LoadLibraryW(L"sysmod.dll"), nullptr);
    win32::set_system_folder(WIN32_TEST_SYSTEM);
    const HMODULE system = LoadLibraryW(L"sysmod.dll");
    win32::set_system_folder("");
    ASSERT_NE(system, nullptr);
    ASSERT_GT(GetModuleFileNameW(system, name, MAX_PATH), 0u);
    EXPECT_EQ(std::wstring(name), win32_test::on_z(std::string(WIN32_TEST_SYSTEM) + "/sysmod.dll"));

    // beside.dll was loaded twice, so it is freed twice.
    FreeLibrary(beside);
    FreeLibrary(beside);
    FreeLibrary(system);
}

TEST_F(ModuleTest, BareNamesNeverSearchTheCurrentFolder)
{
    // The current folder becomes the modules folder holding plain.dll; the error is read at once
    // and the folder restored before any expectation, so a failed check can't leave the process
    // there.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(WIN32_TEST_MODULES), 0);
    SetLastError(0);
    const HMODULE module = LoadLibraryW(L"plain.dll");
    const DWORD error = GetLastError();
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(ModuleTest, ModuleHandlesAreFoundByFileNameOrPath)
{
    EXPECT_EQ(GetModuleHandleW(L"counter.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    const HMODULE counter = LoadLibraryW(module_path("counter.dll").c_str());
    ASSERT_NE(counter, nullptr);
    // Lookup ignores case, implies ".dll", and also accepts the full path; a different extension
    // such as ".dl" does not match.
    EXPECT_EQ(GetModuleHandleW(L"COUNTER.DLL"), counter);
    EXPECT_EQ(GetModuleHandleW(L"Counter"), counter);
    EXPECT_EQ(GetModuleHandleW(module_path("counter.dll").c_str()), counter);
    EXPECT_EQ(GetModuleHandleW(module_path("plain.dll").c_str()), nullptr);
    EXPECT_EQ(GetModuleHandleW(L"counter.dl"), nullptr);
    FreeLibrary(counter);
    EXPECT_EQ(GetModuleHandleW(L"counter.dll"), nullptr);
}

TEST_F(ModuleTest, MainProgramIsNamedAfterItsExecutable)
{
    char exe[4096];
    // readlink writes no terminator, so the path is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(length, 0);
    const std::wstring expected = win32_test::on_z(std::string(exe, length));
    wchar_t name[MAX_PATH];
    const HMODULE program = GetModuleHandleW(nullptr);
    ASSERT_NE(program, nullptr);
    // The returned count is the name's length without its terminator.
    EXPECT_EQ(GetModuleFileNameW(nullptr, name, MAX_PATH), expected.size());
    EXPECT_EQ(std::wstring(name), expected);
    // The executable has no extension: a trailing dot keeps ".dll" from being implied.
    const std::wstring file_name = expected.substr(expected.rfind(L'\\') + 1) + L".";
    EXPECT_EQ(GetModuleHandleW(file_name.c_str()), program);
    // FreeLibrary on the main program reports success, yet its handle stays valid.
    EXPECT_TRUE(FreeLibrary(program));  // never unloaded
    EXPECT_EQ(GetModuleHandleW(nullptr), program);
}

// GetModuleFileNameW with buffers around the exact size of the name.
struct FileNameCase {
    const char* what;
    int size_past_length;  // buffer size minus the name's length
};

// Buffer sizes straddling the name's length: above it, equal to length plus the terminator, equal
// to the length, and one below.
static const FileNameCase kFileNameCases[] = {
    {"room to spare", 10},
    {"exactly fits with terminator", 1},
    {"no room for the terminator", 0},
    {"one character short", -1},
};

class FileNameTest : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(FileNameTest, TruncatesLikeWindows)
{
    const std::wstring full = module_path("plain.dll");
    const HMODULE module = LoadLibraryW(full.c_str());
    ASSERT_NE(module, nullptr);
    // Buffer size is the path length plus the case's offset; a 30-character path with offset -1
    // gives 29.
    const DWORD size = static_cast<DWORD>(static_cast<int>(full.size()) + GetParam().size_past_length);
    // Four '#' guard characters past the stated size reveal any write beyond it.
    std::wstring buffer(size + 4, L'#');
    SetLastError(0);
    const DWORD result = GetModuleFileNameW(module, buffer.data(), size);
    const DWORD error = GetLastError();
    FreeLibrary(module);

    // Only a size above the length fits the terminator: the full name and its length come back
    // with no error. Otherwise size - 1 characters and a terminator are written, the size is
    // returned, and ERROR_INSUFFICIENT_BUFFER is set; for a 30-character path and size 30, 29
    // characters come back and the result is 30.
    if (size > full.size()) {
        EXPECT_EQ(result, full.size());
        EXPECT_EQ(std::wstring(buffer.c_str()), full);
        EXPECT_EQ(error, 0u);
    } else {
        EXPECT_EQ(result, size);
        EXPECT_EQ(std::wstring(buffer.c_str()), full.substr(0, size - 1));
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    }
    EXPECT_EQ(buffer.substr(size), std::wstring(4, L'#'));  // nothing written past the buffer
}

INSTANTIATE_TEST_SUITE_P(Sizes, FileNameTest, ::testing::ValuesIn(kFileNameCases));

TEST(FileNameEdges, TinyBuffersAndUnknownModules)
{
    wchar_t buffer[2] = {L'#', L'#'};
    // A one-character buffer gets just the terminator and the call returns 1; a zero size writes
    // nothing and returns 0.
    EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 1), 1u);
    EXPECT_EQ(buffer[0], L'\0');
    EXPECT_EQ(buffer[1], L'#');
    buffer[0] = L'#';
    EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 0), 0u);
    EXPECT_EQ(buffer[0], L'#');
    int not_a_module = 0;
    // A pointer to a local int is no module handle, so nothing is returned and the error is
    // ERROR_MOD_NOT_FOUND.
    EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(&not_a_module), buffer, 2), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

}  // namespace
