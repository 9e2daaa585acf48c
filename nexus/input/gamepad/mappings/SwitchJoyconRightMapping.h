#pragma once
// The right Joy-Con; its one stick is its left stick.

#include "nexus/input/gamepad/mappings/NxGamepadMapping.h"

class SwitchJoyconRightMapping : public NxGamepadMapping {
    RT_CLASS(SwitchJoyconRightMapping)

    void initValues() override;
    Int getID(Int rawID) const override;
    Int getRawID(Int id) const override;
};
