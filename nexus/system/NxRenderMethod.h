#pragma once

#include "runtime/Numbers.h"

// How the cameras render: textured quads batched per camera and drawn by the GL renderer,
// or cameras drawing into bitmaps of their own.
enum class NxRenderMethod : Int { DRAW_TILES = 0, BLITTING = 1 };
