// A gamepad's state lists over scripted devices.

#include <gtest/gtest.h>

#include "nexus/input/gamepad/NxGamepadInputID.h"
#include "nexus/input/gamepad/lists/NxGamepadAnalogList.h"
#include "nexus/input/gamepad/lists/NxGamepadButtonList.h"
#include "nexus/input/gamepad/lists/NxGamepadMotionValueList.h"
#include "nexus/input/gamepad/lists/NxGamepadPointerValueList.h"
#include "nexus/input/keyboard/NxKeyboard.h"
#include "tests/nexus/input/gamepad/ScriptedPads.h"

using ID = NxGamepadInputID;
using app::gamepad::Axis;
using app::gamepad::Button;

// ANY asks whether some existing button is in the list's state. That is why released is false
// before the first button exists, and why pressed and released can both be true once one button is
// down and others are up.
TEST(NxGamepadLists, AnyCountsOnlyButtonsTheGamepadHasMade) {
    ScriptedPads pads;
    auto pad = pads.pad(1);
    for (const auto& list : {pad->pressed, pad->released, pad->justPressed, pad->justReleased})
        EXPECT_FALSE(list->get_ANY()) << "no buttons yet, released included";

    // The press is only scripted on the device here; the pad's lists change when update reads it.
    pads.button(1, Button::Start, true);
    pad->update();
    EXPECT_TRUE(pad->pressed->get_ANY());
    EXPECT_TRUE(pad->released->get_ANY()) << "the other buttons are up";
    EXPECT_TRUE(pad->justPressed->get_ANY());
    EXPECT_TRUE(pad->justPressed->get_START());
    EXPECT_TRUE(rt::Reflect::getProperty(Ref<rt::Object>(pad->pressed), "START").toBool()) << "by name too";
    EXPECT_FALSE(pad->released->get_GUIDE()) << "an input the model lacks is in no state";
    EXPECT_FALSE(pad->released->get_DPAD());
    // Nothing changed on the device, so Start goes from just pressed to merely held: a
    // just-pressed state lasts exactly one update.
    pad->update();
    EXPECT_FALSE(pad->justPressed->get_ANY());
}

// A whole stick counts as just moved when one axis leaves the dead zone while the other is not
// already outside it. A single axis is judged alone, so the two answers can differ in the same
// step.
TEST(NxGamepadLists, AStickJustMovesOnlyFromRest) {
    ScriptedPads pads;
    auto pad = pads.pad(1);
    auto moved = pad->analog->justMoved;
    pads.axis(1, Axis::LeftX, 0.5);
    pad->update();
    EXPECT_TRUE(moved->get_LEFT_STICK_X());
    EXPECT_TRUE(moved->get_LEFT_STICK()) << "x just left the dead zone, y inside it";
    EXPECT_FALSE(moved->get_RIGHT_STICK());

    pads.axis(1, Axis::LeftX, 0);
    pads.axis(1, Axis::LeftY, 0.5);
    // Two updates are needed: the first makes y just moved, the second turns that into an old
    // move. Only then does x leaving the dead zone in the next step test a stick that was already
    // away from rest.
    pad->update();
    pad->update();
    pads.axis(1, Axis::LeftX, 0.5);
    pad->update();
    EXPECT_TRUE(moved->get_LEFT_STICK_X());
    EXPECT_FALSE(moved->get_LEFT_STICK()) << "y has long been outside";

    pads.axis(1, Axis::LeftX, 0);
    pad->update();
    EXPECT_TRUE(pad->analog->justReleased->get_LEFT_STICK_X());
    // Raw axis numbers outside the range must answer false, even for RELEASED, which an axis at
    // rest would satisfy. An id that names no stick, such as DPAD, is false in the same way.
    EXPECT_FALSE(moved->checkRaw(-1, NxInputState::RELEASED));
    EXPECT_FALSE(moved->checkRaw(1000, NxInputState::RELEASED));
    EXPECT_FALSE(moved->checkX(ID::DPAD));
}

