// Drives the raster device as the host does: a host folder of its own (drive
// D:) holding the device test build of the module, its resource module and
// description file; a host plotter definition built from a small table; and
// the device's process-wide state read from the module's exports.
#pragma once

#include <raster.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// What the host's plotter definition holds.
struct HostSetup {
    int color_system = 0;
    int colors = 256;        // configuration's colour value
    int entry_colors = 256;  // configured entry's signed colour value
    float dpi_x = 300, dpi_y = 300;
    int units = 2;  // 1: millimetres; other: the area is in dots
    float area[4] = {0, 5, 0, 4};
    std::wstring media_name = L"A4_Roll_Paper_Portrait";
    std::wstring source = L"P0";
    int copies = 1;
    std::vector<std::pair<std::wstring, LONG>> longs;
    std::vector<std::pair<std::wstring, bool>> bools;
    bool without_rcm = false;    // no resolution/colour/memory configuration
    bool without_media = false;  // no media configuration
};

std::unique_ptr<HT_Std_Plotter_Definition> make_host_definition(const HostSetup& setup, HT_Plot_Progress* progress);

// The next array asked for with `new (std::nothrow)`, by the module or the
// test, is not given, as when memory has run out; the switch then turns
// itself off. The fixture's TearDown turns it off too.
void fail_next_nothrow_array();
// The next block of `bytes` or more asked for with `new`, by the module or
// the test, is not given (std::bad_alloc, or null where nothrow was
// asked), as when memory has run out; the switch then turns itself off.
// The fixture's TearDown turns it off too.
void fail_next_allocation_from(std::size_t bytes);

class DeviceFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new device, handed error handler and definition, configured.
    RASTER_Driver* start(const HostSetup& setup);
    // Only created and, unless told otherwise, handed the error handler.
    RASTER_Driver* create(bool hand_error_handler = true);
    void begin(const wchar_t* document = L"C:\\Drawings\\Site.dwg");

    // The page pixel at column x, page row y, once the polytriangles the
    // device holds back are drawn, as before any other action.
    std::uint32_t pixel(int x, int y) const
    {
        draw_held_fills(dev);
        return dev->m_raster.m_context->get(x, y);
    }
    // The page as rows of pixel values.
    std::vector<std::vector<std::uint32_t>> page() const;

    RASTER_Driver* dev = nullptr;
    HT_Counting_Progress progress;
    std::unique_ptr<HT_Std_Plotter_Definition> host_definition;
    HT_Smart_Pointer<HT_Error_Handler> handler;

    // The module's process-wide state.
    wchar_t* module_dir = nullptr;
    RASTER_Driver** output_driver = nullptr;
    char* job_name = nullptr;
    char* utf8_buffer = nullptr;
    int* grey_output = nullptr;
    int* grey_palette = nullptr;
    int (*output_table)[3] = nullptr;
    void (*draw_held_fills)(RASTER_Driver*) = nullptr;

private:
    HMODULE m_module = nullptr;
    std::string m_root;
};

// A host 32-bit colour from red, green, blue (blue in the low byte).
inline std::uint32_t host_rgb(int r, int g, int b, int a = 0)
{
    return std::uint32_t(b) | std::uint32_t(g) << 8 | std::uint32_t(r) << 16 | std::uint32_t(a) << 24;
}

// A 32-bit page pixel from its bytes in memory order.
inline std::uint32_t page_bytes(int b0, int b1, int b2, int b3 = 0)
{
    return std::uint32_t(b0) | std::uint32_t(b1) << 8 | std::uint32_t(b2) << 16 | std::uint32_t(b3) << 24;
}
