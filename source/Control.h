#pragma once

#include "runtime/Numbers.h"

// The game's controls. Gamepad button maps are keyed and walked in this order.
enum class Control : Int { UP, LEFT, RIGHT, DOWN, RESET, ACCEPT, BACK, PAUSE, CHEAT };
