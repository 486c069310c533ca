// The errors of the plug-in that a host tells apart: the message ids of the
// resource module and the detail texts of the errors a host acts on. The
// plug-in raises them and plothost recognises them through this header, so
// that rewording one changes both.
#pragma once

#include <cwchar>
#include <string_view>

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

namespace driver_messages {

// end_picture: the first copy went out whole, but the further copies could
// not be made from the copies spool file; the thread's last error
// (GetLastError) holds the system's reason where the host catches it.
inline constexpr wchar_t kNoFurtherCopies[] = L"The further copies could not be made.";
// end_picture: a short write with no progress object to report it to.
inline constexpr wchar_t kOutputIncomplete[] = L"The plot output is incomplete.";
// The first words of the allocation error's detail for a page image that
// did not fit in memory; its size, the memory it needs and what to choose
// instead follow, words for the user (page_memory_detail).
inline constexpr wchar_t kPageMemoryLead[] = L"The page image of ";

// The location of establish_configuration's errors: the driver could not
// use the configuration it was given.
inline constexpr wchar_t kEstablishConfiguration[] = L"RASTER_Driver::establish_configuration";

// Whether an error is the failure of the further copies alone.
inline bool is_no_further_copies(int message_id, std::wstring_view detail)
{
    return message_id == MSG_MODULE_FAILURE && detail == kNoFurtherCopies;
}

// Whether an error is the page image that did not fit in memory.
inline bool is_page_memory(int message_id, std::wstring_view detail)
{
    const std::wstring_view lead = kPageMemoryLead;
    return message_id == MSG_MEMORY_ALLOCATION && detail.substr(0, lead.size()) == lead;
}

// Whether an error is establish_configuration's.
inline bool is_establish_configuration(std::wstring_view location) { return location == kEstablishConfiguration; }

}  // namespace driver_messages
