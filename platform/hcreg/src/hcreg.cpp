// Language folder of the host.
#include "hcreg.h"

#include <string>

namespace {
std::wstring& language()
{
    static std::wstring folder = L"en-US";
    return folder;
}
}

const wchar_t* GetLanguage() { return language().c_str(); }

void hcreg::set_language(const wchar_t* folder) { language() = folder ? folder : L""; }
