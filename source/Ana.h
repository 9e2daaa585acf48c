#pragma once
// One key press of a play, as the replay file keeps it.

#include <string>

#include "runtime/Reflect.h"

class Ana : public rt::Object {
    RT_CLASS(Ana)

    // Declaration order is the order of the keys in the replay file.
    Float hitTime = 0;       // song position in ms when the key went down
    rt::Dynamic nearestNote; // null, or [strum time ms, lane, sustain length ms] of the note hit
    bool hit = false;
    std::string hitJudge; // "sick" ... "shit", or "miss" when no note was hit
    Int key = 0;          // lane 0 to 3

    void construct(Float hitTime, rt::Dynamic nearestNote, bool hit, std::string hitJudge, Int key);
};
