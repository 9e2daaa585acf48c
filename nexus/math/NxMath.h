#pragma once
// Numeric helpers for displayed numbers and clamped counters.

#include "runtime/Numbers.h"

class NxMath {
public:
    // Rounds to `precision` decimals; a half goes towards positive infinity. A precision of 0
    // or less rounds to a whole number.
    static Float roundDecimal(Float value, Int precision);

    // value + amount (32-bit, wrapping), held to at most max and at least min.
    static Int maxAdd(Int value, Int amount, Int max, Int min = 0);

    // Maps value linearly from [start1, stop1] onto [start2, stop2]. An empty source range
    // gives an infinity or NaN.
    static Float remapToRange(Float value, Float start1, Float stop1, Float start2, Float stop2);
};
