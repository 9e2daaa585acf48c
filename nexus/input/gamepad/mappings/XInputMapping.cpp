/*
 * Serves XInput pads from the shared ROWS layout in both directions, with the guide button handled
 * apart from the table.
 */
#include "nexus/input/gamepad/mappings/XInputMapping.h"

#include "nexus/input/gamepad/NxGamepadInputID.h"
#include "nexus/input/gamepad/id/XInputID.h"

using ID = NxGamepadInputID;

namespace {

constexpr auto TABLE = XInputMapping::ROWS;

} // namespace

void XInputMapping::initValues() {
    leftStick = XInputID::LEFT_ANALOG_STICK;
    rightStick = XInputID::RIGHT_ANALOG_STICK;
}

Int XInputMapping::getID(Int rawID) const {
    // Must come before the lookup, since ROWS has no row for GUIDE or raw -1.
    if (rawID == -1) return ID::GUIDE;
    return tableID(TABLE, rawID);
}

Int XInputMapping::getRawID(Int id) const {
    return tableRawID(TABLE, XInputID::LEFT_ANALOG_STICK, XInputID::RIGHT_ANALOG_STICK, id);
}

RT_REFLECT(XInputMapping, "nexus.input.gamepad.mappings.XInputMapping", NxGamepadMapping) {
    r.factory();
}
