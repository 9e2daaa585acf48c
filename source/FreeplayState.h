#pragma once
// The free-play menu. It is an empty screen until the menus are built.

#include "source/MusicBeatState.h"

class FreeplayState : public MusicBeatState {
    RT_CLASS(FreeplayState)
};
