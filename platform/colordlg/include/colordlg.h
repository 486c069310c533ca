// color.dll, the colour picker the settings dialog loads by name: its
// exports and their types. Headless, the picker answers from the dialog
// script's "color N" line (mfc_script.h).
#pragma once

#include <afxwin.h>

// Called once after loading; the result is not used.
typedef int (*InitColorDLL_fn)(void);
// Shows the picker over a memory device context with the palette selected,
// starting at palette index `current`; answers the chosen index, or 0 or
// less when the user chose nothing.
typedef int (*DoColorDialog_fn)(CDC* dc, int current, int entries, int reserved1, int reserved2);
