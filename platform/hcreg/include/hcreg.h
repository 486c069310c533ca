// The host's registry and help library: the language folder of the host's
// user interface and the help viewer.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Name of the host's language folder, such as "en-US".
const wchar_t* GetLanguage();

// Opens a topic of a help file in the host's help viewer. Headless, the
// call is recorded; true when a file was named.
bool _DoHtmlHelp(const wchar_t* help_file, const wchar_t* topic, int command);

namespace hcreg {
// The host program chooses its language folder.
void set_language(const wchar_t* folder);

struct HelpCall {
    std::wstring file, topic;
    int command;
};
std::vector<HelpCall> help_calls();
void clear_help_calls();
}
