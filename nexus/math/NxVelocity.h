#pragma once
// The one-axis motion rule that positioned objects integrate.

#include "runtime/Numbers.h"

class NxVelocity {
public:
    NxVelocity() = delete;

    // Acceleration wins over drag; drag slows toward 0 without reversing; max 0 is no limit.
    static Float computeVelocity(Float velocity, Float acceleration, Float drag, Float max, Float elapsed);
};