TEST(NxGamepadLists, MotionAndPointerAnswerZeroWithoutSupport) {
    ScriptedPads pads;
    auto wii = pads.pad(1, NxGamepadModel::WII_REMOTE);
    pads.axis(1, Axis::RightX, 0.7); // raw 2: the remote's pitch
    EXPECT_TRUE(wii->motion->get_isSupported());
    EXPECT_DOUBLE_EQ(wii->motion->get_TILT_PITCH(), 0.7);
    // The support flag is cleared on the live mapping, and the next query already answers 0, so
    // the motion list looks at the flag at each query. The plain value list does not consult it.
    wii->mapping->supportsMotion = false;
    EXPECT_EQ(wii->motion->get_TILT_PITCH(), 0);
    EXPECT_EQ(wii->motion->getAxis(ID::TILT_PITCH), 0);
    EXPECT_DOUBLE_EQ(wii->analog->value->getAxis(ID::TILT_PITCH), 0.7) << "the value list still reads it";

    auto mayflash = pads.pad(2, NxGamepadModel::MAYFLASH_WII_REMOTE, NxGamepadAttachment::WII_NUNCHUCK);
    pads.axis(2, Axis::RightX, 0.7); // raw 2: the pointer's x
    EXPECT_DOUBLE_EQ(mayflash->pointer->get_X(), 0.7);
    mayflash->mapping->supportsPointer = false;
    EXPECT_EQ(mayflash->pointer->get_X(), 0);
    EXPECT_DOUBLE_EQ(mayflash->analog->value->get_POINTER_X(), 0.7);
    // Raw axis 2 still carries 0.7 here. With the nunchuck it belongs to the pointer, so it must
    // not be read as a right stick as well.
    EXPECT_EQ(mayflash->analog->value->get_RIGHT_STICK_X(), 0) << "no right stick with the nunchuck";
}

// A list kept after its gamepad is gone (disconnected and dropped) holds it weakly: every query
// answers false or 0 instead of reading a freed gamepad. So do a keyboard's lists.
TEST(NxGamepadLists, AListKeptPastItsGamepadAnswersFalse) {
    ScriptedPads pads;
    auto pad = pads.pad(1);
    pads.button(1, Button::A, true);
    pads.axis(1, Axis::LeftX, 0.9);
    pad->update();
    auto pressed = pad->pressed;
    auto justPressed = pad->justPressed;
    auto analog = pad->analog;
    auto motion = pad->motion;
    auto pointer = pad->pointer;
    // The lists must first give real values; otherwise the false and 0 answers below would prove
    // nothing about the lost gamepad.
    ASSERT_TRUE(pressed->get_A());
    ASSERT_GT(analog->value->get_LEFT_STICK_X(), 0);
    WeakRef<NxGamepad> watch = pad;
    pads.disconnect(1);
    pad->destroy();
    // This drops the test's own strong reference, the last one if nothing else keeps the pad. The
    // expired check then proves that none of the five lists held it, and the test stops there if
    // one did, as the queries would still reach a live pad.
    pad.reset();
    ASSERT_TRUE(watch.expired());
    EXPECT_FALSE(pressed->get_A());
    EXPECT_FALSE(pressed->get_ANY());
    EXPECT_FALSE(justPressed->get_LEFT_STICK_DIGITAL_RIGHT());
    EXPECT_EQ(analog->value->get_LEFT_STICK_X(), 0);
    EXPECT_EQ(analog->value->get_LEFT_TRIGGER(), 0);
    EXPECT_FALSE(analog->justMoved->get_LEFT_STICK());
    EXPECT_FALSE(analog->justReleased->get_RIGHT_STICK_X());
    EXPECT_EQ(motion->get_TILT_PITCH(), 0);
    EXPECT_FALSE(pointer->get_isSupported());
    EXPECT_EQ(pointer->get_X(), 0);

    auto keyboard = make<NxKeyboard>();
    auto keys = keyboard->pressed;
    keyboard->destroy();
    keyboard.reset();
    EXPECT_FALSE(keys->get_ANY());
    // NONE is the one query that turns true: with no keyboard left no key is down, so it stays the
    // opposite of ANY.
    EXPECT_TRUE(keys->get_NONE());
}
