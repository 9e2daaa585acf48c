/*
 * Translates Logitech raw ids to logical ids and back with one table and the two sticks that
 * initValues installs.
 */
#include "nexus/input/gamepad/mappings/LogitechMapping.h"

#include "nexus/input/gamepad/NxGamepadInputID.h"
#include "nexus/input/gamepad/id/LogitechID.h"

using ID = NxGamepadInputID;

namespace {

// Read in both directions: A gives raw 1, and raw 1 gives A. GUIDE's -5 is an ordinary raw id to
// the lookups, since only -1 means no match. Raw 12 to 15 have no row, so getID tries the stick
// directions for them.
constexpr NxGamepadMapping::Row TABLE[] = {
    {ID::X, 0},
    {ID::A, 1},
    {ID::B, 2},
    {ID::Y, 3},
    {ID::LEFT_SHOULDER, 4},
    {ID::RIGHT_SHOULDER, 5},
    {ID::LEFT_TRIGGER, 6},
    {ID::RIGHT_TRIGGER, 7},
    {ID::BACK, 8},
    {ID::START, 9},
    {ID::LEFT_STICK_CLICK, 10},
    {ID::RIGHT_STICK_CLICK, 11},
    {ID::DPAD_UP, 16},
    {ID::DPAD_DOWN, 17},
    {ID::DPAD_LEFT, 18},
    {ID::DPAD_RIGHT, 19},
    {ID::GUIDE, -5},
};

} // namespace

void LogitechMapping::initValues() {
    leftStick = LogitechID::LEFT_ANALOG_STICK;
    rightStick = LogitechID::RIGHT_ANALOG_STICK;
}

Int LogitechMapping::getID(Int rawID) const {
    return tableID(TABLE, rawID);
}

Int LogitechMapping::getRawID(Int id) const {
    return tableRawID(TABLE, LogitechID::LEFT_ANALOG_STICK, LogitechID::RIGHT_ANALOG_STICK, id);
}

RT_REFLECT(LogitechMapping, "nexus.input.gamepad.mappings.LogitechMapping", NxGamepadMapping) {
    r.factory();
}
