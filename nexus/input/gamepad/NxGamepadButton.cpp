/*
 * Starts a button at value 0 and passes its id to NxInput.
 */
#include "nexus/input/gamepad/NxGamepadButton.h"

void NxGamepadButton::construct(Int id) {
    value = 0;
    NxInput::construct(id);
}

RT_REFLECT(NxGamepadButton, "nexus.input.gamepad.NxGamepadButton", NxInput) {
    r.field("value", &NxGamepadButton::value);
}
