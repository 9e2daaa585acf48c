/*
 * Translates MFi raw ids with the PS4 rows but with its own sticks, so a change to the PS4 table
 * changes this model too.
 */
#include "nexus/input/gamepad/mappings/MFiMapping.h"

#include "nexus/input/gamepad/NxGamepadInputID.h"
#include "nexus/input/gamepad/id/MFiID.h"
#include "nexus/input/gamepad/mappings/PS4Mapping.h"

using ID = NxGamepadInputID;

namespace {

constexpr auto TABLE = PS4Mapping::ROWS;

} // namespace

void MFiMapping::initValues() {
    leftStick = MFiID::LEFT_ANALOG_STICK;
    rightStick = MFiID::RIGHT_ANALOG_STICK;
}

Int MFiMapping::getID(Int rawID) const {
    // Returning before the lookup hides these ids from both the table and the stick directions;
    // getRawID has no such filter.
    if (rawID == 4 || rawID == 5) return -1;
    return tableID(TABLE, rawID);
}

Int MFiMapping::getRawID(Int id) const {
    return tableRawID(TABLE, MFiID::LEFT_ANALOG_STICK, MFiID::RIGHT_ANALOG_STICK, id);
}

RT_REFLECT(MFiMapping, "nexus.input.gamepad.mappings.MFiMapping", NxGamepadMapping) {
    r.factory();
}
