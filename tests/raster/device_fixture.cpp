// The device fixture: host folder, host definition and the module's state.
#include "device_fixture.h"

#include <hcreg.h>
#include <plotcfg_testing.h>
#include <win32_host.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

namespace fs = std::filesystem;

namespace {

std::atomic<bool> g_fail_next_nothrow_array{false};
std::atomic<std::size_t> g_fail_from{0};  // 0: no failure armed

// A block of `size` bytes, none when the armed failure takes this one.
void* take(std::size_t size)
{
    // Only one allocation can fail per arming: the compare-exchange disarms the failure as it
    // takes it. For example, after fail_next_allocation_from(4096), a 100-byte request succeeds,
    // the first request of 5000 bytes gets nullptr, and the next one succeeds again.
    std::size_t from = g_fail_from.load();
    if (from != 0 && size >= from && g_fail_from.compare_exchange_strong(from, 0))
        return nullptr;
    // A zero-byte request is raised to one byte, so operator new(0) still gets its own block from
    // malloc.
    return std::malloc(size != 0 ? size : 1);
}

// Not inlined: freed where it is called, a block from operator new would
// look like a mismatched free to the compiler.
__attribute__((noinline)) void give(void* p) { std::free(p); }

}

// Arms a one-shot failure that only the nothrow array form of new sees, separate from the
// size-based failure.
void fail_next_nothrow_array() { g_fail_next_nothrow_array = true; }
// Zero disarms. Otherwise the next allocation of at least this many bytes fails once.
void fail_next_allocation_from(std::size_t bytes) { g_fail_from = bytes; }

