#pragma once
// Where the scaled game sits down the window.

#include "runtime/Numbers.h"

enum class NxVerticalAlign : Int { TOP, CENTER, BOTTOM };
