#pragma once
// The screen that plays the video "creditsend". It is an empty screen until video playback is built.

#include "source/MusicBeatState.h"

class EndingState : public MusicBeatState {
    RT_CLASS(EndingState)
};
