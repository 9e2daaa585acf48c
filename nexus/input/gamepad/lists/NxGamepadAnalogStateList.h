#pragma once
// Whether a stick's axes are in the list's state. An axis has the state of the button its
// gamepad keeps for the axis's raw id, pressed while the axis lies beyond the dead zone.

#include "nexus/input/NxInputState.h"
#include "runtime/Reflect.h"

class NxGamepad;

class NxGamepadAnalogStateList : public rt::Object {
    RT_CLASS(NxGamepadAnalogStateList)

    WeakRef<NxGamepad> gamepad; // the owner, held weakly: a list kept past a disconnect answers false or 0
    NxInputState status = NxInputState::RELEASED;

    void construct(NxInputState state, NxGamepad* owner);

    Bool checkRaw(Int rawID, NxInputState state) const;
    // The stick of a logical id (LEFT_ANALOG_STICK, RIGHT_ANALOG_STICK) has its x (its y)
    // in the status.
    Bool checkX(Int id) const;
    Bool checkY(Int id) const;
    // Both axes have the status, or one has it while the other is at rest: with JUST_PRESSED,
    // a stick that just left the dead zone, not one axis joining another already outside.
    Bool checkXY(Int id) const;

    Bool get_LEFT_STICK() const;
    Bool get_LEFT_STICK_X() const;
    Bool get_LEFT_STICK_Y() const;
    Bool get_RIGHT_STICK() const;
    Bool get_RIGHT_STICK_X() const;
    Bool get_RIGHT_STICK_Y() const;
};
