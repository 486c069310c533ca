// The process-wide palette of the colour lists (g_pColorPalette).
#pragma once

// On a palette-based screen, builds g_pColorPalette the first time; on any
// other screen, or when the system palette cannot be read, leaves it alone.
void BuildColorPalette();
