/*
 * Translates between raw control ids and NxGamepadInputID values for the right Joy-Con by handing
 * one table to the base class's lookups, so both directions stay in step.
 */
#include "nexus/input/gamepad/mappings/SwitchJoyconRightMapping.h"

#include "nexus/input/gamepad/NxGamepadInputID.h"
#include "nexus/input/gamepad/id/SwitchJoyconRightID.h"

using ID = NxGamepadInputID;

namespace {

// The right trigger has a row, but there is none for a left trigger, a d-pad or BACK.
constexpr NxGamepadMapping::Row TABLE[] = {
    {ID::A, 6},
    {ID::B, 7},
    {ID::X, 8},
    {ID::Y, 9},
    {ID::GUIDE, 11},
    {ID::START, 12},
    {ID::LEFT_STICK_CLICK, 13},
    {ID::LEFT_SHOULDER, 15},
    {ID::RIGHT_SHOULDER, 16},
    {ID::RIGHT_TRIGGER, 5},
    {ID::EXTRA_0, 10},
};

} // namespace

void SwitchJoyconRightMapping::initValues() {
    leftStick = SwitchJoyconRightID::LEFT_ANALOG_STICK;
    rightStick = nullptr;
    supportsMotion = true;
}

Int SwitchJoyconRightMapping::getID(Int rawID) const {
    return tableID(TABLE, rawID);
}

Int SwitchJoyconRightMapping::getRawID(Int id) const {
    // The null stands for the absent right stick, as in initValues.
    return tableRawID(TABLE, SwitchJoyconRightID::LEFT_ANALOG_STICK, nullptr, id);
}

RT_REFLECT(SwitchJoyconRightMapping, "nexus.input.gamepad.mappings.SwitchJoyconRightMapping",
           NxGamepadMapping) {
    r.factory();
}
