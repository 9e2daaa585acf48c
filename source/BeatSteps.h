#pragma once
// The step loop the beat-synchronised screens share: the step at the song position, and
// delivering every step passed since the last frame (or one step back when the clock went
// back) through the screen's own stepHit.

#include <cmath>

#include "runtime/Numbers.h"
#include "source/Conductor.h"

namespace BeatSteps {

// The step at Conductor.songPosition: from the last tempo change at or before it, counted
// in the current step length.
inline Int stepAtSongPosition() {
    BpmChangeEntry last;
    for (const BpmChangeEntry& change : Conductor::bpmChangeMap)
        if (Conductor::songPosition >= change.songTime) last = change;
    return rt::wrapAdd(last.stepTime, rt::floatToInt(std::floor((Conductor::songPosition - last.songTime) /
                                                                Conductor::stepCrochet)));
}

// Screen: lastBeat, curStep, curBeat, updateCurStep(), updateBeat() and stepHit().
template <class Screen> void advance(Screen& screen) {
    const Int step = screen.updateCurStep();
    if (step < 0) return;
    if (step > screen.curStep) {
        for (Int i = screen.curStep; i < step; ++i) {
            screen.lastBeat = screen.curBeat;
            screen.curStep += 1;
            screen.curBeat = screen.curStep / 4; // never negative here
            screen.stepHit();
        }
    } else if (step < screen.curStep) {
        screen.curStep = step;
        screen.updateBeat();
        screen.stepHit();
    }
}

} // namespace BeatSteps
