// The dialogs' process-wide values, zero when the module is loaded.
#include "shared_values.h"

int g_nInkDensity;
int g_nInkDensity2;
int g_nFeedOffset;
int g_nVacuum;
int g_nRollTension;
int g_nPaperThick;
int g_nPlatenGap;
int g_nPageDrying;
int g_nPaperSettingRow;
int g_bColorDevice;
int g_bSettingsApplied;
CPalette* g_pColorPalette;
