// The raster device's drawing speed and page memory: the polygon fill
// through the dot action (against a plain memset of the same pixels), the
// 32-bit row action, and the memory a 600 dpi A0 page with a line drawing
// takes next to the size of the whole page. The device is the installed
// driver of this build, loaded as the host loads it.
#include <raster.h>

#include <hcreg.h>
#include <win32_host.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Feeds host_definition: color_system goes to the one resolution entry, millimetres chooses the
// media units, dpi is used for both axes, and width and height become the printable area.
struct Page {
    int color_system = 0;
    bool millimetres = false;
    float dpi = 300;
    float width = 0, height = 0;  // dots, or millimetres
};

// Builds in memory the one plotter definition the device is given: one media size "Bench" on
// source "P0", one resolution and colour entry with 256 colours, and empty meta capabilities and
// shoebox.
std::unique_ptr<HT_Std_Plotter_Definition> host_definition(const Page& page)
{
    auto def = std::make_unique<HT_Std_Plotter_Definition>(HT_Smart_Pointer<HT_Error_Handler>(new HT_Error_Handler));
    def->set_meta_capabilities(new HT_Meta_Capabilities);
    auto* caps = new HT_Std_Plotter_Capabilities;
    HT_Media_Capabilities media_caps;
    media_caps.add_size(L"Bench");
    HT_Media_Description description;
    description.set_name(L"Bench");
    // Unit code 1 when the page is given in millimetres, 2 when it is given in dots.
    description.set_units(page.millimetres ? 1 : 2);
    media_caps.add_description(&description);
    caps->set_media_capabilities(&media_caps);
    HT_ResColorMem entry;
    entry.set_color_system(page.color_system);
    entry.set_colors(256);
    entry.add_resolution(page.dpi, page.dpi);
    HT_ResColorMem_Capabilities rcm_caps;
    rcm_caps.add_entry(&entry);
    caps->set_res_color_mem_capabilities(&rcm_caps);
    def->set_plotter_capabilities(caps);
    auto* config = new HT_Std_Plotter_Configuration;
    HT_Media_Configuration media;
    media.set_source_name(L"P0");
    media.set_selected_size(0, L"Bench");
    media.set_printable_area(0, page.width, 0, page.height);
    config->set_media_configuration(&media);
    HT_ResColorMem_Configuration rcm;
    rcm.set_colors(256);
    config->set_res_color_mem_configuration(&rcm);
    def->set_plotter_configuration(config);
    HT_Shoebox box;
    HT_AutoCAD_Shoebox acad;
    box.set_autocad_shoebox(&acad);
    def->set_shoebox(&box);
    return def;
}

// The installed driver's device on a page, its picture begun.
class Device {
public:
    // Loads the driver module from the "drv" folder beside the running executable, as the host
    // does. If it does not load, device stays null and every benchmark here skips with an error.
    explicit Device(const Page& page)
    {
        hcreg::set_language(L"en-US");
        wchar_t exe[4096];
        DWORD n = GetModuleFileNameW(nullptr, exe, 4096);
        std::wstring folder(exe, n);
        // Keeps the folder with its trailing backslash. With no backslash, npos + 1 wraps to 0, so
        // the whole string is erased and the module path becomes relative.
        folder.erase(folder.find_last_of(L'\\') + 1);
        m_module = LoadLibraryW((folder + L"drv\\" VELKO_BENCH_MODULE L".hdi").c_str());
        if (!m_module)
            return;
        using Create = HT_Plotter_Device_Data* (*)();
        auto create = reinterpret_cast<Create>(GetProcAddress(m_module, "HD_Create_Plotter_Device"));
        m_definition = host_definition(page);
        device = static_cast<RASTER_Driver*>(create());
        device->set_error_handler(HT_Smart_Pointer<HT_Error_Handler>(new HT_Error_Handler));
        // The definition goes in before establish_configuration, and begin_picture comes last, so
        // the picture is begun on the configured page; m_definition keeps the definition alive for
        // the device's lifetime.
        device->set_plotter_definition(m_definition.get());
        device->establish_configuration();
        HT_Document_Info info;
        info.document_name = L"C:\\bench.dwg";
        device->begin_picture(&info);
    }
    ~Device()
    {
        // The device is deleted before its module is freed, since it was made by that module's
        // code; delete of a null device does nothing.
        delete device;
        if (m_module)
            FreeLibrary(m_module);
    }

    RASTER_Driver* device = nullptr;

private:
    HMODULE m_module = nullptr;
    std::unique_ptr<HT_Std_Plotter_Definition> m_definition;
};

