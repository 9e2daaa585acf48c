#include "nexus/input/gamepad/mappings/MFiMapping.h"

#include "nexus/input/gamepad/NxGamepadInputID.h"
#include "nexus/input/gamepad/id/MFiID.h"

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

void MFiMapping::initValues() {
    leftStick = MFiID::LEFT_ANALOG_STICK;
    rightStick = MFiID::RIGHT_ANALOG_STICK;
}

Int MFiMapping::getID(Int rawID) const {
    if (rawID == 4 || rawID == 5) return -1;
    return tableID(TABLE, rawID);
}

Int MFiMapping::getRawID(Int id) const {
    return tableRawID(TABLE, MFiID::LEFT_ANALOG_STICK, MFiID::RIGHT_ANALOG_STICK, id);
}

RT_REFLECT(MFiMapping, "nexus.input.gamepad.mappings.MFiMapping", NxGamepadMapping) {
    r.factory();
}
