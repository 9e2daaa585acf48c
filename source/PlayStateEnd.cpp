// The song end and its results.

#include "source/PlayState.h"

void PlayState::endSong() {}
