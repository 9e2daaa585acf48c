#pragma once
// How a text sprite draws a border under its text.

#include "runtime/Numbers.h"

enum class NxTextBorderStyle : Int { NONE = 0, SHADOW = 1, OUTLINE = 2, OUTLINE_FAST = 3 };
