// The frame update.

#include "source/PlayState.h"

void PlayState::update(Float elapsed) {
    MusicBeatState::update(elapsed);
}
