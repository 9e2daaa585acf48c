/*
 * Reuses the PS4 rows for a Switch Pro controller and adds one of its own; the joined table serves
 * lookups in both directions.
 */
#include "nexus/input/gamepad/mappings/SwitchProMapping.h"

#include "nexus/input/gamepad/NxGamepadInputID.h"
#include "nexus/input/gamepad/id/SwitchProID.h"
#include "nexus/input/gamepad/mappings/PS4Mapping.h"

using ID = NxGamepadInputID;

namespace {

// Joined at compile time, so a change to PS4Mapping::ROWS changes this layout too; EXTRA_0 pairs
// with raw 21.
constexpr auto TABLE =
    NxGamepadMapping::joinRows(PS4Mapping::ROWS, std::array<NxGamepadMapping::Row, 1>{{{ID::EXTRA_0, 21}}});

} // namespace

void SwitchProMapping::initValues() {
    leftStick = SwitchProID::LEFT_ANALOG_STICK;
    rightStick = SwitchProID::RIGHT_ANALOG_STICK;
    supportsMotion = true;
}

Int SwitchProMapping::getID(Int rawID) const {
    return tableID(TABLE, rawID);
}

Int SwitchProMapping::getRawID(Int id) const {
    return tableRawID(TABLE, SwitchProID::LEFT_ANALOG_STICK, SwitchProID::RIGHT_ANALOG_STICK, id);
}

RT_REFLECT(SwitchProMapping, "nexus.input.gamepad.mappings.SwitchProMapping", NxGamepadMapping) {
    r.factory();
}
