#pragma once

#include "runtime/Numbers.h"

// The kind of device an action input reads. Only KEYBOARD and GAMEPAD are ever produced; the
// other members exist as values.
enum class NxInputDevice : Int {
    UNKNOWN = 0,
    MOUSE = 1,
    MOUSE_WHEEL = 2,
    KEYBOARD = 3,
    GAMEPAD = 4,
    STEAM_CONTROLLER = 5,
    INXINPUT_OBJECT = 6,
    OTHER = 7,
    ALL = 8,
    NONE = 9
};
