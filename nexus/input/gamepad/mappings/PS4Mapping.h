#pragma once
// PS4 controllers. The trigger axes (raw 4 and 5) read as no input.

#include "nexus/input/gamepad/mappings/NxGamepadMapping.h"

class PS4Mapping : public NxGamepadMapping {
    RT_CLASS(PS4Mapping)

    void initValues() override;
    Int getID(Int rawID) const override;
    Int getRawID(Int id) const override;
};
