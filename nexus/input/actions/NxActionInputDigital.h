/*
 * Declares the base of the digital inputs, whose construct takes no input type.
 */
#pragma once

#include "nexus/input/actions/NxActionInput.h"

// An on/off action input.
class NxActionInputDigital : public NxActionInput {
    RT_CLASS(NxActionInputDigital)

    void construct(NxInputDevice device, Int inputID, Int trigger, Int deviceID = -2);
};
