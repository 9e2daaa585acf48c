// Action inputs: the trigger tables of keyboard and gamepad inputs over a press and release,
// which gamepad each device id reads, and what destroy leaves.

#include <gtest/gtest.h>

#include "../InputHarness.h"
#include "nexus/input/actions/NxActionInputDigitalGamepad.h"
#include "nexus/input/actions/NxActionInputDigitalKeyboard.h"
#include "nexus/input/gamepad/NxGamepadInputID.h"
#include "nexus/input/gamepad/NxGamepadManager.h"
#include "nexus/input/keyboard/NxKey.h"
#include "tests/nexus/input/gamepad/ScriptedPads.h"

using ID = NxGamepadInputID;
using app::gamepad::Button;

namespace {

// The bindings take their trigger as a plain Int, so the states are cast once here.
constexpr Int JR = static_cast<Int>(NxInputState::JUST_RELEASED);
constexpr Int R = static_cast<Int>(NxInputState::RELEASED);
constexpr Int P = static_cast<Int>(NxInputState::PRESSED);
constexpr Int JP = static_cast<Int>(NxInputState::JUST_PRESSED);

// What a binding answers at five readings: before the press, the two after it, the two after
// the release.
struct TriggerCase {
    Int trigger;
    std::vector<Bool> answers;
};
// P covers both readings after the press and JP only the first; R likewise includes the reading
// where JR answers. 5 and -2 match no state, so they answer false at all five readings instead of
// falling back to some state.
const std::vector<TriggerCase> triggerTable = {
    {JP, {false, true, false, false, false}}, {P, {false, true, true, false, false}},
    {JR, {false, false, false, true, false}}, {R, {true, false, false, true, true}},
    {5, {false, false, false, false, false}}, {-2, {false, false, false, false, false}},
};

struct PadManager : ScriptedPadManager {
    // Evaluates in the order an action does, update and then check, so the answer comes from the
    // pad's present state. No action is needed for the check, hence the null.
    Bool read(const Ref<NxActionInputDigitalGamepad>& input) {
        input->update();
        return input->check(nullptr);
    }
};

} // namespace

TEST(NxActionInputDigitalKeyboard, TriggersFollowTheKeyboardStepByStep) {
    for (const auto& c : triggerTable) {
        SCOPED_TRACE("trigger " + std::to_string(c.trigger));
        InputHarness h;
        auto input = make<NxActionInputDigitalKeyboard>(NxKey::A, c.trigger);
        EXPECT_EQ(input->device, NxInputDevice::KEYBOARD);
        EXPECT_EQ(input->deviceID, -2);
        // A key binding answers from check alone, with no update before it. The probe has to run
        // inside a step, where the keyboard manager shows that step's edges.
        auto read = [&] { return input->check(nullptr); };
        std::vector<Bool> seen = h.steps(1, read);
        // Scripted for the next frame, the key arrives before that frame's step, so the first of
        // the two readings below already sees the edge.
        h.headless.keyDown(h.next(), NxKey::A);
        for (Bool b : h.steps(2, read))
            seen.push_back(b);
        h.headless.keyUp(h.next(), NxKey::A);
        for (Bool b : h.steps(2, read))
            seen.push_back(b);
        EXPECT_EQ(seen, c.answers);
    }
}

TEST(NxActionInputDigitalKeyboard, AnyKeyJustPressedFiresInTheStepAfterAKeyGoesDown) {
    InputHarness h;
    auto input = make<NxActionInputDigitalKeyboard>(NxKey::ANY, JP);
    auto read = [&] { return input->check(nullptr); };
    EXPECT_EQ(h.steps(1, read), std::vector<Bool>{false});
    // No release is sent, so SPACE is still down at the second reading: the false there shows that
    // ANY keeps to the edge and does not answer for a held key.
    h.headless.keyDown(h.next(), NxKey::SPACE);
    EXPECT_EQ(h.steps(2, read), (std::vector<Bool>{true, false}));
}

