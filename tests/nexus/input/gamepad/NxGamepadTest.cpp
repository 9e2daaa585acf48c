// One gamepad reading a scripted device: dead zones, stick directions, flipped axes and the
// gamepad's queries.

#include <gtest/gtest.h>

#include <cmath>

#include "nexus/input/gamepad/NxGamepadInputID.h"
#include "nexus/input/gamepad/NxGamepadManager.h"
#include "nexus/input/gamepad/id/XInputID.h"
#include "nexus/input/gamepad/lists/NxGamepadAnalogList.h"
#include "nexus/input/gamepad/lists/NxGamepadButtonList.h"
#include "nexus/input/gamepad/mappings/XInputMapping.h"
#include "tests/nexus/input/gamepad/ScriptedPads.h"

using ID = NxGamepadInputID;
using app::gamepad::Axis;
using app::gamepad::Button;

namespace {

// This is a raw id, so it can be passed to rawHasState and getButton directly; the logical id of
// the same input is ID::LEFT_TRIGGER.
const Int TRIGGER = app::gamepad::axisControl(Axis::TriggerLeft); // an axis of no stick

// PRESSED also holds in the update where the press begins, so callers need no separate
// JUST_PRESSED check.
Bool pressed(const Ref<NxGamepad>& pad, Int raw) {
    return pad->rawHasState(raw, NxInputState::PRESSED);
}

} // namespace

