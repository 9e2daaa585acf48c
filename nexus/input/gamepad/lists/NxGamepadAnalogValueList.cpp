#include "nexus/input/gamepad/lists/NxGamepadAnalogValueList.h"

#include "nexus/input/gamepad/NxGamepad.h"
#include "nexus/input/gamepad/NxGamepadInputID.h"

using ID = NxGamepadInputID;

Float NxGamepadAnalogValueList::getAxis(Int id) const {
    return gamepad->getAxis(id);
}

Float NxGamepadAnalogValueList::getXAxis(Int id) const {
    return gamepad->getAnalogXAxisValue(gamepad->mapping->getAnalogStick(id));
}

Float NxGamepadAnalogValueList::getYAxis(Int id) const {
    return gamepad->getAnalogYAxisValue(gamepad->mapping->getAnalogStick(id));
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
