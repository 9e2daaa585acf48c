// Key input and hit detection.

#include "source/PlayState.h"

std::string PlayState::getKey(Int) {
    return std::string();
}

void PlayState::releaseInput(Ref<display::KeyboardEvent>) {}

void PlayState::handleInput(Ref<display::KeyboardEvent>) {}

Bool PlayState::NearlyEquals(Float, Float, Float) {
    return false;
}

void PlayState::keyShit() {}

rt::Dynamic PlayState::findByTime(Float) {
    return rt::Dynamic();
}

Int PlayState::findByTimeIndex(Float) {
    return -1;
}

Int PlayState::getKeyPresses(Ref<Note>) {
    return 0;
}

void PlayState::noteCheck(std::vector<Bool>, Ref<Note>) {}
