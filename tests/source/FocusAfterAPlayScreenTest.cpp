// The engine's focus tables (tests/nexus/input/FocusTables.h) once a play screen has been made:
// its video handler turns NxG::autoPause off for the rest of the run, and what the input does at
// a focus change must not follow it.

#include "nexus/NxG.h"
#include "source/PlayState.h"
#include "tests/nexus/input/FocusTables.h"

namespace {

const focustables::FocusMode kAfterAPlayScreen{"after a play screen was made", [] {
                                                   make<PlayState>(); // never switched to
                                                   PlayState::instance = nullptr;
                                                   ASSERT_FALSE(NxG::autoPause);
                                               }};

} // namespace

TEST(FocusAfterAPlayScreen, APressBeforeTheLossActsOnceAndAHoldThroughTheRoundTripIsNoPress) {
    focustables::roundTripTable(kAfterAPlayScreen);
}

TEST(FocusAfterAPlayScreen, AHoldCarriedOverASwitchAndAFocusLossIsNoPressUntilItGoesUpAndDownAgain) {
    focustables::heldThroughSwitchAndFocusTable(kAfterAPlayScreen);
}
