#pragma once

#include "runtime/Numbers.h"

// Whether an action or action input is on/off or analog.
enum class NxInputType : Int { DIGITAL = 0, ANALOG = 1 };
