#pragma once
// The step loop the beat-synchronised screens share: the step at the song position, and
// delivering every step passed since the last frame (or one step back when the clock went
// back) through the screen's own stepHit.

#include <cmath>
#include <cstdint>

#include "runtime/Error.h"
#include "runtime/Numbers.h"
#include "source/Conductor.h"

namespace BeatSteps {

// Steps one frame delivers one by one; past this (a seek, a clock that jumped) the counters
// move straight to the new step and the hooks see only that one.
constexpr Int kMaxStepsPerFrame = 2048;

// The step at Conductor.songPosition as a Float: from the last tempo change at or before it,
// counted in the current step length. Not finite for a position or tempo that is not.
inline Float stepAt() {
    BpmChangeEntry last;
    for (const BpmChangeEntry& change : Conductor::bpmChangeMap)
        if (Conductor::songPosition >= change.songTime) last = change;
    return last.stepTime + std::floor((Conductor::songPosition - last.songTime) / Conductor::stepCrochet);
}

// Whether the song position names a step at all: a NaN or infinite position, or one past the
// Int range of steps, does not (and changes nothing).
inline bool hasStep() {
    const Float step = stepAt();
    return std::isfinite(step) && step >= -2147483648.0 && step <= 2147483647.0;
}

// The step at Conductor.songPosition; 0 where hasStep() is false.
inline Int stepAtSongPosition() {
    return hasStep() ? static_cast<Int>(stepAt()) : 0;
}

// Screen: lastBeat, curStep, curBeat, updateCurStep(), updateBeat() and stepHit().
template <class Screen> void advance(Screen& screen) {
    if (!hasStep()) return;
    const Int step = screen.updateCurStep();
    if (step < 0) return;
    if (step > screen.curStep) {
        if (static_cast<int64_t>(step) - screen.curStep > kMaxStepsPerFrame) {
            TRACE("song position jumped ", static_cast<int64_t>(step) - screen.curStep, " steps to step ",
                  step, ": only the last is delivered");
            screen.curStep = step - 1;
            screen.curBeat = screen.curStep / 4;
        }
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
