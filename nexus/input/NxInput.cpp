#include "nexus/input/NxInput.h"

void NxInput::construct(Int id) {
    ID = id;
    current = last = NxInputState::RELEASED;
}

void NxInput::press() {
    if (releasePending) { // pressed again before the tap's release showed: still held
        releasePending = false;
        return;
    }
    const Bool down = get_pressed();
    last = current;
    current = down ? NxInputState::PRESSED : NxInputState::JUST_PRESSED;
}

void NxInput::release() {
    releasePending = false;
    const Bool down = get_pressed();
    last = current;
    current = down ? NxInputState::JUST_RELEASED : NxInputState::RELEASED;
}

void NxInput::releaseTap() {
    if (releasePending) return;
    if (current == NxInputState::JUST_PRESSED && last != NxInputState::JUST_PRESSED) {
        releasePending = true;
        return;
    }
    release();
}

void NxInput::update() {
    if (releasePending && current == NxInputState::JUST_PRESSED && last == NxInputState::JUST_PRESSED) {
        // The update after the one that showed the tap's press: its release, as if it came now.
        releasePending = false;
        current = last = NxInputState::JUST_RELEASED;
        return;
    }
    if (last == NxInputState::JUST_RELEASED && current == NxInputState::JUST_RELEASED)
        current = NxInputState::RELEASED;
    else if (last == NxInputState::JUST_PRESSED && current == NxInputState::JUST_PRESSED)
        current = NxInputState::PRESSED;
    last = current;
}

void NxInput::reset() {
    releasePending = false;
    current = last = NxInputState::RELEASED;
}

Bool NxInput::hasState(NxInputState state) const {
    switch (state) {
    case NxInputState::JUST_RELEASED:
        return current == NxInputState::JUST_RELEASED;
    case NxInputState::RELEASED:
        return current == NxInputState::RELEASED || current == NxInputState::JUST_RELEASED;
    case NxInputState::PRESSED:
        return get_pressed();
    case NxInputState::JUST_PRESSED:
        return current == NxInputState::JUST_PRESSED;
    }
    return false;
}

RT_REFLECT(NxInput, "nexus.input.NxInput", rt::Object) {
    r.field("ID", &NxInput::ID);
    r.field("current", &NxInput::current);
    r.field("last", &NxInput::last);
    r.computed("justReleased", &NxInput::get_justReleased, nullptr);
    r.computed("pressed", &NxInput::get_pressed, nullptr);
    r.computed("justPressed", &NxInput::get_justPressed, nullptr);
    r.method("press", &NxInput::press);
    r.method("release", &NxInput::release);
    r.method("releaseTap", &NxInput::releaseTap);
    r.method("update", &NxInput::update);
    r.method("reset", &NxInput::reset);
    r.method("hasState", &NxInput::hasState);
    r.factory();
}
