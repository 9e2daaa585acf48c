#include "source/StoryMenuState.h"

std::vector<Bool> StoryMenuState::weekUnlocked = {true, true};

RT_REFLECT(StoryMenuState, "StoryMenuState", MusicBeatState) {
    r.factory();
}
