#pragma once

#include "runtime/Numbers.h"

// The extension plugged into a Wii remote; the other models always have NONE.
enum class NxGamepadAttachment : Int { WII_NUNCHUCK = 0, WII_CLASSIC_CONTROLLER = 1, NONE = 2 };
