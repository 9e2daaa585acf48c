// The chart turned into notes.

#include "source/PlayState.h"

void PlayState::generateSong(std::string) {}

Int PlayState::sortByShit(Ref<Note>, Ref<Note>) {
    return 0;
}