TEST(NxActionInputDigitalGamepad, TriggersFollowEvaluationsForEveryWayOfFindingThePad) {
    // With a single pad connected all three device ids must lead to it, so one table of answers
    // serves them all.
    for (Int device : {-2, -1, 0}) {
        for (const auto& c : triggerTable) {
            SCOPED_TRACE("device " + std::to_string(device) + " trigger " + std::to_string(c.trigger));
            PadManager m;
            // 1 is the id that button events carry; the manager puts the pad in slot 0, which is
            // what device 0 of a binding names.
            m.pads.connect(1, "pad");
            m.manager->update();
            auto input = make<NxActionInputDigitalGamepad>(ID::A, c.trigger, device);
            EXPECT_EQ(input->device, NxInputDevice::GAMEPAD);
            EXPECT_EQ(input->input->ID, ID::A);
            std::vector<Bool> seen{m.read(input)};
            m.pads.button(1, Button::A, true);
            // Only the first pass brings a change. In the second the button is still down, so JP
            // answers true and then false, while P answers true twice.
            for (int i = 0; i < 2; ++i) {
                m.manager->update();
                seen.push_back(m.read(input));
            }
            m.pads.button(1, Button::A, false);
            for (int i = 0; i < 2; ++i) {
                m.manager->update();
                seen.push_back(m.read(input));
            }
            EXPECT_EQ(seen, c.answers);
        }
    }
}

TEST(NxActionInputDigitalGamepad, WithoutAnActivePadTheFirstActiveReadsReleased) {
    PadManager m;
    auto pressed = make<NxActionInputDigitalGamepad>(ID::A, P);
    auto released = make<NxActionInputDigitalGamepad>(ID::A, R);
    EXPECT_FALSE(m.read(pressed));
    EXPECT_TRUE(m.read(released));
    m.pads.connect(1, "a");
    // Two pads, with the press on the second, so that a binding which simply took the first
    // connected pad would fail.
    m.pads.connect(2, "b");
    m.manager->update();
    EXPECT_FALSE(m.read(pressed)) << "connected, nothing held";
    m.pads.button(2, Button::A, true);
    m.manager->update();
    EXPECT_TRUE(m.read(pressed)) << "the pad with the press is the one read";
}

// Edges are taken between evaluations, not engine steps.
TEST(NxActionInputDigitalGamepad, HeldAcrossTwoEvaluationsIsJustPressedThenPressed) {
    PadManager m;
    m.pads.connect(1, "a");
    m.pads.button(1, Button::A, true);
    // These updates carry the pad's own button far past its just pressed step, so a true answer
    // for JP below can only come from the binding's own state, which starts out released.
    for (int i = 0; i < 50; ++i)
        m.manager->update();
    auto input = make<NxActionInputDigitalGamepad>(ID::A, JP, 0);
    EXPECT_TRUE(m.read(input)) << "a first evaluation after a long hold";
    for (int i = 0; i < 50; ++i)
        m.manager->update();
    EXPECT_FALSE(m.read(input));
    EXPECT_EQ(input->input->current, NxInputState::PRESSED);
}

TEST(NxActionInputDigitalGamepad, AnyReleasedAsksEveryPadOrOnePad) {
    PadManager m;
    m.pads.connect(1, "a");
    m.manager->update();
    // With ANY, released means different things by device: slot 0 asks whether some button of that
    // pad is up, -1 whether no pad holds one. With only A held the first is true and the second
    // false, and the slot answers to pressed at the same time.
    auto slot = make<NxActionInputDigitalGamepad>(ID::ANY, R, 0);
    auto every = make<NxActionInputDigitalGamepad>(ID::ANY, R, -1);
    auto anyPressed = make<NxActionInputDigitalGamepad>(ID::ANY, P, 0);
    EXPECT_TRUE(m.read(slot));
    EXPECT_TRUE(m.read(every));
    EXPECT_FALSE(m.read(anyPressed));
    m.pads.button(1, Button::A, true);
    m.manager->update();
    EXPECT_TRUE(m.read(slot)) << "one button of the pad is up";
    EXPECT_FALSE(m.read(every)) << "a pad holds a button";
    EXPECT_TRUE(m.read(anyPressed));
}

