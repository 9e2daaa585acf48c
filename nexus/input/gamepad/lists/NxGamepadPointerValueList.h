#pragma once

#include "runtime/Reflect.h"

class NxGamepad;

// A gamepad's pointer axes; 0 on a model without them, whatever the device reports.
class NxGamepadPointerValueList : public rt::Object {
    RT_CLASS(NxGamepadPointerValueList)

    WeakRef<NxGamepad> gamepad; // the owner, held weakly: a list kept past a disconnect answers false or 0

    void construct(NxGamepad* owner);

    Bool get_isSupported() const;
    Float get_X() const;
    Float get_Y() const;
    Float getAxis(Int id) const;
};
