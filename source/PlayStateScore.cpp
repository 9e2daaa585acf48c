// Hit judgement, score and health.

#include "source/PlayState.h"

void PlayState::popUpScore(Ref<Note>) {}

void PlayState::noteMiss(Int, Ref<Note>) {}

void PlayState::updateAccuracy() {}

void PlayState::goodNoteHit(Ref<Note>, Bool) {}
