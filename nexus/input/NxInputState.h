#pragma once

#include "runtime/Numbers.h"

// The state of one digital input. Any other integer is a state no input is ever in.
enum class NxInputState : Int { JUST_RELEASED = -1, RELEASED = 0, PRESSED = 1, JUST_PRESSED = 2 };
