// The host's registry and help library: the language folder of the host's
// user interface and the help viewer.
#pragma once

#include <windows.h>

// Name of the host's language folder, such as "en-US".
const wchar_t* GetLanguage();

namespace hcreg {
// The host program chooses its language folder.
void set_language(const wchar_t* folder);
}
