#pragma once
// The model-independent ids of gamepad inputs. A mapping translates a device's raw ids to
// these and back; saved gamepad bindings hold their names. The values 22 to 25 belong to no
// input.

#include <optional>
#include <string>
#include <unordered_map>

#include "runtime/Numbers.h"

class NxGamepadInputID {
public:
    static constexpr Int ANY = -2;
    static constexpr Int A = 0;
    static constexpr Int B = 1;
    static constexpr Int X = 2;
    static constexpr Int Y = 3;
    static constexpr Int LEFT_SHOULDER = 4;
    static constexpr Int RIGHT_SHOULDER = 5;
    static constexpr Int BACK = 6;
    static constexpr Int START = 7;
    static constexpr Int LEFT_STICK_CLICK = 8;
    static constexpr Int RIGHT_STICK_CLICK = 9;
    static constexpr Int GUIDE = 10;
    static constexpr Int DPAD_UP = 11;
    static constexpr Int DPAD_DOWN = 12;
    static constexpr Int DPAD_LEFT = 13;
    static constexpr Int DPAD_RIGHT = 14;
    static constexpr Int LEFT_TRIGGER_BUTTON = 15;
    static constexpr Int RIGHT_TRIGGER_BUTTON = 16;
    static constexpr Int LEFT_TRIGGER = 17;
    static constexpr Int RIGHT_TRIGGER = 18;
    static constexpr Int LEFT_ANALOG_STICK = 19;
    static constexpr Int RIGHT_ANALOG_STICK = 20;
    static constexpr Int DPAD = 21;
    static constexpr Int TILT_PITCH = 26;
    static constexpr Int TILT_ROLL = 27;
    static constexpr Int POINTER_X = 28;
    static constexpr Int POINTER_Y = 29;
    static constexpr Int EXTRA_0 = 30;
    static constexpr Int EXTRA_1 = 31;
    static constexpr Int EXTRA_2 = 32;
    static constexpr Int EXTRA_3 = 33;
    static constexpr Int LEFT_STICK_DIGITAL_UP = 34;
    static constexpr Int LEFT_STICK_DIGITAL_RIGHT = 35;
    static constexpr Int LEFT_STICK_DIGITAL_DOWN = 36;
    static constexpr Int LEFT_STICK_DIGITAL_LEFT = 37;
    static constexpr Int RIGHT_STICK_DIGITAL_UP = 38;
    static constexpr Int RIGHT_STICK_DIGITAL_RIGHT = 39;
    static constexpr Int RIGHT_STICK_DIGITAL_DOWN = 40;
    static constexpr Int RIGHT_STICK_DIGITAL_LEFT = 41;
    static constexpr Int NONE = -1;

    // One entry per named input, ANY included and NONE not.
    static const std::unordered_map<std::string, Int>& fromStringMap();
    static const std::unordered_map<Int, std::string>& toStringMap();

    // The name in upper case (nothing else is done to it); NONE for a name not in the table.
    static Int fromString(const std::string& name);
    // No name for an id without one (NONE, 22 to 25, any other number).
    static std::optional<std::string> toString(Int id);
};
