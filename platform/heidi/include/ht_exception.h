// Host exceptions.
//
// An exception names its message by id in a message module (a loaded module's
// string table), the failing operation (location), a detail text and the
// revision tag of the source that raised it, and keeps a trace of the places
// it passed through, at most max_trace entries.
//
// Exceptions are thrown by value and caught by reference, except where a
// host library documents that it throws a pointer (the plot-model loader).
// An exception thrown as a pointer is owned by whoever catches it: a handler
// that throws the same pointer on passes ownership with it; a handler that
// stops it deletes it.
#pragma once

#include "ht_object.h"
#include "ht_string.h"
#include <windows.h>
#include <vector>

class HT_Exception : public HT_Object {
public:
    static constexpr int max_trace = 32;

    HT_Exception(HMODULE message_module, int message_id, const wchar_t* location, const wchar_t* detail,
                 const wchar_t* revision);
    ~HT_Exception() override;

    HMODULE message_module() const { return m_module; }
    int message_id() const { return m_message_id; }
    const HT_String& location() const { return m_location; }
    const HT_String& detail() const { return m_detail; }
    const HT_String& revision() const { return m_revision; }

    // Appends a place to the trace; false (and nothing added) when full.
    bool add_trace(const wchar_t* where);
    int trace_count() const { return static_cast<int>(m_trace.size()); }
    const HT_String& trace(int i) const { return m_trace.at(static_cast<std::size_t>(i)); }

    // The message text of the id from the message module; empty when it
    // cannot be loaded.
    HT_String message() const;
    // One line for a report: message, location and detail.
    HT_String describe() const;

private:
    HMODULE m_module;
    int m_message_id;
    HT_String m_location;
    HT_String m_detail;
    HT_String m_revision;
    std::vector<HT_String> m_trace;
};

class HT_Error : public HT_Exception {
public:
    using HT_Exception::HT_Exception;
};

class HT_Severe_Error : public HT_Exception {
public:
    using HT_Exception::HT_Exception;
};
