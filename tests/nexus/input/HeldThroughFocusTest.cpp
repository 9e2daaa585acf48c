// A key or button held through a screen switch, then through a loss and return of the window's
// focus while still held: the screen switched to never takes the hold for a press, however its
// input goes on arriving after the focus comes back (the system's repeats, the platform's up
// for every key it holds as the focus goes), until the input goes up and down again.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "InputHarness.h"
#include "nexus/input/gamepad/NxGamepad.h"
#include "nexus/input/gamepad/NxGamepadManager.h"
#include "nexus/input/gamepad/lists/NxGamepadButtonList.h"
#include "nexus/input/keyboard/NxKeyboard.h"
#include "platform/app/Gamepad.h"

namespace {

Ref<NxGamepad> focusTestPad() {
    return NxG::gamepads ? NxG::gamepads->getByID(0) : nullptr;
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

void sendEnter(InputHarness& h, bool down) {
    down ? h.headless.keyDown(h.next(), NxKey::ENTER) : h.headless.keyUp(h.next(), NxKey::ENTER);
}

} // namespace

TEST(HeldThroughFocus, AHoldCarriedOverASwitchAndAFocusLossIsNoPressUntilItGoesUpAndDownAgain) {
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
             Ref<NxGamepad> pad = focusTestPad();
             return pad && pad->pressed->get_A();
         },
         [] {
             Ref<NxGamepad> pad = focusTestPad();
             return pad && pad->justPressed->get_A();
         }},
    };
    for (const Held& c : cases) {
        SCOPED_TRACE(c.name);
        InputHarness h;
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
        // The game steps no more until the focus is back: the repeats come after it.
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
