/*
 * Turns the polled state of gamepads into press and release calls on a private NxInput, then
 * answers the trigger from that machine. The device id selects the gamepads to read, and whether
 * the input is down there selects the call. Since check only reads the machine, update has to run
 * before it.
 */
#include "nexus/input/actions/NxActionInputDigitalGamepad.h"

#include "nexus/NxG.h"
#include "nexus/input/gamepad/NxGamepadInputID.h"
#include "nexus/input/gamepad/NxGamepadManager.h"
#include "nexus/input/gamepad/lists/NxGamepadButtonList.h"

static constexpr Int EVERY_GAMEPAD = -1;
static constexpr Int FIRST_ACTIVE = -2;

void NxActionInputDigitalGamepad::construct(Int gamepadInputID, Int triggerState, Int gamepadID) {
    NxActionInputDigital::construct(NxInputDevice::GAMEPAD, gamepadInputID, triggerState, gamepadID);
    input = make<NxInput>(inputID);
}

Ref<NxGamepad> NxActionInputDigitalGamepad::findGamepad() const {
    if (!NxG::gamepads) return nullptr;
    if (deviceID == FIRST_ACTIVE) return NxG::gamepads->getFirstActiveGamepad();
    if (deviceID >= 0) return NxG::gamepads->getByID(deviceID);
    return nullptr;
}

Bool NxActionInputDigitalGamepad::isDown(const NxGamepad& gamepad) const {
    auto status = [&](NxInputState state) -> Bool {
        if (inputID == NxGamepadInputID::ANY) return gamepad.anyButton(state);
        if (inputID == NxGamepadInputID::NONE) return !gamepad.anyButton(state);
        // Without a mapping the logical id cannot be turned into a raw one, so the input reads as
        // up.
        return gamepad.mapping && gamepad.rawHasState(gamepad.mapping->getRawID(inputID), state);
    };
    return status(NxInputState::PRESSED) || status(NxInputState::JUST_PRESSED);
}

void NxActionInputDigitalGamepad::update() {
    if (deviceID == EVERY_GAMEPAD) {
        const Bool down = NxG::gamepads && (NxG::gamepads->anyHasState(inputID, NxInputState::PRESSED) ||
                                            NxG::gamepads->anyHasState(inputID, NxInputState::JUST_PRESSED));
        // Repeating the call is what ends an edge: the first press gives JUST_PRESSED, the next
        // finds the machine down and gives PRESSED. Releases pass through JUST_RELEASED to
        // RELEASED in the same way.
        down ? input->press() : input->release();
        return;
    }
    const Ref<NxGamepad> gamepad = findGamepad();
    if (!gamepad) {
        // Other negative ids name no device and leave the input alone.
        if (deviceID == FIRST_ACTIVE || deviceID >= 0) input->release();
        return;
    }
    // For this pairing the gamepad's released list decides instead of isDown, and a missing list
    // counts as a press.
    if (inputID == NxGamepadInputID::ANY && trigger == static_cast<Int>(NxInputState::RELEASED)) {
        const Bool someUp = gamepad->released && gamepad->released->get_ANY();
        someUp ? input->release() : input->press();
        return;
    }
    isDown(*gamepad) ? input->press() : input->release();
}

// The machine's own state test is the trigger table: the steady states include their
// transient forms, the transient ones are exact.
Bool NxActionInputDigitalGamepad::check(NxAction*) {
    // Tested before the cast, so only -1 to 2 reach the machine; a trigger of 3 answers false.
    if (trigger < static_cast<Int>(NxInputState::JUST_RELEASED) ||
        trigger > static_cast<Int>(NxInputState::JUST_PRESSED))
        return false;
    return input->hasState(static_cast<NxInputState>(trigger));
}

RT_REFLECT(NxActionInputDigitalGamepad, "nexus.input.actions.NxActionInputDigitalGamepad",
           NxActionInputDigital) {
    r.field("input", &NxActionInputDigitalGamepad::input);
}
