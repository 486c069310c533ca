// Common controls of the framework: the trackbar.
#pragma once

#include "afxwin.h"

// Each method sends one trackbar message through SendMessage and turns the reply into an int where
// there is one.
class CSliderCtrl : public CWnd {
public:
    void SetRange(int low, int high, BOOL redraw = FALSE)
    {
        // MAKELONG puts low in the bottom 16 bits and high in the top 16, so each bound must fit
        // in 16 bits; 0 and 100 pack to 0x00640000.
        SendMessage(TBM_SETRANGE, static_cast<WPARAM>(redraw), MAKELONG(low, high));
    }
    int GetRangeMin() { return static_cast<int>(SendMessage(TBM_GETRANGEMIN)); }
    int GetRangeMax() { return static_cast<int>(SendMessage(TBM_GETRANGEMAX)); }
    // The TRUE wparam asks the trackbar to redraw itself at the new position.
    void SetPos(int pos) { SendMessage(TBM_SETPOS, TRUE, pos); }
    int GetPos() { return static_cast<int>(SendMessage(TBM_GETPOS)); }
    void SetTicFreq(int frequency) { SendMessage(TBM_SETTICFREQ, static_cast<WPARAM>(frequency)); }
    int SetPageSize(int size) { return static_cast<int>(SendMessage(TBM_SETPAGESIZE, 0, size)); }
};
