// Plotter definition: meta capabilities from the module itself (path,
// version resource, tag line) and from the driver description file, empty
// capabilities and configuration for the loader, and the host's shoeboxes.
// Also the class factory and the capabilities loader.
#include "rasterpldef.h"
#include "errors.h"
#include "plotter_model.h"
#include "raster.h"
#include "rasterapp.h"
#include "rasterplcaps.h"
#include "rasterplcfg.h"
#include "velko_build.h"

#include "dlg_custom_settings.h"

#include <hcreg.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>

namespace {

const wchar_t kRevision[] = L"$Workfile: rasterpldef $ $Revision: 24 $";
const wchar_t kSourcePath[] = L"raster\\rasterpldef";
const wchar_t kInitMetaCaps[] = L"HT_RASTER_Plotter_Definition::initMetaCaps";

// Declared noreturn, so callers put nothing after a failed check: the id names the message,
// location the function or file, detail what failed.
[[noreturn]] void fail(int id, const wchar_t* location, const wchar_t* detail)
{
    raise_host_error(id, location, detail, kRevision);
}

// " - by %s" with the single "%s" replaced by the text; the format comes
// from a resource file and is never handed to printf.
std::wstring substitute(const std::wstring& format, const std::wstring& text)
{
    // Only the first "%s" is replaced, and the inserted text is not scanned again. A format with
    // no "%s" comes back unchanged, and one with two keeps the second as it is.
    std::wstring out = format;
    std::size_t at = out.find(L"%s");
    if (at != std::wstring::npos)
        out.replace(at, 2, text);
    return out;
}

// Reads a compound text property and splits it; any failure is the
// "descriptor" failure.
void read_compound(PM_Object& pm, const std::wstring& path, HT_String& first, HT_String& second)
{
    // The size is in bytes and must be a whole number of wide characters. With 2-byte wchar_t, 10
    // bytes gives 5 characters, while 11 bytes or 0 bytes fail.
    long bytes = pm.getPropertySize(path.c_str(), -1);
    if (bytes <= 0 || bytes % static_cast<long>(sizeof(wchar_t)) != 0)
        fail(MSG_DRIVER_INITIALIZATION, kInitMetaCaps, L"descriptor");
    std::size_t chars = static_cast<std::size_t>(bytes) / sizeof(wchar_t);
    // One character beyond the property is allocated and set to null before the read, so the text
    // ends there even if the stored value has no terminator.
    std::unique_ptr<wchar_t[]> text(new (std::nothrow) wchar_t[chars + 1]);
    if (!text)
        fail(MSG_DRIVER_INITIALIZATION, kInitMetaCaps, L"descriptor");
    text[chars] = L'\0';
    if (!pm.GetProperty(path.c_str(), text.get(), bytes, -1))
        fail(MSG_DRIVER_INITIALIZATION, kInitMetaCaps, L"descriptor");
    if (!extract_compound_str_ex(text.get(), first, second))
        fail(MSG_DRIVER_INITIALIZATION, kInitMetaCaps, L"descriptor");
}

}

// ---- class factory ----

HT_RASTER_Plotter_Class_Factory::HT_RASTER_Plotter_Class_Factory() = default;
HT_RASTER_Plotter_Class_Factory::~HT_RASTER_Plotter_Class_Factory() = default;

HT_Caps_Loader* HT_RASTER_Plotter_Class_Factory::HD_Create_Caps_Loader(
    HT_Smart_Pointer<HT_Error_Handler> error_handler) const
{
    return new RASTER_DRC_Caps_Loader(error_handler);
}

// The three names are ignored, and each call gives a new empty capabilities object.
HT_Plotter_Capabilities* HT_RASTER_Plotter_Class_Factory::HD_Create_Plotter_Capabilities(const wchar_t*, const wchar_t*,
                                                                                         const wchar_t*) const
{
    return new HT_RASTER_Plotter_Capabilities;
}

HT_Plotter_Configuration* HT_RASTER_Plotter_Class_Factory::HD_Create_Plotter_Configuration(const wchar_t*,
                                                                                           const wchar_t*,
                                                                                           const wchar_t*) const
{
    return new HT_RASTER_Plotter_Configuration;
}

HT_Plotter_Definition* HT_RASTER_Plotter_Class_Factory::HD_Create_Plotter_Definition(
    HT_Smart_Pointer<HT_Error_Handler> error_handler) const
{
    return new HT_RASTER_Plotter_Definition(error_handler);
}

// ---- plotter definition ----

