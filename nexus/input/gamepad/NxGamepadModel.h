#pragma once

#include "runtime/Numbers.h"

// The controller models the engine knows; dispatch on a model uses its index.
enum class NxGamepadModel : Int {
    LOGITECH = 0,
    OUYA = 1,
    PS4 = 2,
    PSVITA = 3,
    XINPUT = 4,
    MAYFLASH_WII_REMOTE = 5,
    WII_REMOTE = 6,
    MFI = 7,
    SWITCH_PRO = 8,
    SWITCH_JOYCON_LEFT = 9,
    SWITCH_JOYCON_RIGHT = 10,
    UNKNOWN = 11
};
