#pragma once

#include "runtime/Reflect.h"

class NxGamepad;

// A gamepad's tilt axes; 0 on a model without them, whatever the device reports.
class NxGamepadMotionValueList : public rt::Object {
    RT_CLASS(NxGamepadMotionValueList)

    WeakRef<NxGamepad> gamepad; // the owner, held weakly: a list kept past a disconnect answers false or 0

    void construct(NxGamepad* owner);

    Bool get_isSupported() const;
    Float get_TILT_PITCH() const;
    Float get_TILT_ROLL() const;
    Float getAxis(Int id) const;
};
