// The host side of loading a driver.
#include "driver_host.h"
#include "printer_modules.h"
#include "rasterpldef.h"

#include <pm_description.h>
#include <win32_host.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

namespace {

// The factory's exported constructor (complete object, no arguments).
const char kFactoryConstructor[] = "_ZN31HT_RASTER_Plotter_Class_FactoryC1Ev";
// The constructor symbol is called as a plain function whose one argument is the storage to build
// the factory in, in place of the object pointer a member call would pass.
typedef void (*FactoryConstructor)(void* self);

// Joins the exception's own description with one "via" line for each entry of its trace, in trace
// order, all as UTF-8.
std::string describe(const HT_Exception& e)
{
    std::string text = utf8(e.describe().str());
    for (int i = 0; i < e.trace_count(); ++i)
        text += "\n  via " + utf8(e.trace(i).str());
    return text;
}

// Why LoadLibraryW failed, in words, for the errors it gives.
std::string load_failure(DWORD code)
{
    // Only these three codes get words; any other is given by its number.
    switch (code) {
    case ERROR_MOD_NOT_FOUND:
        return "the module cannot be found";
    case ERROR_BAD_EXE_FORMAT:
        return "it is no module the host can load (its resources or its entry point are missing or damaged)";
    case ERROR_DLL_INIT_FAILED:
        return "the module refused to start";
    default:
        return "Windows error " + std::to_string(code);
    }
}

// A bare name is looked for beside the program, as LoadLibraryW does.
bool is_bare_name(const std::wstring& path) { return path.find_first_of(L"\\/:") == std::wstring::npos; }

}

