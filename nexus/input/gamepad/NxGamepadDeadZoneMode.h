#pragma once

#include "runtime/Numbers.h"

// Whether each stick axis has its own dead zone or the stick's whole vector has one.
enum class NxGamepadDeadZoneMode : Int { INDEPENDENT_AXES = 0, CIRCULAR = 1 };
