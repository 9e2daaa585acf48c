#pragma once
// The screen that plays the video "vocacutscene". It is an empty screen until video playback is built.

#include "source/MusicBeatState.h"

class CutsceneThreeState : public MusicBeatState {
    RT_CLASS(CutsceneThreeState)
};
