// Beat and step reactions and the stage effects they drive.

#include "source/PlayState.h"

void PlayState::tweenCamIn() {}

void PlayState::resyncVocals() {}

void PlayState::resetFastCar() {}

void PlayState::fastCarDrive() {}

void PlayState::trainStart() {}

void PlayState::updateTrainPos() {}

void PlayState::trainReset() {}

void PlayState::lightningStrikeShit() {}

void PlayState::stepHit() {
    MusicBeatState::stepHit();
}

void PlayState::beatHit() {
    MusicBeatState::beatHit();
}