HT_RASTER_Plotter_Definition::HT_RASTER_Plotter_Definition(HT_Smart_Pointer<HT_Error_Handler> error_handler)
    : HT_Std_Plotter_Definition(error_handler)
{
    // Allocated with nothrow so a failure reaches fail with the member's name. initMetaCaps and
    // the shoebox creation use m_cf without a check of their own, so this test must come before
    // them.
    m_cf = new (std::nothrow) HT_RASTER_Plotter_Class_Factory;
    if (!m_cf)
        fail(MSG_MEMORY_ALLOCATION, kSourcePath, L"m_cf");

    initMetaCaps();
    initPlotterCaps();
    initPlotterConfig();

    std::unique_ptr<HT_AutoCAD_Shoebox> acad(m_cf->HD_Create_AutoCAD_Shoebox());
    std::unique_ptr<HT_Shoebox> shoebox(m_cf->HD_Create_Shoebox());
    if (!acad || !shoebox)
        fail(MSG_MEMORY_ALLOCATION, kSourcePath, L"shoebox");
    acad->set_path(L"c:\\");
    shoebox->set_autocad_shoebox(acad.get());
    set_shoebox(shoebox.get());
}

// m_cf gives its reference back with the member.
HT_RASTER_Plotter_Definition::~HT_RASTER_Plotter_Definition() = default;

void HT_RASTER_Plotter_Definition::initPlotterCaps() { set_plotter_capabilities(new HT_RASTER_Plotter_Capabilities); }

void HT_RASTER_Plotter_Definition::initPlotterConfig()
{
    if (!m_cf)
        fail(MSG_MEMORY_ALLOCATION, kSourcePath, L"pCF");
    HT_Plotter_Configuration* config = m_cf->HD_Create_Plotter_Configuration(L"", L"", L"");
    if (!config)
        fail(MSG_MEMORY_ALLOCATION, kSourcePath, L"plotter_config");
    set_plotter_configuration(config);
}

