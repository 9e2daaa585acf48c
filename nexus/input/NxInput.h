#pragma once
// The one digital-input state machine shared by keys, mouse buttons, touches and gamepad
// buttons. A transient state (just pressed, just released) becomes steady at the second
// update that sees it, so everything that runs in the step after a press sees the edge.
// A tap (pressed and released before any update saw the press) shows as just pressed in the
// next step and as just released in the step after, when released through `releaseTap`;
// presses and releases that come while a tap's release still waits to show are queued
// behind it, one edge per update, so a quick second tap is not taken for a held input.

#include "nexus/input/INxInput.h"
#include "nexus/input/NxInputState.h"
#include "runtime/Reflect.h"

class NxInput : public rt::Object, public INxInput {
    RT_CLASS(NxInput)

    Int ID = 0; // which physical input; the machine never changes it
    NxInputState current = NxInputState::RELEASED;
    NxInputState last = NxInputState::RELEASED;
    // Edges held back behind a tap's press, alternating from its release, shown one per update.
    // Bounded: three more taps behind the first; taps that come faster than a frame stall can
    // show them merge rather than pile up.
    static constexpr Int kMostPendingEdges = 7;
    Int pendingEdges = 0;
    // Set on an input that was down when the engine let go of it (a screen switch): the same
    // hold goes on, so no press counts until the input is seen up.
    Bool waitsForUp = false;

    void construct(Int id = 0);

    void press();
    // A key-down, which the system repeats while the key is held: as `press`, except that a
    // press no update has seen yet stays just pressed, so a repeat that comes before the first
    // update (a frame slower than the repeat delay) does not hide it.
    void keyDown();
    void release();
    // As `release`, but a press no update has seen yet stays just pressed for one more update.
    // Both `press` and `releaseTap` do nothing when the input already ends in that position.
    void releaseTap();
    // `release` and `reset` for the engine letting go of every input: an input that was down
    // waits for its up, so the same hold (a key's repeats, a polled button) is no new press.
    void releaseHeld();
    void resetHeld();
    // `releaseHeld` for the focus going: a press or release no update has shown yet still shows
    // (the player made it while the window had the focus), and an input down once every queued
    // edge has shown is let go after them, then waits for its up.
    void letGo();
    virtual void update();
    void reset();
    // The steady states include their transient forms; the transient states are exact.
    Bool hasState(NxInputState state) const;

    Bool get_justReleased() const override { return current == NxInputState::JUST_RELEASED; }
    Bool get_pressed() const override {
        return current == NxInputState::PRESSED || current == NxInputState::JUST_PRESSED;
    }
    Bool get_justPressed() const override { return current == NxInputState::JUST_PRESSED; }
    // Down once every queued edge has shown.
    Bool endsDown() const { return get_pressed() != (pendingEdges % 2 == 1); }
    // Whether a press or release taken has yet to show in an update: one no update has seen, or
    // one queued behind a tap's press.
    Bool edgesToShow() const {
        return pendingEdges > 0 || (current != last && (current == NxInputState::JUST_PRESSED ||
                                                        current == NxInputState::JUST_RELEASED));
    }

private:
    void queueEdge();
};
