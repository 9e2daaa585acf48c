#pragma once
// One analog stick of a model: its two axis raw ids, the raw ids of the virtual buttons it
// presses for its four digital directions (-1 for none), and when it presses them. The id
// tables make these once and every mapping of the model shares them.

#include "nexus/input/gamepad/NxAnalogToDigitalMode.h"
#include "runtime/Reflect.h"

class NxGamepadAnalogStick : public rt::Object {
    RT_CLASS(NxGamepadAnalogStick)

    Int x = 0;
    Int y = 0;
    Int rawUp = -1;    // negative y
    Int rawDown = -1;  // positive y
    Int rawLeft = -1;  // negative x
    Int rawRight = -1; // positive x
    Float digitalThreshold = 0.5;
    NxAnalogToDigitalMode mode = NxAnalogToDigitalMode::BOTH;

    // settings: a record read by field name ("up", "down", "left", "right", "threshold",
    // "mode"); a missing or null field, or no record, keeps the default.
    void construct(Int x, Int y, const rt::Dynamic& settings = {});

    // The settings record of a stick with four direction ids.
    static rt::Dynamic directions(Int up, Int down, Int left, Int right);
};