// Fills a side x side square through the device and compares its time per fill with memset of the
// same number of bytes. The page is side + 10 dots each way, so the square fits.
void BM_FillThroughDotAction(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    Device d(Page{0, false, 300, float(side + 10), float(side + 10)});
    if (!d.device) {
        state.SkipWithError("driver not installed");
        return;
    }
    HT_Rendition rendition;
    rendition.color_index = 7;
    const HT_DCI_Point square[] = {{0, 0, 0}, {side, 0, 0}, {side, side, 0}, {0, side, 0}};
    const auto f0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        HD_Fill_2DI_Polygon(d.device, &rendition, 4, square, 1, 1, false, false);
    // Timed with the benchmark loop's own overhead, so that the ratio below compares wall times of
    // the same kind.
    const double fill_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - f0).count() / double(state.iterations());
    const double pixels = double(side) * side;
    // For side 1000 each fill counts 1,000,000 pixels.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pixels));

    // The same pixels written by memset, row by row of a page in memory.
    std::vector<unsigned char> plain(std::size_t(side) * std::size_t(side));
    const auto t0 = std::chrono::steady_clock::now();
    const int rounds = 20;
    // 20 rounds, averaged. The byte written changes with each round (7, 8, ...), so the rows are
    // never stored with a value they already hold.
    for (int r = 0; r < rounds; ++r) {
        for (int y = 0; y < side; ++y)
            std::memset(plain.data() + std::size_t(y) * std::size_t(side), 7 + r, std::size_t(side));
        benchmark::DoNotOptimize(plain.data());
    }
    const double memset_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / rounds;
    // For example, a fill of 10 ms against a memset of 0.5 ms gives 20.
    state.counters["memset_pixels_per_s"] = pixels / memset_s;
    // How many times longer the fill takes than memset.
    state.counters["fill_time_over_memset"] = fill_s / memset_s;
}
BENCHMARK(BM_FillThroughDotAction)->Arg(1000)->Unit(benchmark::kMillisecond);

// Passes 64 rows of varied 32-bit pixels to the device's rgb32 image action, with a row stride of
// width * 4 bytes (16384 for 4096).
void BM_Rgb32RowAction(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    Device d(Page{1, false, 300, float(width + 10), 200});
    if (!d.device) {
        state.SkipWithError("driver not installed");
        return;
    }
    std::vector<std::uint32_t> rows(std::size_t(width) * 64);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<std::uint32_t>(i * 2654435761u);
    HT_Rendition rendition;
    const HT_DCI_Point start{0, 100, 0}, end{width - 1, 37, 0};
    for (auto _ : state)
        d.device->rgb32_image_action.function(d.device, &rendition, &start, &end, width * 4,
                                              reinterpret_cast<const unsigned char*>(rows.data()));
    // Counts all 64 rows of the buffer per call, 1,048,576 bytes for width 4096.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * int64_t(rows.size()) * 4);
}
BENCHMARK(BM_Rgb32RowAction)->Arg(4096)->Unit(benchmark::kMicrosecond);

// Argument 0: a detail in the lower quarter of the sheet; 1: the same with
// a frame round the sheet, whose sides touch every strip.
void BM_A0PageMemory(benchmark::State& state)
{
    for (auto _ : state) {
        // An A0 sheet, 841 x 1189 mm at 600 dpi in colour system 1. A new device each iteration,
        // so the counters report one page only.
        Device d(Page{1, true, 600, 841, 1189});
        if (!d.device) {
            state.SkipWithError("driver not installed");
            return;
        }
        RASTER_Driver& dev = *d.device;
        HT_Rendition rendition;
        auto line = [&](int x0, int y0, int x1, int y1) {
            const HT_DCI_Point quad[] = {{x0, y0, 0}, {x1, y1, 0}, {x0 + 3, y0 + 3, 0}, {x1 + 3, y1 + 3, 0}};
            // Four points as a strip give two triangles, drawing a band 3 dots thick from (x0, y0)
            // to (x1, y1).
            dev.polytriangle_action.function(&dev, &rendition, 4, quad);
        };
        const int w = dev.m_window_width, h = dev.m_rows;
        // Horizontal lines every 500 rows and slanted lines every 1000 dots, all above a quarter
        // of the page height, so the rest of the sheet stays blank.
        for (int y = 100; y < h / 4; y += 500)
            line(100, y, w - 100, y);
        for (int x = 100; x < w - 100; x += 1000)
            line(x, 100, x + 600, h / 4);
        if (state.range(0)) {
            line(10, 10, w - 20, 10);
            line(10, h - 20, w - 20, h - 20);
            line(10, 10, 10, h - 20);
            line(w - 20, 10, w - 20, h - 20);
        }
        // fullBytes is the size of the whole page; allocatedBytes is what the image has allocated
        // for the drawing.
        state.counters["page_full_MB"] = double(dev.m_raster.m_image->fullBytes()) / 1e6;
        state.counters["page_allocated_MB"] = double(dev.m_raster.m_image->allocatedBytes()) / 1e6;
    }
}
BENCHMARK(BM_A0PageMemory)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}
