/*
 * Translates PS4 raw ids with the rows declared in the header, and turns on the flags that let the
 * motion and pointer lists return readings.
 */
#include "nexus/input/gamepad/mappings/PS4Mapping.h"

#include "nexus/input/gamepad/NxGamepadInputID.h"
#include "nexus/input/gamepad/id/PS4ID.h"

using ID = NxGamepadInputID;

namespace {

constexpr auto TABLE = PS4Mapping::ROWS;

} // namespace

void PS4Mapping::initValues() {
    leftStick = PS4ID::LEFT_ANALOG_STICK;
    rightStick = PS4ID::RIGHT_ANALOG_STICK;
    supportsMotion = true;
    supportsPointer = true;
}

Int PS4Mapping::getID(Int rawID) const {
    // Tested before the lookup, so a table row for either id still works in getRawID only.
    if (rawID == 4 || rawID == 5) return -1;
    return tableID(TABLE, rawID);
}

Int PS4Mapping::getRawID(Int id) const {
    return tableRawID(TABLE, PS4ID::LEFT_ANALOG_STICK, PS4ID::RIGHT_ANALOG_STICK, id);
}

RT_REFLECT(PS4Mapping, "nexus.input.gamepad.mappings.PS4Mapping", NxGamepadMapping) {
    r.factory();
}
