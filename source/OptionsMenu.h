#pragma once
// The options screen. It is an empty screen until the options are built.

#include "source/MusicBeatState.h"

class OptionsMenu : public MusicBeatState {
    RT_CLASS(OptionsMenu)
};
