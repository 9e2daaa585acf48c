// A focus change costs no press: a key or button let go while another window had the focus
// presses at the first down after the focus comes back. A key the platform finds still down as
// the focus comes back is the same hold, whose repeats press nothing, until it goes up.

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

struct AwayCase {
    std::string name;
    bool pad = false;
    bool heldBeforeLoss = true;
    bool heldAtReturn = false; // found down by the platform as the focus comes back
    // Scripted from the time of the loss: what comes with it (before it), and while away.
    std::function<void(InputHarness&, double lossAt)> atLoss;
};

void rightAt(InputHarness& h, double at, bool down) {
    down ? h.headless.keyDown(at, NxKey::RIGHT) : h.headless.keyUp(at, NxKey::RIGHT);
}

void padAAt(InputHarness& h, double at, bool down) {
    h.headless.gamepadButton(at, 2, app::gamepad::A, down);
}

Ref<NxGamepad> awayTestPad() {
    return NxG::gamepads ? NxG::gamepads->getByID(0) : nullptr;
}

} // namespace

TEST(FocusChangePress, AnInputLetGoWhileAwayPressesAtOnceAndOneStillHeldWaitsForItsUp) {
    const auto upAtLoss = [](InputHarness& h, double at) { rightAt(h, at, false); };
    const auto nothing = [](InputHarness&, double) {};
    const AwayCase cases[] = {
        // The platform lets go of every key it holds just before it tells of the loss; the
        // player's own up goes to the other window.
        {"a key held, let go in another window", false, true, false, upAtLoss},
        {"a key held, let go in another window, no up before the loss", false, true, false, nothing},
        {"a tap let go in the instant of the loss", false, false, false,
         [](InputHarness& h, double at) {
             rightAt(h, at - 1, true);
             rightAt(h, at, false);
         }},
        {"a key held through the return", false, true, true, upAtLoss},
        {"a key pressed in another window, held at the return", false, false, true, nothing},
        // The platform hands on a pad's releases while away (not its presses).
        {"a pad button held, let go while away", true, true, false,
         [](InputHarness& h, double at) { padAAt(h, at + 0.5, false); }},
    };
    for (const AwayCase& c : cases) {
        SCOPED_TRACE(c.name);
        InputHarness h;
        const auto send = [&](bool down) { c.pad ? padAAt(h, h.next(), down) : rightAt(h, h.next(), down); };
        const auto pressed = [&] {
            if (!c.pad) return NxG::keys->pressed->get_RIGHT();
            Ref<NxGamepad> pad = awayTestPad();
            return pad && pad->pressed->get_A();
        };
        const auto justPressed = [&] {
            if (!c.pad) return NxG::keys->justPressed->get_RIGHT();
            Ref<NxGamepad> pad = awayTestPad();
            return pad && pad->justPressed->get_A();
        };
        if (c.pad) h.headless.gamepadAdded(h.next(), 2, "pad");
        h.steps(1);
        if (c.heldBeforeLoss) {
            send(true);
            ASSERT_EQ(h.steps(2, pressed), (std::vector<bool>{true, true}));
        }

        const double lossAt = h.next();
        c.atLoss(h, lossAt);
        h.headless.focusLost(lossAt);
        h.headless.focusGained(lossAt + 1,
                               c.heldAtReturn ? std::vector<int>{NxKey::RIGHT} : std::vector<int>{});
        h.steps(1);

        if (c.heldAtReturn) {
            std::vector<bool> seen;
            for (int repeat = 0; repeat < 3; ++repeat) {
                send(true);
                for (bool p : h.steps(2, pressed))
                    seen.push_back(p);
            }
            EXPECT_EQ(seen, std::vector<bool>(6, false)) << "a repeat of the hold pressed";
            send(false);
            h.steps(1);
        }
        send(true);
        EXPECT_EQ(h.steps(2, justPressed), (std::vector<bool>{true, false}))
            << "the first press after the return";
        send(false);
        h.steps(1);
        if (c.pad) h.headless.gamepadRemoved(h.next(), 2);
        h.steps(1);
    }
}
