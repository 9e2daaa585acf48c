#pragma once
// The focus tables, run by the engine's tests with NxG::autoPause on and off and by the game's
// after a play screen's video handler has turned it off: what the input does at a focus change
// does not depend on autoPause, which pauses the loop and the sounds alone.
//
// Round trips: the focus goes and comes back, with the platform's events in each order it may
// hand them over (its up for every key it holds with the loss, a repeat of a held key before
// the focus-in, the focus-in while a tap's edges still wait to show). A press taken before the
// loss acts once; a key or button let go while another window had the focus presses at the
// first down after the return; a key the platform finds down as the focus comes back is the
// same hold, whose repeats press nothing, until it goes up.
//
// Held through a switch: a key or button held through a screen switch, then through a loss and
// return of the focus while still held, is never a press for the screen switched to until it
// goes up and down again.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "nexus/input/gamepad/NxGamepad.h"
#include "nexus/input/gamepad/NxGamepadManager.h"
#include "nexus/input/gamepad/lists/NxGamepadButtonList.h"
#include "nexus/input/keyboard/NxKeyboard.h"
#include "nexus/input/mouse/NxMouse.h"
#include "platform/app/Gamepad.h"
#include "tests/nexus/input/InputHarness.h"

namespace focustables {

// How the game stands as the focus changes, set once the game has started.
struct FocusMode {
    std::string name;
    std::function<void()> enter;
};

// The engine's modes: autoPause on, as the menus run, and off, as a play screen's video leaves it.
inline std::vector<FocusMode> engineModes() {
    return {{"autoPause on", [] { NxG::autoPause = true; }},
            {"autoPause off", [] { NxG::autoPause = false; }}};
}

inline Ref<NxGamepad> firstPad() {
    return NxG::gamepads ? NxG::gamepads->getByID(0) : nullptr;
}

enum class Device { Key, Pad, Mouse };

struct Input {
    Device device;
    void send(InputHarness& h, double at, bool down) const {
        switch (device) {
        case Device::Key:
            down ? h.headless.keyDown(at, NxKey::RIGHT) : h.headless.keyUp(at, NxKey::RIGHT);
            break;
        case Device::Pad:
            h.headless.gamepadButton(at, 2, app::gamepad::A, down);
            break;
        case Device::Mouse:
            down ? h.headless.mouseDown(at, app::MouseButton::Left, 10, 10)
                 : h.headless.mouseUp(at, app::MouseButton::Left, 10, 10);
            break;
        }
    }
    bool justPressed() const {
        switch (device) {
        case Device::Key:
            return NxG::keys->justPressed->get_RIGHT();
        case Device::Pad: {
            Ref<NxGamepad> pad = firstPad();
            return pad && pad->justPressed->get_A();
        }
        case Device::Mouse:
            return NxG::mouse->get_justPressed();
        }
        return false;
    }
};

// One event of a round trip, at a time from the loss: the input down or up, the loss, or the
// return with the keys the platform finds down then.
struct At {
    double ms;
    enum { Down, Up, Lost, Gained, GainedHeld } what;
};

struct RoundTrip {
    std::string name;
    Device device = Device::Key;
    bool heldBefore = false; // down, and shown by the steps before the round trip
    std::vector<At> script;  // in the order given where times are equal
    int presses = 0;         // steps that show a press, from the loss until the script's end
    bool downAtEnd = false;  // still held as the script ends
};

inline void roundTripTable(const FocusMode& mode) {
    SCOPED_TRACE(mode.name);
    using A = At;
    // Ms before the loss, after the last step: a press or release no step has shown yet.
    constexpr double justBefore = -1, tapBefore = -2;
    const RoundTrip cases[] = {
        {"a key held, let go in another window",
         Device::Key,
         true,
         {{0, A::Up}, {0, A::Lost}, {300, A::Gained}}},
        {"a key held, let go in another window, no up before the loss",
         Device::Key,
         true,
         {{0, A::Lost}, {300, A::Gained}}},
        {"a tap let go in the instant of the loss",
         Device::Key,
         false,
         {{justBefore, A::Down}, {0, A::Up}, {0, A::Lost}, {300, A::Gained}},
         1},
        {"a tap before the loss that no step has shown",
         Device::Key,
         false,
         {{tapBefore, A::Down}, {justBefore, A::Up}, {0, A::Lost}, {300, A::Gained}},
         1},
        {"a press no step has shown, held through, the platform's up with the loss",
         Device::Key,
         false,
         {{justBefore, A::Down},
          {0, A::Up},
          {0, A::Lost},
          {300, A::GainedHeld},
          {310, A::Down},
          {340, A::Down}},
         1,
         true},
        {"a press no step has shown, held through, no up with the loss",
         Device::Key,
         false,
         {{justBefore, A::Down}, {0, A::Lost}, {300, A::GainedHeld}, {310, A::Down}, {340, A::Down}},
         1,
         true},
        {"a key held through, the platform's up with the loss, repeats after the return",
         Device::Key,
         true,
         {{0, A::Up}, {0, A::Lost}, {300, A::GainedHeld}, {310, A::Down}, {340, A::Down}},
         0,
         true},
        {"a key held through, a repeat read before the focus-in",
         Device::Key,
         true,
         {{0, A::Up}, {0, A::Lost}, {250, A::Down}, {300, A::GainedHeld}, {310, A::Down}},
         0,
         true},
        {"a key held through, no up with the loss, a repeat before the focus-in",
         Device::Key,
         true,
         {{0, A::Lost}, {250, A::Down}, {300, A::Down}, {300, A::GainedHeld}, {310, A::Down}},
         0,
         true},
        {"a key pressed in another window, held at the return",
         Device::Key,
         false,
         {{0, A::Lost}, {300, A::GainedHeld}, {310, A::Down}, {340, A::Down}},
         0,
         true},
        {"the focus back while a tap's edges wait to show, the key down again",
         Device::Key,
         false,
         {{tapBefore, A::Down},
          {justBefore, A::Up},
          {0, A::Lost},
          {0, A::GainedHeld},
          {10, A::Down},
          {40, A::Down}},
         1,
         true},
        // The platform hands on a pad's releases while away (not its presses).
        {"a pad button held, let go while away",
         Device::Pad,
         true,
         {{0, A::Lost}, {100, A::Up}, {300, A::Gained}}},
        {"a pad press no step has shown, held through",
         Device::Pad,
         false,
         {{justBefore, A::Down}, {0, A::Lost}, {300, A::Gained}},
         1,
         true},
        {"a pad tap before the loss that no step has shown",
         Device::Pad,
         false,
         {{tapBefore, A::Down}, {justBefore, A::Up}, {0, A::Lost}, {300, A::Gained}},
         1},
        {"a click that brings the focus back",
         Device::Mouse,
         false,
         {{0, A::Lost}, {300, A::Down}, {300, A::Gained}, {320, A::Up}},
         1},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        InputHarness h;
        mode.enter();
        const Input input{c.device};
        const auto justPressed = [&] { return input.justPressed(); };
        if (c.device == Device::Pad) h.headless.gamepadAdded(h.next(), 2, "pad");
        h.steps(1);
        if (c.heldBefore) {
            input.send(h, h.next(), true);
            ASSERT_EQ(h.steps(2, justPressed), (std::vector<bool>{true, false}));
        }

        const double lossAt = h.next();
        for (const At& at : c.script) {
            const double time = lossAt + at.ms;
            switch (at.what) {
            case A::Down:
            case A::Up:
                input.send(h, time, at.what == A::Down);
                break;
            case A::Lost:
                h.headless.focusLost(time);
                break;
            case A::Gained:
            case A::GainedHeld:
                h.headless.focusGained(time, at.what == A::GainedHeld ? std::vector<int>{NxKey::RIGHT}
                                                                      : std::vector<int>{});
                break;
            }
        }
        // Every frame to the script's end (steps run only while the loop is not paused), then
        // steps enough for the edges taken last.
        int presses = 0;
        ProbeState::onStep = [&] { presses += justPressed(); };
        const double end = lossAt + c.script.back().ms;
        for (int frames = 0; h.next() <= end && frames < 1000; ++frames)
            h.headless.runFrames(1);
        for (bool p : h.steps(3, justPressed))
            presses += p;
        EXPECT_EQ(presses, c.presses) << "steps that showed a press over the round trip";

        if (c.downAtEnd) {
            input.send(h, h.next(), false);
            EXPECT_EQ(h.steps(1, justPressed), std::vector<bool>{false}) << "its up";
        }
        input.send(h, h.next(), true);
        EXPECT_EQ(h.steps(2, justPressed), (std::vector<bool>{true, false})) << "the first press after";
        input.send(h, h.next(), false);
        h.steps(1);
        if (c.device == Device::Pad) h.headless.gamepadRemoved(h.next(), 2);
        h.steps(1);
    }
}

struct Held {
    std::string name;
    std::function<void(InputHarness&)> prepare;
    std::function<void(InputHarness&, bool down)> send; // one event at the next frame time
    // What the platform delivers as the focus goes (before the loss) and while the input is
    // held after it comes back.
    std::function<void(InputHarness&)> atLoss, afterReturn;
    std::function<bool()> pressed, justPressed;
    int heldAtReturn = 0; // the key the platform finds down as the focus comes back, if any
};

inline void sendEnter(InputHarness& h, bool down) {
    down ? h.headless.keyDown(h.next(), NxKey::ENTER) : h.headless.keyUp(h.next(), NxKey::ENTER);
}

inline void heldThroughSwitchAndFocusTable(const FocusMode& mode) {
    SCOPED_TRACE(mode.name);
    const auto nothing = [](InputHarness&) {};
    const auto repeats = [](InputHarness& h) { sendEnter(h, true); };
    const auto keyPressed = [] { return NxG::keys->pressed->get_ENTER(); };
    const auto keyJustPressed = [] { return NxG::keys->justPressed->get_ENTER(); };
    const Held cases[] = {
        {"a key, its repeats after the return", nothing, sendEnter, nothing, repeats, keyPressed,
         keyJustPressed, NxKey::ENTER},
        {"a key the platform lets go of as the focus goes", nothing, sendEnter,
         [](InputHarness& h) { sendEnter(h, false); }, repeats, keyPressed, keyJustPressed, NxKey::ENTER},
        {"a gamepad button, still down for its device",
         [](InputHarness& h) { h.headless.gamepadAdded(h.next(), 3, "pad"); },
         [](InputHarness& h, bool down) { h.headless.gamepadButton(h.next(), 3, app::gamepad::A, down); },
         nothing, nothing,
         [] {
             Ref<NxGamepad> pad = firstPad();
             return pad && pad->pressed->get_A();
         },
         [] {
             Ref<NxGamepad> pad = firstPad();
             return pad && pad->justPressed->get_A();
         }},
    };
    for (const Held& c : cases) {
        SCOPED_TRACE(c.name);
        InputHarness h;
        mode.enter();
        c.prepare(h);
        h.steps(1);
        c.send(h, true);
        ASSERT_EQ(h.steps(2, c.justPressed), (std::vector<bool>{true, false}));

        NxG::switchState(make<ProbeState>());
        EXPECT_EQ(h.steps(2, c.pressed), (std::vector<bool>{false, false})) << "the switch let go of it";

        c.atLoss(h);
        h.headless.focusLost(h.next());
        h.headless.focusGained(h.next() + 1,
                               c.heldAtReturn ? std::vector<int>{c.heldAtReturn} : std::vector<int>{});
        std::vector<bool> pressed = h.steps(1, c.pressed);
        for (int i = 0; i < 3; ++i) {
            c.afterReturn(h);
            for (bool p : h.steps(2, c.pressed))
                pressed.push_back(p);
        }
        EXPECT_EQ(pressed, std::vector<bool>(7, false)) << "the next screen took the hold";

        c.send(h, false);
        h.steps(1);
        c.send(h, true);
        EXPECT_EQ(h.steps(2, c.justPressed), (std::vector<bool>{true, false})) << "pressed again";
        c.send(h, false);
        h.steps(1);
        if (c.name.starts_with("a gamepad")) h.headless.gamepadRemoved(h.next(), 3);
        h.steps(1);
    }
}

} // namespace focustables
