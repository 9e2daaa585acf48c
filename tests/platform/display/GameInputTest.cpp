/*
 * Feeds a Stage the gamepad reports a platform would send and checks what GameInput makes of them:
 * added and removed events, a device list and control values. The stage names a pad by its id,
 * while GameInput numbers pads by their place in the list.
 */
#include <gtest/gtest.h>

#include "platform/app/Gamepad.h"
#include "platform/display/GameInput.h"
#include "platform/display/Stage.h"

using namespace display;

TEST(GameInput, DevicesArriveAsEventsWithTheirIndexAndControls) {
    auto stage = make<Stage>(10, 10);
    stage->onGamepadAdded(7, "Pad A"); // before anyone listens

    auto service = make<GameInput>();
    std::vector<std::string> log;
    auto record = [&log](Event& e) {
        auto& g = static_cast<GameInputEvent&>(e);
        log.push_back(e.type + " " + (g.device ? g.device->name : "?"));
    };
    service->addEventListener(GameInputEvent::DEVICE_ADDED, record);
    EXPECT_EQ(log, (std::vector<std::string>{"deviceAdded Pad A"})) << "told of the present device at once";
    service->addEventListener(GameInputEvent::DEVICE_REMOVED, record);

    stage->onGamepadAdded(9, "Pad B");
    stage->onGamepadAdded(9, "Pad B"); // reported twice: one device
    ASSERT_EQ(GameInput::get_numDevices(), 2);
    // Pad A (id 7) came first and holds index 0, so Pad B (id 9) is at index 1.
    auto b = GameInput::getDeviceAt(1);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->name, "Pad B");
    EXPECT_EQ(b->get_numControls(), app::gamepad::ControlCount);
    EXPECT_EQ(GameInput::getDeviceAt(2), nullptr);
    EXPECT_EQ(b->getControlAt(-1), nullptr);

    // Buttons and axes share one list of controls; buttonControl and axisControl turn a gamepad
    // code into its index there.
    stage->onGamepadButton(9, app::gamepad::A, true);
    stage->onGamepadAxis(9, app::gamepad::LeftY, 0.5);
    stage->onGamepadButton(42, app::gamepad::A, true); // unknown device: ignored
    EXPECT_EQ(b->getControlAt(app::gamepad::buttonControl(app::gamepad::A))->value, 1);
    EXPECT_EQ(b->getControlAt(app::gamepad::axisControl(app::gamepad::LeftY))->value, 0.5);
    stage->onGamepadButton(9, app::gamepad::A, false);
    EXPECT_EQ(b->getControlAt(app::gamepad::buttonControl(app::gamepad::A))->value, 0);

    // Removing the first pad moves Pad B from index 1 to 0, and it stays the same device object.
    stage->onGamepadRemoved(7);
    EXPECT_EQ(GameInput::get_numDevices(), 1);
    EXPECT_EQ(GameInput::getDeviceAt(0), b) << "the list closes up";
    stage->onGamepadRemoved(9);
    EXPECT_EQ(log, (std::vector<std::string>{"deviceAdded Pad A", "deviceAdded Pad B", "deviceRemoved Pad A",
                                             "deviceRemoved Pad B"}));
    EXPECT_EQ(GameInput::get_numDevices(), 0);
}
