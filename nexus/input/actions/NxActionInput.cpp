/*
 * Stores what an input is bound to and supplies a default check that answers false until a
 * subclass overrides it.
 */
#include "nexus/input/actions/NxActionInput.h"

void NxActionInput::construct(NxInputType inputType, NxInputDevice inputDevice, Int id, Int triggerState,
                              Int device_) {
    type = inputType;
    device = inputDevice;
    inputID = id;
    trigger = triggerState;
    deviceID = device_;
    // Were the flag left set, the action's next evaluation would erase the input.
    destroyed = false;
}

Bool NxActionInput::check(NxAction*) {
    return false;
}

RT_REFLECT(NxActionInput, "nexus.input.actions.NxActionInput", rt::Object) {
    r.field("deviceID", &NxActionInput::deviceID);
    r.field("destroyed", &NxActionInput::destroyed);
    r.field("inputID", &NxActionInput::inputID);
    r.field("trigger", &NxActionInput::trigger);
}
