// The host's wide string.
#pragma once

#include <string>

class HT_String {
public:
    HT_String() = default;
    // A null pointer becomes the empty string, so c_str() and the conversion below never give back
    // null.
    HT_String(const wchar_t* s) : m_s(s ? s : L"") {}
    HT_String(std::wstring s) : m_s(std::move(s)) {}

    HT_String& operator=(const wchar_t* s)
    {
        m_s = s ? s : L"";
        return *this;
    }

    const wchar_t* c_str() const { return m_s.c_str(); }
    // The pointer points into m_s and stays valid only until the string is assigned again or
    // destroyed.
    operator const wchar_t*() const { return m_s.c_str(); }
    const std::wstring& str() const { return m_s; }
    std::size_t length() const { return m_s.size(); }
    bool empty() const { return m_s.empty(); }

    bool operator==(const HT_String& o) const { return m_s == o.m_s; }
    bool operator!=(const HT_String& o) const { return m_s != o.m_s; }

private:
    std::wstring m_s;
};
