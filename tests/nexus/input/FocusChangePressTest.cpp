// A focus change costs no press and makes none, with autoPause on and off (FocusTables.h): a
// press taken before the loss acts once, a key let go while another window had the focus presses
// at once after the return, and a key still down as the focus comes back is the same hold.

#include "FocusTables.h"

TEST(FocusChangePress, APressBeforeTheLossActsOnceAndAHoldThroughTheRoundTripIsNoPress) {
    for (const auto& mode : focustables::engineModes())
        focustables::roundTripTable(mode);
}
