#pragma once
// The main menu. It is an empty screen until the menus are built.

#include "source/MusicBeatState.h"

class MainMenuState : public MusicBeatState {
    RT_CLASS(MainMenuState)
};
