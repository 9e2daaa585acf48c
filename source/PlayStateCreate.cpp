// The scene and the stage, built when the play state is entered.

#include "source/PlayState.h"

void PlayState::create() {
    MusicBeatState::create();
}
