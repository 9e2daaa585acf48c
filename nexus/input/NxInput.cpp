#include "nexus/input/NxInput.h"

void NxInput::construct(Int id) {
    ID = id;
    current = last = NxInputState::RELEASED;
}

void NxInput::queueEdge() {
    // Past the bound an edge cancels the last queued one: the input ends where it should,
    // only that tap is not shown.
    pendingEdges = pendingEdges >= kMostPendingEdges ? pendingEdges - 1 : pendingEdges + 1;
}

void NxInput::press() {
    if (waitsForUp) return;
    if (pendingEdges > 0) { // a tap's release has yet to show: this press comes after it
        if (!endsDown()) queueEdge();
        return;
    }
    const Bool down = get_pressed();
    last = current;
    current = down ? NxInputState::PRESSED : NxInputState::JUST_PRESSED;
}

void NxInput::keyDown() {
    if (pendingEdges == 0 && current == NxInputState::JUST_PRESSED && last != NxInputState::JUST_PRESSED)
        return;
    press();
}

void NxInput::release() {
    pendingEdges = 0;
    waitsForUp = false;
    const Bool down = get_pressed();
    last = current;
    current = down ? NxInputState::JUST_RELEASED : NxInputState::RELEASED;
}

void NxInput::releaseTap() {
    if (waitsForUp) { // the up of a hold the engine already let go of
        waitsForUp = false;
        return;
    }
    if (pendingEdges > 0) {
        if (endsDown()) queueEdge();
        return;
    }
    if (current == NxInputState::JUST_PRESSED && last != NxInputState::JUST_PRESSED) {
        pendingEdges = 1;
        return;
    }
    release();
}

// Still waiting counts as held: a second reset before the up (a sub-state's, then the switch's)
// keeps the wait.
void NxInput::releaseHeld() {
    const Bool held = endsDown() || waitsForUp;
    release();
    waitsForUp = held;
}

void NxInput::resetHeld() {
    const Bool held = endsDown() || waitsForUp;
    reset();
    waitsForUp = held;
}

void NxInput::letGo() {
    const Bool held = endsDown() || waitsForUp;
    if (endsDown()) releaseTap(); // queued behind the edges still to show, if any
    waitsForUp = held;
}

void NxInput::update() {
    const Bool shown = current == last;
    if (pendingEdges > 0 && shown &&
        (current == NxInputState::JUST_PRESSED || current == NxInputState::JUST_RELEASED)) {
        // An earlier update showed the last edge: the next queued one, as if it came now.
        --pendingEdges;
        current = last =
            current == NxInputState::JUST_PRESSED ? NxInputState::JUST_RELEASED : NxInputState::JUST_PRESSED;
        return;
    }
    if (last == NxInputState::JUST_RELEASED && current == NxInputState::JUST_RELEASED)
        current = NxInputState::RELEASED;
    else if (last == NxInputState::JUST_PRESSED && current == NxInputState::JUST_PRESSED)
        current = NxInputState::PRESSED;
    last = current;
}

void NxInput::reset() {
    pendingEdges = 0;
    waitsForUp = false;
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
    r.method("keyDown", &NxInput::keyDown);
    r.method("release", &NxInput::release);
    r.method("releaseTap", &NxInput::releaseTap);
    r.method("releaseHeld", &NxInput::releaseHeld);
    r.method("resetHeld", &NxInput::resetHeld);
    r.method("letGo", &NxInput::letGo);
    r.method("update", &NxInput::update);
    r.method("reset", &NxInput::reset);
    r.method("hasState", &NxInput::hasState);
    r.factory();
}
