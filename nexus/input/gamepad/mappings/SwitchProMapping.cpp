#include "nexus/input/gamepad/mappings/SwitchProMapping.h"

#include "nexus/input/gamepad/NxGamepadInputID.h"
#include "nexus/input/gamepad/id/SwitchProID.h"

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
    {ID::GUIDE, 11},
    {ID::EXTRA_0, 21},
};

} // namespace

void SwitchProMapping::initValues() {
    leftStick = SwitchProID::LEFT_ANALOG_STICK;
    rightStick = SwitchProID::RIGHT_ANALOG_STICK;
    supportsMotion = true;
}

Int SwitchProMapping::getID(Int rawID) const {
    return tableID(TABLE, rawID);
}

Int SwitchProMapping::getRawID(Int id) const {
    return tableRawID(TABLE, SwitchProID::LEFT_ANALOG_STICK, SwitchProID::RIGHT_ANALOG_STICK, id);
}

RT_REFLECT(SwitchProMapping, "nexus.input.gamepad.mappings.SwitchProMapping", NxGamepadMapping) {
    r.factory();
}
