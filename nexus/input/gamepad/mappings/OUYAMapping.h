/*
 * Converts between OUYA raw ids and logical ids, using sticks installed by initValues.
 */
#pragma once
// OUYA controllers.

#include "nexus/input/gamepad/mappings/NxGamepadMapping.h"

class OUYAMapping : public NxGamepadMapping {
    RT_CLASS(OUYAMapping)

    void initValues() override;
    Int getID(Int rawID) const override;
    Int getRawID(Int id) const override;
};
