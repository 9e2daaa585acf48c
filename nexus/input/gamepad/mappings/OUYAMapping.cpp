/*
 * Translates OUYA raw ids to logical ids and back with one table and the two sticks that
 * initValues installs.
 */
#include "nexus/input/gamepad/mappings/OUYAMapping.h"

#include "nexus/input/gamepad/NxGamepadInputID.h"
#include "nexus/input/gamepad/id/OUYAID.h"

using ID = NxGamepadInputID;

namespace {

// GUIDE's raw id lies far above the rest, which suits a linear search but rules out a small array
// indexed by raw id. BACK and START have no row, so getRawID gives -1 for them.
constexpr NxGamepadMapping::Row TABLE[] = {
    {ID::A, 6},
    {ID::B, 7},
    {ID::X, 8},
    {ID::Y, 9},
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
    {ID::GUIDE, 16777234},
};

} // namespace

void OUYAMapping::initValues() {
    leftStick = OUYAID::LEFT_ANALOG_STICK;
    rightStick = OUYAID::RIGHT_ANALOG_STICK;
}

Int OUYAMapping::getID(Int rawID) const {
    return tableID(TABLE, rawID);
}

Int OUYAMapping::getRawID(Int id) const {
    return tableRawID(TABLE, OUYAID::LEFT_ANALOG_STICK, OUYAID::RIGHT_ANALOG_STICK, id);
}

RT_REFLECT(OUYAMapping, "nexus.input.gamepad.mappings.OUYAMapping", NxGamepadMapping) {
    r.factory();
}
