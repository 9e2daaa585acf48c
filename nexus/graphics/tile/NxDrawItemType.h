#pragma once
// The kinds of draw items a camera's draw stack holds.

#include "runtime/Numbers.h"

enum class NxDrawItemType : Int { TILES, TRIANGLES };