TEST(NxActionInputDigitalGamepad, AnyReleasedIsFalseWhileThePadHasNoButtons) {
    PadManager m;
    m.pads.connect(1, "a");
    auto pad = m.manager->getByID(0);
    ASSERT_TRUE(pad);
    // Released looks for a button that is up, and an empty list has none, so the answer is false
    // although nothing is held either.
    pad->buttons->clear();
    auto input = make<NxActionInputDigitalGamepad>(ID::ANY, R, 0);
    EXPECT_FALSE(m.read(input));
}

TEST(NxActionInputDigitalGamepad, OtherNegativeDeviceIdsNeverChange) {
    PadManager m;
    m.pads.connect(1, "a");
    auto input = make<NxActionInputDigitalGamepad>(ID::A, R, -3);
    // The button goes down, up and down again, yet neither current nor last moves, so a released
    // trigger on such an id stays true for good.
    for (bool down : {true, false, true}) {
        m.pads.button(1, Button::A, down);
        m.manager->update();
        EXPECT_TRUE(m.read(input));
        EXPECT_EQ(input->input->current, NxInputState::RELEASED);
        EXPECT_EQ(input->input->last, NxInputState::RELEASED);
    }
}

// A pad unplugged right after a press must not leave the binding just pressed: the game
// binds slot 0, so accept, back or pause would fire at every evaluation.
TEST(NxActionInputDigitalGamepad, AnEmptySlotReadsAsReleased) {
    // Slot 0 loses its pad during the test and slot 3 never has one; both must end up reading
    // alike.
    for (Int slot : {0, 3}) {
        SCOPED_TRACE(slot);
        PadManager m;
        m.pads.connect(1, "a");
        auto justPressed = make<NxActionInputDigitalGamepad>(ID::A, JP, slot);
        auto released = make<NxActionInputDigitalGamepad>(ID::A, R, slot);
        m.pads.button(1, Button::A, true);
        m.manager->update();
        EXPECT_EQ(m.read(justPressed), slot == 0);
        EXPECT_EQ(m.read(released), slot != 0);
        m.pads.disconnect(1);
        m.manager->update();
        // Repeated because a binding stuck on its edge would answer at each evaluation, not just
        // the first. By the end its state must have settled on RELEASED, past any JUST_RELEASED.
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(m.read(justPressed));
            EXPECT_TRUE(m.read(released));
        }
        EXPECT_EQ(justPressed->input->current, NxInputState::RELEASED);
    }
}

// Destroy sets the flag and leaves the state object, ids and trigger as they were. Dropping a
// flagged input is left to the action that holds it, at its next evaluation.
TEST(NxActionInput, DestroyOnlyFlagsTheInput) {
    PadManager m;
    m.pads.connect(1, "a");
    m.pads.button(1, Button::B, true);
    m.manager->update();
    auto input = make<NxActionInputDigitalGamepad>(ID::B, P, 0);
    EXPECT_TRUE(m.read(input));
    auto machine = input->input;
    input->destroy();
    EXPECT_TRUE(input->destroyed);
    EXPECT_EQ(input->input, machine);
    // One evaluation has run, so the state is still the edge; the P trigger answered true above
    // because pressed includes just pressed.
    EXPECT_EQ(machine->current, NxInputState::JUST_PRESSED);
    EXPECT_EQ(input->inputID, ID::B);
    EXPECT_EQ(input->trigger, P);
    EXPECT_EQ(input->deviceID, 0);
}
