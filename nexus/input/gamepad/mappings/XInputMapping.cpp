#include "nexus/input/gamepad/mappings/XInputMapping.h"

#include "nexus/input/gamepad/NxGamepadInputID.h"
#include "nexus/input/gamepad/id/XInputID.h"

using ID = NxGamepadInputID;

namespace {

constexpr NxGamepadMapping::Row TABLE[] = {
    {ID::A, 6},
    {ID::B, 7},
    {ID::X, 8},
    {ID::Y, 9},
    {ID::BACK, 10},
    {ID::START, 12},
    {ID::LEFT_STICK_CLICK, 13},
    {ID::RIGHT_STICK_CLICK, 14},
    {ID::LEFT_SHOULDER, 15},
    {ID::RIGHT_SHOULDER, 16},
    {ID::DPAD_UP, 17},
    {ID::DPAD_DOWN, 18},
    {ID::DPAD_LEFT, 19},
    {ID::DPAD_RIGHT, 20},
    {ID::LEFT_TRIGGER, 4},
    {ID::RIGHT_TRIGGER, 5},
};

} // namespace

void XInputMapping::initValues() {
    leftStick = XInputID::LEFT_ANALOG_STICK;
    rightStick = XInputID::RIGHT_ANALOG_STICK;
}

Int XInputMapping::getID(Int rawID) const {
    if (rawID == -1) return ID::GUIDE;
    return tableID(TABLE, rawID);
}

Int XInputMapping::getRawID(Int id) const {
    return tableRawID(TABLE, XInputID::LEFT_ANALOG_STICK, XInputID::RIGHT_ANALOG_STICK, id);
}

RT_REFLECT(XInputMapping, "nexus.input.gamepad.mappings.XInputMapping", NxGamepadMapping) {
    r.factory();
}
