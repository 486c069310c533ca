// color.dll: the colour picker. It records how it was opened and answers
// with the palette index the script chose; without an answer it is
// cancelled.
#include "colordlg.h"

#include <mfc_script.h>

#include <cwchar>
#include <string>

#define COLORDLG_EXPORT extern "C" __attribute__((visibility("default")))

COLORDLG_EXPORT int InitColorDLL(void)
{
    mfc::record_event("color: init");
    return 1;
}

COLORDLG_EXPORT int DoColorDialog(CDC* dc, int current, int entries, int reserved1, int reserved2)
{
    mfc::record_event("color: start " + std::to_string(current) + " of " + std::to_string(entries) + ", " +
                      std::to_string(reserved1) + ", " + std::to_string(reserved2) +
                      (dc && dc->GetSafeHdc() ? ", device context" : ", no device context"));
    std::wstring answer;
    if (!mfc::take_answer("color", answer))
        return 0;
    return static_cast<int>(std::wcstol(answer.c_str(), nullptr, 10));
}
