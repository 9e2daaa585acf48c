#pragma once
// Easing functions: each bends the linear progress of a tween run (0 at its start, 1 at its
// end) into the fraction of the change to apply. Neither the argument nor the result is
// clamped. The comparisons and the order of the operations are part of each formula: the
// results are relied on to the last bit.

#include "runtime/Dynamic.h"

class NxEase {
public:
    using EaseFunction = Float (*)(Float);

    // Read by elasticInOut at every call.
    static Float ELASTIC_PERIOD;

    static Float linear(Float t);
    static Float quadOut(Float t);
    static Float quadInOut(Float t);
    static Float cubeIn(Float t);
    static Float cubeOut(Float t);
    static Float cubeInOut(Float t);
    static Float quartInOut(Float t);
    static Float circIn(Float t);
    static Float circOut(Float t);
    static Float expoInOut(Float t);
    static Float elasticInOut(Float t);
    static Float smoothStepIn(Float t);
    static Float smoothStepOut(Float t);
    static Float smoothStepInOut(Float t);

    // The function as a value for the "ease" field of a tween's options record; the same
    // function always gives the same value.
    static rt::Dynamic value(EaseFunction ease);
    // The plain function behind a value made by `value`, so that a tween calls it directly;
    // null for any other value.
    static EaseFunction find(const rt::Dynamic& value);
};
