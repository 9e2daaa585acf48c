// Logical ids by name and back, and the stick descriptions of the id tables.

#include <gtest/gtest.h>

#include "nexus/input/gamepad/NxGamepadAnalogStick.h"
#include "nexus/input/gamepad/NxGamepadInputID.h"
#include "nexus/input/gamepad/id/SwitchJoyconLeftID.h"
#include "nexus/input/gamepad/id/WiiRemoteID.h"
#include "nexus/input/gamepad/id/XInputID.h"
#include "runtime/Error.h"
#include "runtime/Reflect.h"

using ID = NxGamepadInputID;

// Names are matched without regard to case but are not trimmed, so "dpad_up" is 11 while " A" is
// -1. An unknown or empty name gives the same -1 as "NONE", so a caller cannot tell a misspelt
// name from a deliberate NONE by the result.
TEST(NxGamepadInputID, NamesConvertBothWays) {
    const std::vector<std::pair<std::string, Int>> fromString = {
        {"dpad_up", 11}, {"Start", 7}, {"any", -2}, {"RIGHT_STICK_DIGITAL_LEFT", 41},
        {"NONE", -1},    {"", -1},     {" A", -1},  {"A ", -1},
        {"TRIGGER", -1},
    };
    for (const auto& [name, id] : fromString)
        EXPECT_EQ(ID::fromString(name), id) << '"' << name << '"';

    // The way back is narrower: -1 has no name even though "NONE" converts to it, and unassigned
    // numbers such as 23 and 42 give nullopt rather than a placeholder text.
    const std::vector<std::pair<Int, std::optional<std::string>>> toString = {
        {11, "DPAD_UP"},    {-2, "ANY"},        {26, "TILT_PITCH"},
        {-1, std::nullopt}, {23, std::nullopt}, {42, std::nullopt},
    };
    for (const auto& [id, name] : toString)
        EXPECT_EQ(ID::toString(id), name) << id;

    ASSERT_EQ(ID::fromStringMap().size(), 39u);
    ASSERT_EQ(ID::toStringMap().size(), 39u);
    // Each name has to come back from its own id, so no two names can share an id. Together with
    // the equal sizes above, neither table can hold a pair the other lacks.
    for (const auto& [name, id] : ID::fromStringMap())
        EXPECT_EQ(ID::toString(id), name) << "the two tables hold the same pairs";
}

TEST(NxGamepadAnalogStick, SettingsAreReadByName) {
    auto plain = make<NxGamepadAnalogStick>(0, 1);
    EXPECT_EQ(std::vector<Int>({plain->rawUp, plain->rawDown, plain->rawLeft, plain->rawRight}),
              std::vector<Int>({-1, -1, -1, -1}));
    EXPECT_EQ(plain->digitalThreshold, 0.5);
    EXPECT_EQ(plain->mode, NxAnalogToDigitalMode::BOTH);

    // Three kinds of setting are mixed here: "up" and "down" carry values, "left" is present but
    // null, and "right" is absent. Null and absent must both leave the default of -1.
    rt::Dynamic settings = rt::Dynamic::record();
    settings.set("up", 3);
    settings.set("down", 4);
    settings.set("left", rt::Dynamic());
    // The default is 0.5, so a reader that took 0 for "not set" would show up here.
    settings.set("threshold", 0);
    settings.set("mode", static_cast<Int>(NxAnalogToDigitalMode::ONLY_ANALOG));
    auto partial = make<NxGamepadAnalogStick>(2, 3, settings);
    EXPECT_EQ(partial->rawUp, 3);
    EXPECT_EQ(partial->rawDown, 4);
    EXPECT_EQ(partial->rawLeft, -1) << "null keeps the default";
    EXPECT_EQ(partial->rawRight, -1);
    EXPECT_EQ(partial->digitalThreshold, 0) << "0 is kept";
    EXPECT_EQ(partial->mode, NxAnalogToDigitalMode::ONLY_ANALOG);
}

TEST(NxGamepadAnalogStick, IdTablesShareTheirSticksByName) {
    const auto& left = XInputID::LEFT_ANALOG_STICK;
    EXPECT_EQ(std::vector<Int>({left->x, left->y, left->rawUp, left->rawDown, left->rawLeft, left->rawRight}),
              std::vector<Int>({0, 1, 21, 22, 23, 24}));
    EXPECT_EQ(WiiRemoteID::REMOTE_DPAD->mode, NxAnalogToDigitalMode::ONLY_DIGITAL);
    // The two refs are compared by address: reading by name must give the very stick the table
    // holds, not an equal one.
    EXPECT_EQ(rt::Reflect::getStatic("nexus.input.gamepad.id.XInputID", "LEFT_ANALOG_STICK")
                  .as<NxGamepadAnalogStick>(),
              left);
    EXPECT_TRUE(
        rt::Reflect::getStatic("nexus.input.gamepad.id.SwitchJoyconLeftID", "RIGHT_ANALOG_STICK").isNull());

    // A replacement that is no stick is refused and the stick stays.
    Ref<NxGamepadAnalogStick> kept = SwitchJoyconLeftID::LEFT_ANALOG_STICK;
    EXPECT_THROW(rt::Reflect::setStatic("nexus.input.gamepad.id.SwitchJoyconLeftID", "LEFT_ANALOG_STICK", 5),
                 rt::Error);
    EXPECT_EQ(SwitchJoyconLeftID::LEFT_ANALOG_STICK, kept);
    // The table is shared by every test in the process. Should the refusal above ever fail, this
    // puts the real stick back so that later tests do not read a wrong one.
    SwitchJoyconLeftID::LEFT_ANALOG_STICK = kept;
}
