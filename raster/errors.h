// Raising host errors from the plug-in: every error names the resource
// module as its message module, so the host shows the texts of its language.
#pragma once

#include "driver_messages.h"

#include <atil.h>
#include <ht_exception.h>
#include <memory>
#include <new>
#include <string>

// Detail texts of the resource module: what failed in the page image, the
// palette or the configuration.
enum : unsigned {
    DETAIL_IMAGE_CREATION = 107,
    DETAIL_IMAGE_INVALID = 108,
    DETAIL_IMAGE_CONTEXT = 109,
    DETAIL_ROW_READER = 110,
    DETAIL_DATA_MODEL = 111,
    DETAIL_IMAGE_COPY = 112,
    DETAIL_COLOR_CUBE = 113,
    DETAIL_PALETTE_CREATION = 114,
    DETAIL_PALETTE_INSTALL = 115,
    DETAIL_COLOR_SYSTEM = 116,
    DETAIL_MEDIA = 117,
};

// Revision tag of the drawing actions' source.
extern const wchar_t kRasterDrawRevision[];

[[noreturn]] void raise_host_error(int message_id, const wchar_t* location, const wchar_t* detail,
                                   const wchar_t* revision);
[[noreturn]] void raise_severe_error(int message_id, const wchar_t* location, const wchar_t* detail,
                                     const wchar_t* revision);

// Takes ownership of a freshly created object, or raises the allocation
// error naming it when there is none.
template <class T>
std::unique_ptr<T> created_or_raise(T* p, const wchar_t* location, const wchar_t* name, const wchar_t* revision)
{
    if (!p)
        raise_host_error(MSG_MEMORY_ALLOCATION, location, name, revision);
    return std::unique_ptr<T>(p);
}

class HT_Renderer_Data;

// The detail of the allocation error for a page image that did not fit in
// memory, in words for the user: its size in pixels, the memory it needs
// and what can be chosen instead.
std::wstring page_memory_detail(const HT_Renderer_Data* device);

// Runs `work`, drawing into the device's page. The imaging library reports
// a page image it has no memory for in its own exception, which the host
// does not know, and the drawing's scratch storage in std::bad_alloc: each
// becomes the allocation error located at `location`, in the words of
// page_memory_detail.
template <class Work>
void raising_memory_errors(const HT_Renderer_Data* device, const wchar_t* location, const wchar_t* revision,
                           Work&& work)
{
    try {
        work();
    } catch (const Atil::MemoryException&) {
        raise_host_error(MSG_MEMORY_ALLOCATION, location, page_memory_detail(device).c_str(), revision);
    } catch (const std::bad_alloc&) {
        raise_host_error(MSG_MEMORY_ALLOCATION, location, page_memory_detail(device).c_str(), revision);
    }
}

// A drawing action as the device installs it: runs the action for the
// host's renderer, with the page memory it could not get as the allocation
// error located at the action (also when the held fills it draws first
// needed it). The page image stays as it is, as after any other failed
// action. One function per action, so that the installed action can be
// told by its address.
template <auto Action, const wchar_t* Name>
struct Guarded_Drawing_Action;

template <class... Params, void (*Action)(HT_Renderer_Data*, Params...), const wchar_t* Name>
struct Guarded_Drawing_Action<Action, Name> {
    static void run(HT_Renderer_Data* device, Params... params)
    {
        raising_memory_errors(device, Name, kRasterDrawRevision, [&] { Action(device, params...); });
    }
};

// The drawing actions' names, the locations of their errors.
#define RASTER_WIDE_TEXT(text) L##text
#define RASTER_DRAWING_ACTION_NAME(action) inline constexpr wchar_t action[] = RASTER_WIDE_TEXT(#action);
namespace drawing_action_names {
RASTER_DRAWING_ACTION_NAME(raster_plotter_draw_dci_dot)
RASTER_DRAWING_ACTION_NAME(raster_plotter_draw_over400dpi_dci_dot)
RASTER_DRAWING_ACTION_NAME(raster_plotter_draw_dci_span)
RASTER_DRAWING_ACTION_NAME(raster_plotter_draw_dci_polytriangle)
RASTER_DRAWING_ACTION_NAME(raster_plotter_draw_dci_bitonal_image)
RASTER_DRAWING_ACTION_NAME(raster_plotter_draw_index8_image)
RASTER_DRAWING_ACTION_NAME(raster_plotter_draw_rgb32_image)
RASTER_DRAWING_ACTION_NAME(raster_plotter_clear_drawing_buffer)
RASTER_DRAWING_ACTION_NAME(raster_plotter_draw_dci_image)
RASTER_DRAWING_ACTION_NAME(raster_plotter_draw_3d_image)
}
#undef RASTER_DRAWING_ACTION_NAME
#undef RASTER_WIDE_TEXT

// The installed form of the drawing action `action`.
#define GUARDED_DRAWING_ACTION(action) (&Guarded_Drawing_Action<action, drawing_action_names::action>::run)