void HT_RASTER_Plotter_Definition::initMetaCaps()
{
    // The three objects stay owned by the unique_ptrs until the end. Only meta is released, to
    // set_meta_capabilities, after family and model are set on it.
    std::unique_ptr<HT_Meta_Capabilities> meta(m_cf->HD_Create_Meta_Capabilities());
    std::unique_ptr<HT_Model> model(m_cf->HD_Create_Model());
    std::unique_ptr<HT_Family> family(m_cf->HD_Create_Family());
    if (!meta || !model || !family)
        fail(MSG_MEMORY_ALLOCATION, kInitMetaCaps, L"pmeta_pmodel_pfamily");

    meta->set_driver_version(L"1.00");
    meta->set_driver_flags(0);

    HT_String driver_path;
    // An empty path counts as a failure, since both the locale and the description file are found
    // from it.
    if (!getDriverPathName(driver_path) || driver_path.empty())
        fail(MSG_DRIVER_INITIALIZATION, kInitMetaCaps, L"driverPathName");
    meta->set_driver_path(driver_path);

    // Tag line: string 2 of the resource module with "VELKO" for its "%s".
    std::unique_ptr<wchar_t[]> format(new wchar_t[4096]);
    // LoadStringW returns the number of characters copied, or 0 when string 2 is absent. The
    // format is then empty, and so is the tag line.
    int n = LoadStringW(GetResDllHandle(), 2, format.get(), 4096);
    std::wstring tag_format(format.get(), n > 0 ? static_cast<std::size_t>(n) : 0);
    HT_String maker;
    if (HT_Smart_Pointer<HT_Error_Handler> handler = get_error_handler())
        handler->get_application_name(maker);
    maker = L"VELKO";
    meta->set_tag_line(substitute(tag_format, maker.str()).c_str());

    family->set_family_flags(0);
    model->set_model_id(0);
    model->set_model_version(0);
    model->set_vendor(L"");
    model->set_product(L"");
    model->set_comment(L"");
    model->set_url(L"");
    model->set_driver_name(L"");
    model->set_port_name(L"");

    // Zeroed with its size set, as the call requires. The platform text is "id,major,minor"; for
    // example, 2, 6 and 2 give "2,6,2", well inside 64 characters.
    OSVERSIONINFOW version;
    std::memset(&version, 0, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExW(&version);
    wchar_t platform[64];
    std::swprintf(platform, 64, L"%d,%d,%d", static_cast<int>(version.dwPlatformId),
                  static_cast<int>(version.dwMajorVersion), static_cast<int>(version.dwMinorVersion));
    model->set_platform(platform);

    HT_String locale;
    if (!getDriverLocale(driver_path, locale))
        fail(MSG_DRIVER_INITIALIZATION, kInitMetaCaps, L"driverlocale");
    model->set_locale(locale);
    model->set_ui_flag(1);
    model->set_bidi_flag(0);
    model->add_feature(5, 3);
    model->add_feature(5, 4);
    model->add_feature(5, 7);
    model->add_feature(5, 8);

    // The description file: <module folder>\<language>\<module name>.DRC.
    // A module path whose parts do not fit the split buffers finds no file.
    wchar_t drive[3], dir[256], base[256];
    // Example: a module at C:\Drivers\plot.dll splits into "C:", "\Drivers\" and "plot". The
    // directory keeps its final backslash, so the file looked for is
    // C:\Drivers\<language>\plot.DRC.
    if (_wsplitpath_s(driver_path, drive, 3, dir, 256, base, 256, nullptr, 0) != 0)
        fail(MSG_DRIVER_INITIALIZATION, kInitMetaCaps, L"DRC File");
    std::wstring drc = std::wstring(drive) + dir + GetLanguage() + L"\\" + base + L".DRC";

    // Opened only to see that the file exists and can be read, so a missing file is reported as
    // "DRC File" before PM_Object::load runs.
    if (FILE* probe = _wfopen(drc.c_str(), L"r"))
        std::fclose(probe);
    else
        fail(MSG_DRIVER_INITIALIZATION, kInitMetaCaps, L"DRC File");

    std::unique_ptr<PM_Object> pm(new PM_Object(get_error_handler()));
    try {
        // Errors thrown as HT_Exception pointers get this function's name added to their trace and
        // go on unchanged. pm is deleted on the way out.
        pm->load(drc.c_str(), 5, L"\\");
    } catch (HT_Exception* e) {
        e->add_trace(kInitMetaCaps);
        throw;
    }

    std::unique_ptr<PM_Iterator> iter(pm->newIterator(L"\\DPIA_directory", 1));
    if (!iter)
        fail(MSG_MEMORY_ALLOCATION, kSourcePath, L"pIter");
    HT_String node;
    int node_type = 0;
    // Only the first node under DPIA_directory is read. Having no node at all, or a first node of
    // type 3, fails with "node_name".
    if (!iter->nextNode(node, node_type) || node_type == 3)
        fail(MSG_DRIVER_INITIALIZATION, kInitMetaCaps, L"node_name");

    const std::wstring node_path = L"\\DPIA_directory\\" + node.str();
    HT_String descriptor_first, descriptor_second, info_first, info_second;
    // Each compound value splits in two: the first halves describe the family, the second halves
    // the model.
    read_compound(*pm, node_path + L"\\descriptor", descriptor_first, descriptor_second);
    read_compound(*pm, node_path + L"\\info", info_first, info_second);

    family->set_description(descriptor_first);
    model->set_description(descriptor_second);
    family->set_info(info_first);
    model->set_info(info_second);

    meta->set_family(family.get());
    meta->set_model(model.get());
    set_meta_capabilities(meta.release());
}

bool HT_RASTER_Plotter_Definition::getDriverPathName(HT_String& path)
{
    // Cleared first, so every false return leaves the path empty.
    path = L"";
    // Switches to this module's MFC state, so AfxGetInstanceHandle gives the plug-in's module
    // rather than the host's executable.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    HINSTANCE module = AfxGetInstanceHandle();
    if (!module)
        fail(MSG_MEMORY_ALLOCATION, kSourcePath, L"procmodule");

    // Grow until a character of the buffer stays free, so the path is known
    // to be whole; Windows paths stop well below the last size tried.
    for (DWORD size = 64; size <= 0x10000; size *= 2) {
        std::unique_ptr<wchar_t[]> buffer(new (std::nothrow) wchar_t[size]);
        if (!buffer)
            fail(MSG_MEMORY_ALLOCATION, kSourcePath, L"buffer");
        DWORD n = GetModuleFileNameW(module, buffer.get(), size);
        // GetModuleFileNameW returns the full size when it cuts the path short. A 70-character
        // path gives 64 at size 64, so size 128 is tried and returns 70. A 63-character path also
        // retries, since 63 + 1 is not below 64. A result of 0 returns false with an empty path.
        if (n == 0 || n + 1 < size) {
            path = std::wstring(buffer.get(), n);
            return n != 0;
        }
    }
    return false;
}

bool HT_RASTER_Plotter_Definition::getDriverLocale(const wchar_t* path, HT_String& locale)
{
    locale = L"";
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0)
        return false;
    std::unique_ptr<BYTE[]> info(new (std::nothrow) BYTE[size]);
    if (!info || !GetFileVersionInfoW(path, 0, size, info.get()))
        return false;
    LPVOID block = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.get(), L"\\VarFileInfo\\Translation", &block, &length) || !block)
        return false;

    std::wstring text;
    // Each 4-byte entry is a language word and a code page word, read on little-endian Windows as
    // one number and printed in hex without leading zeros. Language 0x0409 with code page 0x04B0
    // gives "4B00409". Entries are joined by commas; a list with no entries gives an empty locale
    // and still returns true.
    for (UINT i = 0; i < length / 4; ++i) {
        DWORD entry;
        std::memcpy(&entry, static_cast<const BYTE*>(block) + 4 * i, 4);
        wchar_t item[16];
        std::swprintf(item, 16, i == 0 ? L"%X" : L",%X", static_cast<unsigned>(entry));
        text += item;
    }
    locale = text;
    return true;
}

