#pragma once
// Which axes an operation acts on.

#include "runtime/Numbers.h"

enum class NxAxes : Int { X, Y, XY };
