// Intros, the countdown and the song start.

#include "source/PlayState.h"

void PlayState::schoolIntro(Ref<DialogueBox>) {}

void PlayState::veggieIntro(Ref<DialogueBox>) {}

void PlayState::startCountdown() {}

void PlayState::startSong() {}
