#pragma once
// The story menu. It is an empty screen until the story menu is built.

#include "source/MusicBeatState.h"

class StoryMenuState : public MusicBeatState {
    RT_CLASS(StoryMenuState)
};
