#pragma once
// MFi controllers. The trigger axes (raw 4 and 5) read as no input.

#include "nexus/input/gamepad/mappings/NxGamepadMapping.h"

class MFiMapping : public NxGamepadMapping {
    RT_CLASS(MFiMapping)

    void initValues() override;
    Int getID(Int rawID) const override;
    Int getRawID(Int id) const override;
};
