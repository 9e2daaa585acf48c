/*
 * Turns logical ids into analog readings by asking the gamepad on each call; the list stores no
 * values itself. The named getters pass a fixed id to one of three lookups: triggers and pointer
 * axes go straight to the gamepad's getAxis, while the sticks go through the mapping first, which
 * picks the stick whose x or y is read. All three lookups give 0 once the gamepad is gone.
 */
#include "nexus/input/gamepad/lists/NxGamepadAnalogValueList.h"

#include "nexus/input/gamepad/NxGamepad.h"
#include "nexus/input/gamepad/NxGamepadInputID.h"

// A null owner leaves the weak reference empty, so later lookups return 0.
void NxGamepadAnalogValueList::construct(NxGamepad* owner) {
    if (owner) gamepad = owner->selfAs<NxGamepad>();
}

using ID = NxGamepadInputID;

Float NxGamepadAnalogValueList::getAxis(Int id) const {
    // The strong reference keeps the gamepad alive until the read is done.
    const Ref<NxGamepad> pad = gamepad.lock();
    return pad ? pad->getAxis(id) : 0;
}

Float NxGamepadAnalogValueList::getXAxis(Int id) const {
    const Ref<NxGamepad> pad = gamepad.lock();
    // The mapping gives a stick for LEFT_ANALOG_STICK and RIGHT_ANALOG_STICK and null for other
    // ids, and that null is passed on to the gamepad. Without a mapping the result is 0 and no
    // stick is looked up.
    return pad && pad->mapping ? pad->getAnalogXAxisValue(pad->mapping->getAnalogStick(id)) : 0;
}

Float NxGamepadAnalogValueList::getYAxis(Int id) const {
    const Ref<NxGamepad> pad = gamepad.lock();
    return pad && pad->mapping ? pad->getAnalogYAxisValue(pad->mapping->getAnalogStick(id)) : 0;
}

Float NxGamepadAnalogValueList::get_LEFT_STICK_X() const {
    return getXAxis(ID::LEFT_ANALOG_STICK);
}
Float NxGamepadAnalogValueList::get_LEFT_STICK_Y() const {
    return getYAxis(ID::LEFT_ANALOG_STICK);
}
Float NxGamepadAnalogValueList::get_RIGHT_STICK_X() const {
    return getXAxis(ID::RIGHT_ANALOG_STICK);
}
Float NxGamepadAnalogValueList::get_RIGHT_STICK_Y() const {
    return getYAxis(ID::RIGHT_ANALOG_STICK);
}
Float NxGamepadAnalogValueList::get_LEFT_TRIGGER() const {
    return getAxis(ID::LEFT_TRIGGER);
}
Float NxGamepadAnalogValueList::get_RIGHT_TRIGGER() const {
    return getAxis(ID::RIGHT_TRIGGER);
}
Float NxGamepadAnalogValueList::get_POINTER_X() const {
    return getAxis(ID::POINTER_X);
}
Float NxGamepadAnalogValueList::get_POINTER_Y() const {
    return getAxis(ID::POINTER_Y);
}

// The null setters leave the named values read-only to reflection.
RT_REFLECT(NxGamepadAnalogValueList, "nexus.input.gamepad.lists.NxGamepadAnalogValueList", rt::Object) {
    r.computed("LEFT_STICK_X", &NxGamepadAnalogValueList::get_LEFT_STICK_X, nullptr);
    r.computed("LEFT_STICK_Y", &NxGamepadAnalogValueList::get_LEFT_STICK_Y, nullptr);
    r.computed("RIGHT_STICK_X", &NxGamepadAnalogValueList::get_RIGHT_STICK_X, nullptr);
    r.computed("RIGHT_STICK_Y", &NxGamepadAnalogValueList::get_RIGHT_STICK_Y, nullptr);
    r.computed("LEFT_TRIGGER", &NxGamepadAnalogValueList::get_LEFT_TRIGGER, nullptr);
    r.computed("RIGHT_TRIGGER", &NxGamepadAnalogValueList::get_RIGHT_TRIGGER, nullptr);
    r.computed("POINTER_X", &NxGamepadAnalogValueList::get_POINTER_X, nullptr);
    r.computed("POINTER_Y", &NxGamepadAnalogValueList::get_POINTER_Y, nullptr);
    r.method("getAxis", &NxGamepadAnalogValueList::getAxis);
    r.method("getXAxis", &NxGamepadAnalogValueList::getXAxis);
    r.method("getYAxis", &NxGamepadAnalogValueList::getYAxis);
}
