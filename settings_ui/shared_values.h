// Values the Custom Properties and Paper Config dialogs share while one
// settings dialog is open: the current paper's per-paper values, its row of
// the paper-setting defaults, the device kind, the Export gate and the
// colour palette.
#pragma once

#include <afxwin.h>

extern int g_nInkDensity;
extern int g_nInkDensity2;
extern int g_nFeedOffset;
extern int g_nVacuum;
extern int g_nRollTension;
extern int g_nPaperThick;
extern int g_nPlatenGap;
extern int g_nPageDrying;
extern int g_nPaperSettingRow;
extern int g_bColorDevice;
// Set by OK; cleared by Cancel and by changes since; Export needs it set.
extern int g_bSettingsApplied;
// Built once per process on a palette-based screen; else null.
extern CPalette* g_pColorPalette;
