// Host exceptions: message lookup and the bounded trace.
#include "ht_exception.h"

HT_Exception::HT_Exception(HMODULE message_module, int message_id, const wchar_t* location, const wchar_t* detail,
                           const wchar_t* revision)
    : m_module(message_module), m_message_id(message_id), m_location(location), m_detail(detail), m_revision(revision)
{
}

HT_Exception::~HT_Exception() = default;

// Appends a location while fewer than max_trace are held; after that each new location is dropped
// and false tells the caller.
bool HT_Exception::add_trace(const wchar_t* where)
{
    if (m_trace.size() >= static_cast<std::size_t>(max_trace))
        return false;
    m_trace.emplace_back(where);
    return true;
}

HT_String HT_Exception::message() const
{
    if (!m_module)
        return HT_String();
    wchar_t buf[4096];
    // LoadStringW returns the number of characters copied, cut to fit the buffer, and 0 when the
    // message is missing, which gives an empty message.
    int n = LoadStringW(m_module, static_cast<UINT>(m_message_id), buf, 4096);
    return n > 0 ? HT_String(std::wstring(buf, static_cast<std::size_t>(n))) : HT_String();
}

// Without message text it falls back to the id: id 12 with location L and no detail gives "error
// 12 [L]"; ": detail" is appended only when a detail was given.
HT_String HT_Exception::describe() const
{
    std::wstring s = message().str();
    if (s.empty())
        s = L"error " + std::to_wstring(m_message_id);
    s += L" [" + m_location.str() + L"]";
    if (!m_detail.empty())
        s += L": " + m_detail.str();
    return HT_String(std::move(s));
}
