// Raising host errors from the plug-in: every error names the resource
// module as its message module, so the host shows the texts of its language.
#pragma once

#include <ht_exception.h>
#include <memory>

// Message ids of the resource module.
enum : int {
    MSG_MEMORY_ALLOCATION = 100,
    MSG_INTERNAL_ERROR = 101,
    MSG_SEVERE_ERROR = 102,
    MSG_DRIVER_INITIALIZATION = 103,
    MSG_MODULE_FAILURE = 104,
    MSG_CONFIGURATION_FAILURE = 105,
    MSG_MEDIA_SETTINGS = 106,
};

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
