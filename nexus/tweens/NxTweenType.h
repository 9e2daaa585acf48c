#pragma once
// Tween types: flag bits. One of the four kinds says how a run ends; BACKWARD may be added
// to any of them.

#include "runtime/Numbers.h"

struct NxTweenType {
    static constexpr Int PERSIST = 1;   // stops and stays with its manager; can be started again
    static constexpr Int LOOPING = 2;   // starts its next run in the same direction
    static constexpr Int PINGPONG = 4;  // starts its next run in the other direction
    static constexpr Int ONESHOT = 8;   // stops, leaves its manager and is destroyed
    static constexpr Int BACKWARD = 16; // the progress runs from 1 down to 0
};
