/*
 * Answers a key's trigger straight from NxG::keys. It has no machine of its own and inherits the
 * empty update, so the edges it reports are those of the keyboard.
 */
#include "nexus/input/actions/NxActionInputDigitalKeyboard.h"

#include "nexus/NxG.h"
#include "nexus/input/keyboard/NxKeyboard.h"

void NxActionInputDigitalKeyboard::construct(Int keyCode, Int triggerState) {
    NxActionInputDigital::construct(NxInputDevice::KEYBOARD, keyCode, triggerState);
}

Bool NxActionInputDigitalKeyboard::check(NxAction*) {
    // With no keyboard every trigger fails, RELEASED included.
    if (!NxG::keys) return false;
    auto status = [this](NxInputState state) { return NxG::keys->checkStatus(inputID, state); };
    switch (trigger) {
    case static_cast<Int>(NxInputState::JUST_PRESSED):
        return status(NxInputState::JUST_PRESSED);
    case static_cast<Int>(NxInputState::PRESSED):
        // Accepting the transient state as well lets a PRESSED trigger fire from the step of the
        // press itself, not one step later.
        return status(NxInputState::PRESSED) || status(NxInputState::JUST_PRESSED);
    case static_cast<Int>(NxInputState::JUST_RELEASED):
        return status(NxInputState::JUST_RELEASED);
    case static_cast<Int>(NxInputState::RELEASED):
        return status(NxInputState::RELEASED) || status(NxInputState::JUST_RELEASED);
    default:
        return false;
    }
}

RT_REFLECT(NxActionInputDigitalKeyboard, "nexus.input.actions.NxActionInputDigitalKeyboard",
           NxActionInputDigital) {}
