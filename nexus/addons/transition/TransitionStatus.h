#pragma once
// What a transition effect shows, or animates towards.

#include "runtime/Numbers.h"

class TransitionStatus {
public:
    static constexpr rt::Int IN = 0;    // uncovered to covered; ends in FULL
    static constexpr rt::Int OUT = 1;   // covered to uncovered; ends in EMPTY
    static constexpr rt::Int EMPTY = 2; // the screen below shows
    static constexpr rt::Int FULL = 3;  // the region is covered
};
