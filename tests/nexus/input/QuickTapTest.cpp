// A press and release that both arrive between two engine steps, through the headless
// application's scripted events: every digital input shows the tap as just pressed in the
// next step and as just released in the step after, so a menu never loses a quick tap.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "InputHarness.h"
#include "nexus/input/gamepad/NxGamepad.h"
#include "nexus/input/gamepad/lists/NxGamepadButtonList.h"
#include "nexus/input/keyboard/NxKeyboard.h"
#include "nexus/input/mouse/NxMouse.h"
#include "platform/app/Gamepad.h"

namespace {

struct Seen {
    bool justPressed, pressed, justReleased;
    bool operator==(const Seen&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << "{justPressed " << s.justPressed << ", pressed " << s.pressed << ", justReleased "
               << s.justReleased << "}";
}

struct Device {
    std::string name;
    std::function<void(InputHarness&)> prepare;         // before the tap, a step of its own
    std::function<void(InputHarness&, bool down)> send; // one event at the next frame time
    std::function<Seen()> read;
};

Ref<NxGamepad> firstPad() {
    return NxG::gamepads ? NxG::gamepads->getByID(0) : nullptr;
}

} // namespace

TEST(QuickTap, APressAndReleaseInOneFrameShowAsAPressThenARelease) {
    const Device devices[] = {
        {"key", [](InputHarness&) {},
         [](InputHarness& h, bool down) {
             down ? h.headless.keyDown(h.next(), NxKey::DOWN) : h.headless.keyUp(h.next(), NxKey::DOWN);
         },
         [] {
             return Seen{NxG::keys->justPressed->get_DOWN(), NxG::keys->pressed->get_DOWN(),
                         NxG::keys->justReleased->get_DOWN()};
         }},
        {"mouse button", [](InputHarness&) {},
         [](InputHarness& h, bool down) {
             down ? h.headless.mouseDown(h.next(), app::MouseButton::Left, 10, 10)
                  : h.headless.mouseUp(h.next(), app::MouseButton::Left, 10, 10);
         },
         [] {
             return Seen{NxG::mouse->get_justPressed(), NxG::mouse->get_pressed(),
                         NxG::mouse->get_justReleased()};
         }},
        {"gamepad button", [](InputHarness& h) { h.headless.gamepadAdded(h.next(), 3, "pad"); },
         [](InputHarness& h, bool down) { h.headless.gamepadButton(h.next(), 3, app::gamepad::A, down); },
         [] {
             Ref<NxGamepad> pad = firstPad();
             if (!pad) return Seen{};
             return Seen{pad->justPressed->get_A(), pad->pressed->get_A(), pad->justReleased->get_A()};
         }},
    };
    // Frames after a tap whose press a step has shown but whose release has not: the events
    // each frame brings (true: down, false: up), then what the steps show from there on. A
    // second tap that quick is a second press, not an input held down.
    struct Burst {
        const char* name;
        std::vector<std::vector<bool>> frames;
        std::vector<Seen> shown;
    };
    const Seen pressShown{true, true, false}, held{false, true, false}, releaseShown{false, false, true},
        up{false, false, false};
    const Burst bursts[] = {
        {"a second tap in the next frame", {{true, false}}, {releaseShown, pressShown, releaseShown, up}},
        {"a press held from the next frame", {{true}}, {releaseShown, pressShown, held, held}},
        {"a second tap split over the next two frames",
         {{true}, {false}},
         {releaseShown, pressShown, releaseShown, up}},
        {"three more taps in the next frame",
         {{true, false, true, false, true, false}},
         {releaseShown, pressShown, releaseShown, pressShown, releaseShown, pressShown, releaseShown, up}},
        {"four more taps in the next frame: the last merges",
         {{true, false, true, false, true, false, true, false}},
         {releaseShown, pressShown, releaseShown, pressShown, releaseShown, pressShown, releaseShown, up,
          up}},
    };
    for (const Device& device : devices) {
        SCOPED_TRACE(device.name);
        InputHarness h;
        device.prepare(h);
        h.steps(1);
        device.send(h, true);
        device.send(h, false);
        const auto seen = h.steps(3, device.read);
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[0], (Seen{true, true, false})) << "the tap's step";
        EXPECT_EQ(seen[1], (Seen{false, false, true})) << "the step after";
        EXPECT_EQ(seen[2], (Seen{false, false, false}));

        for (const Burst& burst : bursts) {
            SCOPED_TRACE(burst.name);
            device.send(h, true);
            device.send(h, false);
            ASSERT_EQ(h.steps(1, device.read), std::vector<Seen>{pressShown});
            std::vector<Seen> shown;
            for (const std::vector<bool>& frame : burst.frames) {
                for (bool down : frame)
                    device.send(h, down);
                const auto step = h.steps(1, device.read);
                shown.insert(shown.end(), step.begin(), step.end());
            }
            const auto rest = h.steps(static_cast<int>(burst.shown.size() - shown.size()), device.read);
            shown.insert(shown.end(), rest.begin(), rest.end());
            EXPECT_EQ(shown, burst.shown);
            device.send(h, false); // let go, if still held
            h.steps(2);
        }
        if (device.name == "gamepad button") h.headless.gamepadRemoved(h.next(), 3);
        h.steps(1);
    }
}

// A frame slower than the system's repeat delay: the held key's first repeat arrives before
// any step has seen the press, which the next step still shows.
TEST(QuickTap, AKeyRepeatedBeforeTheFirstStepIsStillAPress) {
    InputHarness h;
    h.steps(1);
    const auto read = [] {
        return Seen{NxG::keys->justPressed->get_DOWN(), NxG::keys->pressed->get_DOWN(),
                    NxG::keys->justReleased->get_DOWN()};
    };
    h.headless.keyDown(h.next(), NxKey::DOWN);
    h.headless.keyDown(h.next(), NxKey::DOWN); // the repeat
    auto seen = h.steps(1, read);
    h.headless.keyDown(h.next(), NxKey::DOWN);
    const auto later = h.steps(2, read);
    seen.insert(seen.end(), later.begin(), later.end());
    const Seen pressShown{true, true, false}, held{false, true, false};
    EXPECT_EQ(seen, (std::vector<Seen>{pressShown, held, held}));
}
