// A key or button held through a screen switch, then through a loss and return of the window's
// focus while still held, with autoPause on and off (FocusTables.h): the screen switched to never
// takes the hold for a press, however its input goes on arriving after the focus comes back.

#include "FocusTables.h"

TEST(HeldThroughFocus, AHoldCarriedOverASwitchAndAFocusLossIsNoPressUntilItGoesUpAndDownAgain) {
    for (const auto& mode : focustables::engineModes())
        focustables::heldThroughSwitchAndFocusTable(mode);
}