// Converts in two passes: the first, with no buffer, gets the byte count, and the second fills a
// string of exactly that size. Empty input returns early because a zero length would count as a
// failure, and a count of zero or less gives an empty string.
std::string utf8(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// The same two passes in the other direction, counting wide characters instead of bytes.
std::wstring widen(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

namespace {

// The Windows path of a loaded module; empty when it has none.
std::wstring module_path(HMODULE module)
{
    // A result of 4096 means the name filled the buffer and may be cut short, so only a count
    // below 4096 is taken as the whole path.
    wchar_t path[4096];
    const DWORD n = module ? GetModuleFileNameW(module, path, 4096) : 0;
    return n > 0 && n < 4096 ? std::wstring(path, n) : std::wstring();
}

}  // namespace

// The folder keeps its trailing backslash: C:\tools\plothost.exe gives C:\tools\. A name that
// filled the buffer, or one without a backslash, gives an empty folder.
std::wstring program_folder()
{
    wchar_t path[4096];
    const DWORD n = GetModuleFileNameW(nullptr, path, 4096);
    const std::wstring program(path, n < 4096 ? n : 0);
    const std::size_t slash = program.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : program.substr(0, slash + 1);
}

DriverHost::~DriverHost() { unload(); }

// The definition, factory and error handler are released before FreeLibrary, because their code
// comes from the module. m_error is cleared too, so no earlier failure outlives the unload.
void DriverHost::unload()
{
    m_definition.reset();
    delete m_factory;
    m_factory = nullptr;
    m_error_handler.reset();
    if (m_module)
        FreeLibrary(m_module);
    m_module = nullptr;
    m_error.clear();
}

// Empty means loading may go on: a bare name is left to the loader's search, and a regular file
// passes. A path that cannot be converted counts as no driver, and a stat failure other than a
// missing file or folder, such as EACCES, is reported with strerror.
std::string DriverHost::missing_module(const std::wstring& path)
{
    if (is_bare_name(path))
        return std::string();
    const std::string file = win32::unix_path(path.c_str());
    struct stat info;
    if (file.empty() || stat(file.c_str(), &info) != 0) {
        if (!file.empty() && errno != ENOENT && errno != ENOTDIR)
            return "the driver " + utf8(path) + " cannot be reached: " + std::strerror(errno);
        return "there is no driver at " + utf8(path);
    }
    if (S_ISDIR(info.st_mode))
        return "there is no driver at " + utf8(path) + ": it is a folder";
    if (!S_ISREG(info.st_mode))
        return "there is no driver at " + utf8(path) + ": it is not a regular file";
    return std::string();
}

bool DriverHost::load_module(const std::wstring& path)
{
    m_error = missing_module(path);
    if (!m_error.empty())
        return false;
    dlerror();  // forgets an earlier failure
    m_module = LoadLibraryW(path.c_str());
    if (m_module)
        return true;
    const DWORD code = GetLastError();
    // The module could not be linked: the system's own words say why.
    const char* linker = code == ERROR_MOD_NOT_FOUND ? dlerror() : nullptr;
    std::string why = linker ? linker : "";
    const std::string file = win32::unix_path(path.c_str());
    // The linker's message may begin with the file's path and ": ", which is dropped because the
    // message built below already names the driver.
    if (!file.empty() && why.compare(0, file.size() + 2, file + ": ") == 0)
        why.erase(0, file.size() + 2);
    // A bare name that was not found gets its own wording, since it was looked for only beside the
    // program.
    if (why.empty() && code == ERROR_MOD_NOT_FOUND && is_bare_name(path))
        m_error = "there is no driver " + utf8(path) + " beside plothost";
    else
        m_error = "cannot load the driver " + utf8(path) + ": " + (why.empty() ? load_failure(code) : why);
    return false;
}

bool DriverHost::construct_factory()
{
    // GetProcAddress returns a function pointer of another type, so it is cast through void* to
    // the constructor's type.
    auto construct =
        reinterpret_cast<FactoryConstructor>(reinterpret_cast<void*>(GetProcAddress(m_module, kFactoryConstructor)));
    if (!construct) {
        m_error = "the driver exports no class factory";
        return false;
    }
    // The storage comes from the base factory's operator new, sized for the derived factory, and
    // the exported constructor then builds the object in it.
    void* memory = HT_Std_Plotter_Class_Factory::operator new(sizeof(HT_RASTER_Plotter_Class_Factory));
    construct(memory);
    m_factory = static_cast<HT_RASTER_Plotter_Class_Factory*>(memory);
    return true;
}

bool DriverHost::create_definition()
{
    // The factory is built on the first call only and reused for every later definition.
    if (!m_factory && !construct_factory())
        return false;
    m_error_handler = new HT_Error_Handler;
    try {
        m_definition = m_factory->HD_Create_Plotter_Definition(m_error_handler);
        std::unique_ptr<HT_Caps_Loader> loader(m_factory->HD_Create_Caps_Loader(m_error_handler));
        // A missing loader and a failed load give the same message, which explain_description_file
        // may then replace with a more exact one.
        if (!loader || !loader->Load(m_definition, HT_Caps_Loader::Load_Replace)) {
            m_error = "the driver description file could not be loaded";
            explain_description_file();
            return false;
        }
    } catch (const HT_Exception& e) {
        m_error = describe(e);
        explain_description_file();
        return false;
    } catch (HT_Exception* e) {
        m_error = describe(*e);
        delete e;
        explain_description_file();
        return false;
    }
    return true;
}

// Files are given as Unix paths; nothing is listed when no module is loaded, and any path that
// cannot be converted is skipped.
std::vector<DriverHost::File_Read> DriverHost::files_read() const
{
    std::vector<File_Read> files;
    const std::wstring module = module_path(m_module);
    if (module.empty())
        return files;
    const auto add = [&files](const std::wstring& path, const char* what) {
        const std::string file = win32::unix_path(path.c_str());
        if (!file.empty())
            files.push_back({file, what});
    };
    add(module, "the driver module");
    // The driver loads its resource module by its own name with "Res.dll",
    // from the language folder or its own: the one loaded is the one read.
    const std::size_t slash = module.find_last_of(L'\\');
    // The base name loses its folder and extension: C:\d\Raster.dll gives Raster, so RasterRes.dll
    // is looked for among the modules already loaded.
    std::wstring base = module.substr(slash == std::wstring::npos ? 0 : slash + 1);
    const std::size_t dot = base.find_last_of(L'.');
    if (dot != std::wstring::npos)
        base.resize(dot);
    const std::wstring resources = module_path(GetModuleHandleW((base + L"Res.dll").c_str()));
    if (!resources.empty())
        add(resources, "the driver's resource module");
    std::wstring description;
    if (pm::description_file_path(module, description))
        add(description, "the driver description file");
    // The device loads these from its folder, whether they are there now
    // or not: an output under one of their names would be loaded later.
    for (const char* name : printer_modules::kNames)
        add(module.substr(0, slash + 1) + std::wstring(name, name + std::strlen(name)), "the printer-command module");
    return files;
}

void DriverHost::explain_description_file()
{
    // The driver reports a bad description file in its own terms (an empty
    // file as a missing iterator); say what is wrong with the file instead.
    wchar_t path[4096];
    DWORD n = m_module ? GetModuleFileNameW(m_module, path, 4096) : 0;
    std::wstring file;
    std::string message;
    // m_error changes only when the description file is found and fails its check; otherwise the
    // driver's own message stays.
    if (n == 0 || n >= 4096 || !pm::description_file_path(std::wstring(path, n), file) ||
        pm::check_description_file(file, message))
        return;
    m_error = "the driver description file " + message;
}
