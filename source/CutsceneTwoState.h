#pragma once
// The screen that plays the video "endurancecutscene". It is an empty screen until video playback is built.

#include "source/MusicBeatState.h"

class CutsceneTwoState : public MusicBeatState {
    RT_CLASS(CutsceneTwoState)
};
