#include "source/StoryMenuState.h"

RT_REFLECT(StoryMenuState, "StoryMenuState", MusicBeatState) {
    r.factory();
}