bool HT_RASTER_Plotter_Definition::Custom_Config_UI_Available() { return true; }

bool HT_RASTER_Plotter_Definition::get_driver_hints_helpfile(HT_String& helpfile, HT_String& topic)
{
    // The name is joined at compile time, so VELKO_LANG_CODE must expand to a string literal.
    helpfile = L"drv_velko_RZ61M28K_" VELKO_LANG_CODE L".chm";
    topic = L"html/menu01";
    return true;
}

bool HT_RASTER_Plotter_Definition::get_true_device_colors(HT_Smart_Pointer<HT_Palette> palette) const
{
    // Returns true only when the configured colour system is bitonal. Entry 0 then becomes opaque
    // black, and this code sets no other entry.
    if (!palette)
        return false;
    HT_Smart_Pointer<HT_ResColorMem> entry = configured_res_color_mem(*this);
    if (!entry || entry->get_color_system() != COLOR_SYSTEM_BITONAL)
        return false;
    palette->set_entry(0, HT_RGBA{0, 0, 0, 255});
    return true;
}

// ---- capabilities loader ----

RASTER_DRC_Caps_Loader::RASTER_DRC_Caps_Loader() = default;

RASTER_DRC_Caps_Loader::RASTER_DRC_Caps_Loader(HT_Smart_Pointer<HT_Error_Handler> error_handler)
    : PM_DRC_Caps_Loader(error_handler)
{
}

RASTER_DRC_Caps_Loader::~RASTER_DRC_Caps_Loader() = default;

bool RASTER_DRC_Caps_Loader::Load(HT_Smart_Pointer<HT_Plotter_Definition> definition, Load_Policy policy)
{
    // The base load comes first, and its failure is returned. A missing definition, capabilities
    // or IO part after it still counts as success.
    if (!PM_DRC_Caps_Loader::Load(definition, policy))
        return false;
    if (!definition)
        return true;
    HT_Smart_Pointer<HT_Plotter_Capabilities> caps = definition->get_plotter_capabilities();
    if (!caps)
        return true;
    HT_Smart_Pointer<HT_Plotter_IO_Capabilities> io = caps->get_io_capabilities();
    // The only change made to what the base loaded: IO setting 5 is set to 4.
    if (io)
        io->set_io_setting(5, 4);
    return true;
}

// ---- custom configuration entry ----

// The Custom Properties dialog, modal over the host's window, in the
// plug-in's own module state (its templates and strings). True for OK.
bool HT_RASTER_Plotter_Definition::CustomConfigure(HWND parent)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CWnd host;
    // The host's window is wrapped in a temporary CWnd so the dialog gets an MFC parent. Detach in
    // CallScope unwraps it before that CWnd is destroyed.
    host.Attach(parent);
    // Whatever leaves the dialog, the definition's reference of this call
    // goes back without deleting it and the host keeps its window.
    struct CallScope {
        CWnd& host;
        // The most-derived object's address, so add_ref and release get the same pointer whichever
        // base this is reached through.
        const void* self;
        ~CallScope()
        {
            SPMP()->release(self);
            host.Detach();
        }
    } scope{host, dynamic_cast<const void*>(this)};
    // Taken after scope exists, so its release runs however the call ends, whether the dialog
    // returns or throws.
    SPMP()->add_ref(scope.self);
    CDlgCustomSettings dialog(HT_Smart_Pointer<HT_Plotter_Definition>(this), &host);
    // Cancel, and any result of DoModal other than OK, give false.
    return dialog.DoModal() == IDOK;
}
