#pragma once
// Where the filled part of a bar lies and which way it grows.

#include "runtime/Numbers.h"

enum class NxBarFillDirection : Int {
    LEFT_TO_RIGHT,
    RIGHT_TO_LEFT,
    TOP_TO_BOTTOM,
    BOTTOM_TO_TOP,
    HORIZONTAL_INSIDE_OUT, // centred, growing outward
    HORIZONTAL_OUTSIDE_IN, // a centred block as wide as the bar minus the filled width
    VERTICAL_INSIDE_OUT,
    VERTICAL_OUTSIDE_IN
};
