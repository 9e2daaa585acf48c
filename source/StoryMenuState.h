#pragma once
// The story menu. It is an empty screen until the story menu is built; only its week-unlock
// list exists, which the title screen adjusts at start-up.

#include <vector>

#include "source/MusicBeatState.h"

class StoryMenuState : public MusicBeatState {
    RT_CLASS(StoryMenuState)

    // Indexed by week; a week at or past the end counts as locked. Never saved.
    static std::vector<Bool> weekUnlocked;
};
