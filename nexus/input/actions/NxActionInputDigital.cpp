/*
 * Fixes the input type to DIGITAL and passes the other arguments on to the base construct
 * unchanged.
 */
#include "nexus/input/actions/NxActionInputDigital.h"

void NxActionInputDigital::construct(NxInputDevice inputDevice, Int id, Int triggerState, Int device_) {
    NxActionInput::construct(NxInputType::DIGITAL, inputDevice, id, triggerState, device_);
}

RT_REFLECT(NxActionInputDigital, "nexus.input.actions.NxActionInputDigital", NxActionInput) {}