// The program's own allocation, which the module's binds to as well, so
// that a test can take its memory away: blocks from malloc, given back to
// free, in every form.
void* operator new(std::size_t size)
{
    if (void* p = take(size))
        return p;
    // take returns nullptr only when the armed failure hits, so the throwing forms turn that into
    // std::bad_alloc.
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    if (void* p = take(size))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return take(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    // Checked before take, so this failure is used up without touching any size-based failure that
    // is armed.
    if (g_fail_next_nothrow_array.exchange(false))
        return nullptr;
    return take(size);
}
void operator delete(void* p) noexcept { give(p); }
void operator delete[](void* p) noexcept { give(p); }
void operator delete(void* p, std::size_t) noexcept { give(p); }
void operator delete[](void* p, std::size_t) noexcept { give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { give(p); }

// Builds a host definition with one media size, one resolution/colour entry and the custom items
// from the setup. progress is handed to the shoebox, so it must outlive the returned definition.
std::unique_ptr<HT_Std_Plotter_Definition> make_host_definition(const HostSetup& s, HT_Plot_Progress* progress)
{
    auto def = std::make_unique<HT_Std_Plotter_Definition>(HT_Smart_Pointer<HT_Error_Handler>(new HT_Error_Handler));
    def->set_meta_capabilities(new HT_Meta_Capabilities);

    auto* caps = new HT_Std_Plotter_Capabilities;
    HT_Media_Capabilities media_caps;
    // Four media sources are offered, and the setup's source name is picked from among them
    // further down.
    for (const wchar_t* source : {L"P0", L"P1", L"P2", L"P3"})
        media_caps.add_source(source);
    media_caps.add_size(s.media_name.c_str());
    HT_Media_Description description;
    description.set_name(s.media_name.c_str());
    description.set_units(s.units);
    media_caps.add_description(&description);
    caps->set_media_capabilities(&media_caps);
    HT_ResColorMem entry;
    entry.set_color_system(s.color_system);
    entry.set_colors(s.entry_colors);
    entry.add_resolution(s.dpi_x, s.dpi_y);
    HT_ResColorMem_Capabilities rcm_caps;
    rcm_caps.add_entry(&entry);
    caps->set_res_color_mem_capabilities(&rcm_caps);
    def->set_plotter_capabilities(caps);

    auto* config = new HT_Std_Plotter_Configuration;
    if (!s.without_media) {
        HT_Media_Configuration media;
        media.set_source_name(s.source.c_str());
        // Index 0 is the single size added by add_size above.
        media.set_selected_size(0, s.media_name.c_str());
        media.set_printable_area(s.area[0], s.area[1], s.area[2], s.area[3]);
        media.set_copies(s.copies);
        config->set_media_configuration(&media);
    }
    // Entry 0 and resolution 0 are the only ones defined in the capabilities, from add_entry and
    // add_resolution.
    if (!s.without_rcm) {
        HT_ResColorMem_Configuration rcm;
        rcm.set_selected_entry(0);
        rcm.set_selected_resolution(0);
        rcm.set_colors(s.colors);
        config->set_res_color_mem_configuration(&rcm);
    }
    HT_Custom_Configurations custom;
    // Long items are added before boolean items, each in the order of its own container.
    for (const auto& [name, value] : s.longs) {
        HT_Custom_Config_Item item;
        item.set_name(name.c_str());
        HT_Std_Long_Custom_Data data(value);
        item.set_data(&data);
        custom.add_item(&item);
    }
    for (const auto& [name, value] : s.bools) {
        HT_Custom_Config_Item item;
        item.set_name(name.c_str());
        HT_Std_Boolean_Custom_Data data(value);
        item.set_data(&data);
        custom.add_item(&item);
    }
    config->set_custom_configuration(&custom);
    def->set_plotter_configuration(config);

    HT_AutoCAD_Shoebox acad;
    acad.set_progress(progress);
    HT_Shoebox box;
    box.set_autocad_shoebox(&acad);
    def->set_shoebox(&box);
    return def;
}

void DeviceFixture::SetUp()
{
    std::string templ = (fs::temp_directory_path() / "velko-raster-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer itself, so templ holds the created folder
    // afterwards, and the assertion ends SetUp if creation failed.
    ASSERT_NE(mkdtemp(&templ[0]), nullptr);
    m_root = templ;
    // Drive D maps to the temporary folder, so the D:\drv path loaded below is m_root/drv.
    win32::map_drive(L'D', m_root);
    win32::clear_message_boxes();
    hcreg::set_language(L"en-US");
    plotcfg::clear_failures();

    const std::wstring name = VELKO_TEST_MODULE_NAME;
    // The resource DLL and DRC go into a folder named after the language set above. The wide
    // module name is narrowed character by character for these narrow paths.
    fs::create_directories(fs::path(m_root) / "drv" / "en-US");
    fs::copy_file(VELKO_TEST_RASTER_PLUGIN,
                  fs::path(m_root) / "drv" / (std::string(name.begin(), name.end()) + ".hdi"));
    fs::copy_file(VELKO_TEST_RESDLL,
                  fs::path(m_root) / "drv" / "en-US" / (std::string(name.begin(), name.end()) + "Res.dll"));
    fs::copy_file(VELKO_TEST_DRC,
                  fs::path(m_root) / "drv" / "en-US" / (std::string(name.begin(), name.end()) + ".DRC"));
    m_module = LoadLibraryW((L"D:\\drv\\" + name + L".hdi").c_str());
    ASSERT_NE(m_module, nullptr);

    // GetProcAddress on an exported variable gives that variable's address, so each pointer here
    // reaches directly into the loaded module's state.
    auto data = [this](const char* symbol) { return reinterpret_cast<void*>(GetProcAddress(m_module, symbol)); };
    module_dir = static_cast<wchar_t*>(data("g_szModuleDir"));
    output_driver = static_cast<RASTER_Driver**>(data("g_pOutputDriver"));
    job_name = static_cast<char*>(data("g_szJobName"));
    utf8_buffer = static_cast<char*>(data("g_szUtf8Buffer"));
    grey_output = static_cast<int*>(data("g_bGreyOutput"));
    grey_palette = static_cast<int*>(data("g_bGreyPalette"));
    output_table = static_cast<int(*)[3]>(data("palette_output_table"));
    draw_held_fills = reinterpret_cast<void (*)(RASTER_Driver*)>(data("raster_plotter_draw_held_fills"));
    ASSERT_TRUE(module_dir && output_driver && job_name && utf8_buffer && grey_output && grey_palette && output_table &&
                draw_held_fills);
    handler = HT_Smart_Pointer<HT_Error_Handler>(new HT_Error_Handler);
}

void DeviceFixture::TearDown()
{
    // Clears both armed failures so that a failure left unused by one test does not fire in the
    // next.
    g_fail_next_nothrow_array = false;
    g_fail_from = 0;
    // The device came from the module's factory, so it and the definition it was given are
    // released before FreeLibrary unloads the module.
    delete dev;
    dev = nullptr;
    host_definition.reset();
    if (m_module)
        FreeLibrary(m_module);
    plotcfg::clear_failures();
    win32::unmap_drive(L'D');
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    fs::remove_all(m_root, ec);
}

RASTER_Driver* DeviceFixture::create(bool hand_error_handler)
{
    using Create = HT_Plotter_Device_Data* (*)();
    auto make = reinterpret_cast<Create>(GetProcAddress(m_module, "HD_Create_Plotter_Device"));
    // Deletes any earlier device, so calling create twice in one test does not leave the first
    // device behind.
    delete dev;
    dev = static_cast<RASTER_Driver*>(make());
    if (hand_error_handler)
        dev->set_error_handler(handler);
    return dev;
}

RASTER_Driver* DeviceFixture::start(const HostSetup& setup)
{
    create();
    // The definition is kept in the fixture because the device is only handed the raw pointer, and
    // establish_configuration has to run after it is set.
    host_definition = make_host_definition(setup, &progress);
    dev->set_plotter_definition(host_definition.get());
    dev->establish_configuration();
    return dev;
}

void DeviceFixture::begin(const wchar_t* document)
{
    HT_Document_Info info;
    info.document_name = document;
    dev->begin_picture(&info);
}

// Rows run top to bottom, each from left to right. A raster 3 wide and 2 high gives 2 rows of 3
// pixels.
std::vector<std::vector<std::uint32_t>> DeviceFixture::page() const
{
    std::vector<std::vector<std::uint32_t>> rows;
    const Atil::Size size = dev->m_raster.m_size;
    for (int y = 0; y < size.height; ++y) {
        rows.emplace_back();
        for (int x = 0; x < size.width; ++x)
            rows.back().push_back(pixel(x, y));
    }
    return rows;
}
