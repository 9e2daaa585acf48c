/*
 * Translates PS Vita raw ids with one table and two sticks, and marks which axes need their sign
 * reversed.
 */
#include "nexus/input/gamepad/mappings/PSVitaMapping.h"

#include "nexus/input/gamepad/NxGamepadInputID.h"
#include "nexus/input/gamepad/id/PSVitaID.h"

using ID = NxGamepadInputID;

namespace {

// There are no rows for triggers, stick clicks or GUIDE, so getRawID gives -1 for them.
constexpr NxGamepadMapping::Row TABLE[] = {
    {ID::A, 6},
    {ID::B, 7},
    {ID::X, 8},
    {ID::Y, 9},
    {ID::BACK, 10},
    {ID::START, 12},
    {ID::LEFT_SHOULDER, 15},
    {ID::RIGHT_SHOULDER, 16},
    {ID::DPAD_UP, 17},
    {ID::DPAD_DOWN, 18},
    {ID::DPAD_LEFT, 19},
    {ID::DPAD_RIGHT, 20},
};

} // namespace

void PSVitaMapping::initValues() {
    leftStick = PSVitaID::LEFT_ANALOG_STICK;
    rightStick = PSVitaID::RIGHT_ANALOG_STICK;
}

Int PSVitaMapping::getID(Int rawID) const {
    return tableID(TABLE, rawID);
}

Int PSVitaMapping::getRawID(Int id) const {
    return tableRawID(TABLE, PSVitaID::LEFT_ANALOG_STICK, PSVitaID::RIGHT_ANALOG_STICK, id);
}

Bool PSVitaMapping::isAxisFlipped(Int axisID) const {
    const auto& left = PSVitaID::LEFT_ANALOG_STICK;
    const auto& right = PSVitaID::RIGHT_ANALOG_STICK;
    // Compares against the id class's sticks, not the object's current ones. The null tests guard
    // the reads of y, and the x axes give false.
    return (left && axisID == left->y) || (right && axisID == right->y);
}

RT_REFLECT(PSVitaMapping, "nexus.input.gamepad.mappings.PSVitaMapping", NxGamepadMapping) {
    r.factory();
}
