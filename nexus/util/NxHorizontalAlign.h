#pragma once
// Where the scaled game sits across the window.

#include "runtime/Numbers.h"

enum class NxHorizontalAlign : Int { LEFT, CENTER, RIGHT };
