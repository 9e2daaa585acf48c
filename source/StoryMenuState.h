#pragma once
// The story menu. Only its week-unlock list exists yet: the title screen adjusts it at start-up.

#include <vector>

#include "source/MusicBeatState.h"

class StoryMenuState : public MusicBeatState {
    RT_CLASS(StoryMenuState)

    // Indexed by week; a week at or past the end counts as locked. Never saved.
    static std::vector<Bool> weekUnlocked;
};
