/*
 * Declares the mapping between a Switch Pro controller's raw ids and NxGamepadInputID values, both
 * ways.
 */
#pragma once
// Switch Pro controllers.

#include "nexus/input/gamepad/mappings/NxGamepadMapping.h"

class SwitchProMapping : public NxGamepadMapping {
    RT_CLASS(SwitchProMapping)

    void initValues() override;
    Int getID(Int rawID) const override;
    Int getRawID(Int id) const override;
};