// A value exactly at the dead zone (0.15 by default) keeps the previous state, so the same reading
// has two outcomes: 0.0 -> 0.15 stays released, while 0.5 -> 0.15 stays pressed. Strictly beyond
// it presses and strictly below releases. The magnitude counts, so -0.5 presses too.
TEST(NxGamepad, AValueAtTheDeadZoneChangesNothing) {
    // Large enough to survive the addition: doubles near 0.15 lie about 3e-17 apart, so 0.15 + e
    // and 0.15 - e really fall on either side of the dead zone.
    const Float e = 1e-9;
    struct Case {
        Float from, to;
        Bool pressedAfter;
    } const cases[] = {
        {0.0, 0.15, false},     {0.5, 0.15, true}, {0.0, 0.15 + e, true},
        {0.5, 0.15 - e, false}, {0.0, -0.5, true}, {0.5, 0.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        ScriptedPads pads;
        auto pad = pads.pad(1);
        pads.axis(1, Axis::TriggerLeft, c.from);
        // This first update settles the state the second one starts from; without it the cases
        // starting at 0.5 would test the same thing as those starting at 0.0.
        pad->update();
        pads.axis(1, Axis::TriggerLeft, c.to);
        pad->update();
        EXPECT_EQ(pressed(pad, TRIGGER), c.pressedAfter);
        // The reading is stored even when the state stays as it was.
        EXPECT_EQ(pad->getButton(TRIGGER)->value, c.to);
    }
}

TEST(NxGamepad, AGlobalDeadZoneOverridesEveryGamepadsOwn) {
    ScriptedPads pads;
    pads.connect(1, "pad");
    auto manager = make<NxGamepadManager>();
    // The 0 is the manager's gamepad id, not the device id, which is 1. The device was connected
    // before the manager was made, so the manager has to pick up devices that are already there.
    auto pad = manager->getByID(0);
    ASSERT_TRUE(pad);
    pads.axis(1, Axis::TriggerLeft, 0.3);
    // The reading of 0.3 lies between the two dead zones: beyond the gamepad's own 0.15 but inside
    // the global 0.5. Which one applies therefore decides both the press and the axis value.
    manager->globalDeadZone = 0.5;
    pad->update();
    EXPECT_FALSE(pressed(pad, TRIGGER));
    EXPECT_EQ(pad->getAxis(ID::LEFT_TRIGGER), 0);
    EXPECT_EQ(pad->get_deadZone(), 0.5);
    // An empty global value hands control back to the gamepad's own dead zone, which was not
    // overwritten in the meantime.
    manager->globalDeadZone.reset();
    pad->update();
    EXPECT_TRUE(pressed(pad, TRIGGER));
    EXPECT_DOUBLE_EQ(pad->getAxis(ID::LEFT_TRIGGER), 0.3);
    EXPECT_EQ(pad->get_deadZone(), 0.15);
    manager->destroy();
}

// A stick axis drives two kinds of button with different limits: its own raw button follows the
// dead zone of 0.15, and the direction buttons follow a higher threshold somewhere between 0.4 and
// 0.6.
TEST(NxGamepad, StickDirectionsFollowTheThreshold) {
    ScriptedPads pads;
    auto pad = pads.pad(1);
    const Int right = XInputID::LEFT_ANALOG_STICK->rawRight, left = XInputID::LEFT_ANALOG_STICK->rawLeft;
    auto stepTo = [&](Float x) {
        pads.axis(1, Axis::LeftX, x);
        pad->update();
    };
    stepTo(0.6);
    EXPECT_TRUE(pad->justPressed->get_LEFT_STICK_DIGITAL_RIGHT());
    EXPECT_EQ(pad->firstJustPressedRawID(), 0) << "the axis's own button first";
    stepTo(0.7);
    EXPECT_TRUE(pressed(pad, right));
    EXPECT_FALSE(pad->rawHasState(right, NxInputState::JUST_PRESSED))
        << "no second press beyond the threshold";
    // 0.4 lies between the two limits, so the direction is released while the axis's own button
    // stays pressed.
    stepTo(0.4);
    EXPECT_TRUE(pad->rawHasState(right, NxInputState::JUST_RELEASED));
    EXPECT_TRUE(pressed(pad, 0)) << "still beyond the dead zone";
    stepTo(0.6);
    // The stick crosses from one side to the other with no update near the centre, so a single
    // update must both release right and press left.
    stepTo(-0.6);
    EXPECT_TRUE(pad->rawHasState(right, NxInputState::JUST_RELEASED));
    EXPECT_TRUE(pad->rawHasState(left, NxInputState::JUST_PRESSED)) << "in the same step";
    EXPECT_TRUE(pad->pressed->get_LEFT_STICK_DIGITAL_LEFT());
}

// On this model a reading of 0.8 on the Y axis counts as -0.8, and negative Y is up. Directions
// and axis values use the flipped sign, while the raw button keeps the device's sign.
TEST(NxGamepad, FlippedAxesPressTheOppositeDirection) {
    ScriptedPads pads;
    auto pad = pads.pad(1, NxGamepadModel::PSVITA);
    pads.axis(1, Axis::LeftY, 0.8);
    pad->update();
    EXPECT_TRUE(pad->pressed->get_LEFT_STICK_DIGITAL_UP());
    EXPECT_FALSE(pad->pressed->get_LEFT_STICK_DIGITAL_DOWN());
    EXPECT_DOUBLE_EQ(pad->getAxisValue(1), -0.8);
    EXPECT_DOUBLE_EQ(pad->analog->value->get_LEFT_STICK_Y(), -0.8);
    EXPECT_EQ(pad->getButton(1)->value, 0.8) << "the reading itself is kept";
    // No update follows: getAxisValue checks the device at the time of the call, so the stored 0.8
    // does not show through.
    pad->_device->enabled = false;
    EXPECT_EQ(pad->getAxisValue(1), 0) << "a disabled device reads 0";
}

TEST(NxGamepad, AnAnalogOnlyStickPressesNoDirections) {
    ScriptedPads pads;
    auto pad = pads.pad(1);
    // 21 to 24 are the raw ids given to the four directions; the loop below asks for the same ids.
    rt::Dynamic settings = NxGamepadAnalogStick::directions(21, 22, 23, 24);
    settings.set("mode", static_cast<Int>(NxAnalogToDigitalMode::ONLY_ANALOG));
    pad->mapping->leftStick = make<NxGamepadAnalogStick>(0, 1, settings);
    pads.axis(1, Axis::LeftX, 0.9);
    pads.axis(1, Axis::LeftY, -0.9);
    pad->update();
    // Both axes are far enough out to press a direction in the default mode, where 0.6 is enough,
    // so the mode alone keeps these released.
    for (Int raw : {21, 22, 23, 24})
        EXPECT_FALSE(pressed(pad, raw)) << raw;
    // The axes' own buttons and the analog value still work, which shows that the replaced stick
    // is really being read.
    EXPECT_TRUE(pressed(pad, 0));
    EXPECT_TRUE(pressed(pad, 1));
    EXPECT_DOUBLE_EQ(pad->analog->value->get_LEFT_STICK_X(), 0.9);
}

// In circular mode the length of (x, y) is compared with 0.15. For (0.1, 0.1) it is about 0.141,
// so x reads 0; for (0.12, 0.12) it is about 0.170, so x reads its full 0.12 although neither axis
// alone passes the dead zone.
TEST(NxGamepad, TheCircularDeadZoneTakesTheWholeStick) {
    struct Case {
        Float x, y, expected;
    } const cases[] = {{0.1, 0.1, 0}, {0.12, 0.12, 0.12}, {0.0, 0.14, 0}, {0.2, 0.0, 0.2}};
    for (const auto& c : cases) {
        ScriptedPads pads;
        auto pad = pads.pad(1);
        pad->deadZoneMode = NxGamepadDeadZoneMode::CIRCULAR;
        pads.axis(1, Axis::LeftX, c.x);
        pads.axis(1, Axis::LeftY, c.y);
        // There is no update in this test: the stick's value is computed from the device when
        // asked for.
        EXPECT_DOUBLE_EQ(pad->getAnalogXAxisValue(pad->mapping->leftStick), c.expected) << c.x << "," << c.y;
        // The same reading judged axis by axis: 0.12 now gives 0, where the circular mode let it
        // through.
        pad->deadZoneMode = NxGamepadDeadZoneMode::INDEPENDENT_AXES;
        EXPECT_DOUBLE_EQ(pad->getAnalogXAxisValue(pad->mapping->leftStick), std::abs(c.x) > 0.15 ? c.x : 0);
    }
}

TEST(NxGamepad, PressesAreReadByRawAndLogicalId) {
    ScriptedPads pads;
    auto pad = pads.pad(1);
    EXPECT_EQ(pad->getButton(-1), nullptr);
    EXPECT_TRUE(pad->buttons->empty()) << "nothing made for -1";
    pads.button(1, Button::A, true);
    pad->update();
    const Int raw = pad->firstJustPressedRawID();
    EXPECT_EQ(pad->mapping->getID(raw), ID::A);
    // One matching id is enough: B is up, but A was just pressed.
    EXPECT_TRUE(pad->checkButtonArrayState(rt::newArray<Int>({ID::B, ID::A}), NxInputState::JUST_PRESSED));
    // NONE matches when no button is in the state, so the held A makes it fail. An empty array
    // matches nothing, not even then.
    EXPECT_FALSE(pad->checkButtonArrayState(rt::newArray<Int>({ID::NONE}), NxInputState::PRESSED));
    EXPECT_FALSE(pad->checkButtonArrayState(rt::newArray<Int>(), NxInputState::PRESSED));
    EXPECT_TRUE(pad->anyInput());
    // An update without a new event moves the button from just pressed to pressed.
    pad->update();
    EXPECT_EQ(pad->firstJustPressedRawID(), -1) << "pressed, no longer just pressed";
    EXPECT_TRUE(pad->pressed->get_A());

    // Reset releases the buttons, so NONE now matches where it failed above.
    pad->reset();
    EXPECT_FALSE(pad->anyButton());
    EXPECT_TRUE(pad->checkButtonArrayState(rt::newArray<Int>({ID::NONE}), NxInputState::PRESSED));
    EXPECT_EQ(pad->getButton(raw)->value, 1) << "reset keeps the values";
    EXPECT_EQ(pad->getAxis(ID::GUIDE), 0) << "an input the model lacks reads 0";

    pad->destroy();
    EXPECT_FALSE(pad->connected);
    EXPECT_FALSE(pad->anyButton());
    pad->update(); // nothing left to read into
}

TEST(NxGamepad, ModelsPickTheirMapping) {
    ScriptedPads pads;
    auto plain = pads.pad(1);
    EXPECT_EQ(plain->model, NxGamepadModel::XINPUT);
    EXPECT_TRUE(std::dynamic_pointer_cast<XInputMapping>(plain->mapping));
    // An unknown model falls back to the XInput mapping, yet both model properties go on reporting
    // UNKNOWN.
    auto unknown = pads.pad(2, NxGamepadModel::UNKNOWN);
    EXPECT_TRUE(std::dynamic_pointer_cast<XInputMapping>(unknown->mapping));
    EXPECT_EQ(unknown->model, NxGamepadModel::UNKNOWN);
    EXPECT_EQ(unknown->detectedModel, NxGamepadModel::UNKNOWN);

    auto wii = pads.pad(3, NxGamepadModel::WII_REMOTE, NxGamepadAttachment::WII_NUNCHUCK);
    EXPECT_EQ(wii->mapping->attachment, NxGamepadAttachment::WII_NUNCHUCK);
    // Setting the model by name must run the property's setter, since that is what swaps the
    // mapping. The attachment has to be carried over to the new one, and detectedModel keeps the
    // model found at the start.
    rt::Reflect::setProperty(Ref<rt::Object>(wii), "model", static_cast<Int>(NxGamepadModel::PS4));
    EXPECT_EQ(wii->mapping->attachment, NxGamepadAttachment::WII_NUNCHUCK) << "the new mapping keeps it";
    EXPECT_EQ(wii->mapping->getRawID(ID::GUIDE), 11);
    EXPECT_EQ(wii->detectedModel, NxGamepadModel::WII_REMOTE);
}
