#pragma once

#include "runtime/Reflect.h"

class NxGamepad;

// A gamepad's pointer axes; 0 on a model without them, whatever the device reports.
class NxGamepadPointerValueList : public rt::Object {
    RT_CLASS(NxGamepadPointerValueList)

    NxGamepad* gamepad = nullptr; // the owner, which outlives the list

    void construct(NxGamepad* owner) { gamepad = owner; }

    Bool get_isSupported() const;
    Float get_X() const;
    Float get_Y() const;
    Float getAxis(Int id) const;
};
