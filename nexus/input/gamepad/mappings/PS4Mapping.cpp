#include "nexus/input/gamepad/mappings/PS4Mapping.h"

#include "nexus/input/gamepad/NxGamepadInputID.h"
#include "nexus/input/gamepad/id/PS4ID.h"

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
};

} // namespace

void PS4Mapping::initValues() {
    leftStick = PS4ID::LEFT_ANALOG_STICK;
    rightStick = PS4ID::RIGHT_ANALOG_STICK;
    supportsMotion = true;
    supportsPointer = true;
}

Int PS4Mapping::getID(Int rawID) const {
    if (rawID == 4 || rawID == 5) return -1;
    return tableID(TABLE, rawID);
}

Int PS4Mapping::getRawID(Int id) const {
    return tableRawID(TABLE, PS4ID::LEFT_ANALOG_STICK, PS4ID::RIGHT_ANALOG_STICK, id);
}

RT_REFLECT(PS4Mapping, "nexus.input.gamepad.mappings.PS4Mapping", NxGamepadMapping) {
    r.factory();
}
