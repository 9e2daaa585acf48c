// Script and video hooks, pause and focus.

#include "source/PlayState.h"

#include <utility>

void PlayState::addObject(Ref<NxBasic>) {}

void PlayState::removeObject(Ref<NxBasic>) {}

void PlayState::backgroundVideo(std::string) {}

void PlayState::openSubState(Ref<NxSubState> subState) {
    MusicBeatState::openSubState(std::move(subState));
}

void PlayState::closeSubState() {
    MusicBeatState::closeSubState();
}

void PlayState::focusOut() {}

void PlayState::focusIn() {}
