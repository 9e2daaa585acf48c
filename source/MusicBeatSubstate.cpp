/*
 * Gives a sub-screen its own step and beat counters, separate from those of the screen beneath.
 * BeatSteps::advance moves them before the kit's update runs, and stepHit calls beatHit, the hook
 * for subclasses, on steps divisible by 4.
 */
#include "source/MusicBeatSubstate.h"

#include "source/BeatSteps.h"
#include "source/PlayerSettings.h"

void MusicBeatSubstate::construct() {
    lastBeat = lastStep = 0;
    curStep = curBeat = 0;
    NxSubState::construct();
}

void MusicBeatSubstate::update(Float elapsed) {
    BeatSteps::advance(*this);
    NxSubState::update(elapsed);
}

void MusicBeatSubstate::beatHit() {}

void MusicBeatSubstate::stepHit() {
    if (curStep % 4 == 0) beatHit();
}

Int MusicBeatSubstate::updateCurStep() {
    return BeatSteps::stepAtSongPosition();
}

void MusicBeatSubstate::updateBeat() {
    // lastBeat must be saved before curBeat is overwritten on the next line, or the previous beat
    // would be lost.
    lastBeat = curBeat;
    curBeat = rt::floatToInt(std::floor(curStep / 4.0));
}

Ref<Controls> MusicBeatSubstate::get_controls() const {
    return PlayerSettings::player1 ? PlayerSettings::player1->controls : nullptr;
}

RT_REFLECT(MusicBeatSubstate, "MusicBeatSubstate", NxSubState) {
    r.field("curStep", &MusicBeatSubstate::curStep);
    r.field("curBeat", &MusicBeatSubstate::curBeat);
}
