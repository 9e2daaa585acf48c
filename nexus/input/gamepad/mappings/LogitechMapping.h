/*
 * Converts between Logitech raw ids and logical ids, using sticks installed by initValues.
 */
#pragma once
// Logitech controllers.

#include "nexus/input/gamepad/mappings/NxGamepadMapping.h"

class LogitechMapping : public NxGamepadMapping {
    RT_CLASS(LogitechMapping)

    void initValues() override;
    Int getID(Int rawID) const override;
    Int getRawID(Int id) const override;
};
