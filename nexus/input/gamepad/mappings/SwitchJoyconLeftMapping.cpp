/*
 * Translates the left Joy-Con's raw ids with one table and a single stick, and reports motion
 * support.
 */
#include "nexus/input/gamepad/mappings/SwitchJoyconLeftMapping.h"

#include "nexus/input/gamepad/NxGamepadInputID.h"
#include "nexus/input/gamepad/id/SwitchJoyconLeftID.h"

using ID = NxGamepadInputID;

namespace {

// EXTRA_0 carries raw 10; RIGHT_TRIGGER and the d-pad have no row and give -1.
constexpr NxGamepadMapping::Row TABLE[] = {
    {ID::A, 6},
    {ID::B, 7},
    {ID::X, 8},
    {ID::Y, 9},
    {ID::START, 12},
    {ID::LEFT_STICK_CLICK, 13},
    {ID::LEFT_SHOULDER, 15},
    {ID::RIGHT_SHOULDER, 16},
    {ID::LEFT_TRIGGER, 4},
    {ID::EXTRA_0, 10},
};

} // namespace

void SwitchJoyconLeftMapping::initValues() {
    leftStick = SwitchJoyconLeftID::LEFT_ANALOG_STICK;
    // With no right stick, getID tries only the left one's directions after the table.
    rightStick = nullptr;
    supportsMotion = true;
}

Int SwitchJoyconLeftMapping::getID(Int rawID) const {
    return tableID(TABLE, rawID);
}

Int SwitchJoyconLeftMapping::getRawID(Int id) const {
    return tableRawID(TABLE, SwitchJoyconLeftID::LEFT_ANALOG_STICK, nullptr, id);
}

RT_REFLECT(SwitchJoyconLeftMapping, "nexus.input.gamepad.mappings.SwitchJoyconLeftMapping",
           NxGamepadMapping) {
    r.factory();
}
