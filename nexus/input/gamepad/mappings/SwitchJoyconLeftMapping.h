#pragma once
// The left Joy-Con; its one stick is its left stick.

#include "nexus/input/gamepad/mappings/NxGamepadMapping.h"

class SwitchJoyconLeftMapping : public NxGamepadMapping {
    RT_CLASS(SwitchJoyconLeftMapping)

    void initValues() override;
    Int getID(Int rawID) const override;
    Int getRawID(Int id) const override;
};
