#pragma once
// The first state of the game: the title screen. An empty screen until the title's scene,
// settings and intro are built on it.

#include "nexus/NxState.h"

class TitleState : public NxState {
    RT_CLASS(TitleState)
};
