// The stage set-up of scene construction and the expo stages' effect sprites.

#include "source/PlayState.h"

void PlayState::buildStage(const std::string&) {}

void PlayState::addStageEffects() {}
