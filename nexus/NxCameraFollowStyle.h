#pragma once
// How a camera follows its target: the shape of the dead zone the target may move in.

#include "runtime/Numbers.h"

enum class NxCameraFollowStyle : Int {
    LOCKON,
    PLATFORMER,
    TOPDOWN,
    TOPDOWN_TIGHT,
    SCREEN_BY_SCREEN,
    NO_DEAD_ZONE
};
