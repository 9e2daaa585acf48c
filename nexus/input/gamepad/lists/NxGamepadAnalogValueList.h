#pragma once
// A gamepad's axis values by logical id: the sticks under the gamepad's dead-zone mode, the
// triggers and the pointer axes with the independent dead zone (the pointer whether or not
// the model has one).

#include "runtime/Reflect.h"

class NxGamepad;

class NxGamepadAnalogValueList : public rt::Object {
    RT_CLASS(NxGamepadAnalogValueList)

    WeakRef<NxGamepad> gamepad; // the owner, held weakly: a list kept past a disconnect answers false or 0

    void construct(NxGamepad* owner);

    Float getAxis(Int id) const;
    // The x (y) of the stick of a logical id; 0 when the model has no such stick.
    Float getXAxis(Int id) const;
    Float getYAxis(Int id) const;

    Float get_LEFT_STICK_X() const;
    Float get_LEFT_STICK_Y() const;
    Float get_RIGHT_STICK_X() const;
    Float get_RIGHT_STICK_Y() const;
    Float get_LEFT_TRIGGER() const;
    Float get_RIGHT_TRIGGER() const;
    Float get_POINTER_X() const;
    Float get_POINTER_Y() const;
};
