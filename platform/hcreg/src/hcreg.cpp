// Language folder of the host, and the help viewer's record of the topics
// it was asked to show.
#include "hcreg.h"

#include <string>

namespace {
std::wstring& language()
{
    static std::wstring folder = L"en-US";
    return folder;
}

std::vector<hcreg::HelpCall>& help_log()
{
    static std::vector<hcreg::HelpCall> calls;
    return calls;
}
}

const wchar_t* GetLanguage() { return language().c_str(); }

bool _DoHtmlHelp(const wchar_t* help_file, const wchar_t* topic, int command)
{
    help_log().push_back({help_file ? help_file : L"", topic ? topic : L"", command});
    return help_file && *help_file;
}

void hcreg::set_language(const wchar_t* folder) { language() = folder ? folder : L""; }

std::vector<hcreg::HelpCall> hcreg::help_calls() { return help_log(); }

void hcreg::clear_help_calls() { help_log().clear(); }
