#pragma once
// One tempo change of a chart: where it starts in steps and in song time, and the new tempo.

#include "runtime/Numbers.h"

struct BpmChangeEntry {
    Int stepTime = 0;   // sum of the section lengths before the changing section
    Float songTime = 0; // milliseconds: those sections' durations at the tempo then in force
    Float bpm = 0;      // the new tempo
};
