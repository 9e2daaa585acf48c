#pragma once
// The step loop the beat-synchronised screens share: the step at the song position, and
// delivering every step passed since the last frame (or one step back when the clock went
// back) through the screen's own stepHit.

#include <cmath>
#include <cstdint>
#include <limits>

#include "runtime/Error.h"
#include "runtime/Numbers.h"
#include "source/Conductor.h"
#include "source/TimingStruct.h"

namespace BeatSteps {

// Steps one frame delivers one by one; past this (a seek, a clock that jumped) the counters
// move straight to the new step and the hooks see only that one.
constexpr Int kMaxStepsPerFrame = 2048;

// The step at Conductor.songPosition as a Float. Where the screen has a tempo map (the tempo
// segments its tempo is set from), from the segment under the position: its first step and
// the steps of its own tempo since it began, so beats stay where the tempo puts them whatever
// the current step length is this frame. Without one (a menu), and before the song's start,
// in the current step length from 0. Not finite for a position or tempo that is not, or for
// a position no segment holds (a gap between segments out of order).
inline Float stepAt() {
    const Float position = Conductor::songPosition;
    if (TimingStruct::AllTimings.empty() || !(position >= 0))
        return std::floor(position / Conductor::stepCrochet);
    const Ref<TimingStruct> segment = TimingStruct::getTimingAtTimestamp(position);
    if (!segment) return std::numeric_limits<Float>::quiet_NaN();
    // A change between two steps (an event at a fractional beat) starts its steps part way.
    const Float first = segment->startBeat * 4;
    const Float whole = std::floor(first);
    const Float stepLength = 60 / segment->bpm * 1000 * 0.25; // as Conductor::changeBPM has it
    return whole + std::floor(first - whole + (position - segment->startTime * 1000) / stepLength);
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
