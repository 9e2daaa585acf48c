#pragma once
// The screen of the cutscene after "Zuvovidur": the video "vocacutscene", then a new PlayState. Only story
// week 1 plays it; week 0 moves on to the song at once, and any other week fades in to an empty screen that
// nothing leads out of.

#include "source/MP4Handler.h"
#include "source/MusicBeatState.h"

class CutsceneThreeState : public MusicBeatState {
    RT_CLASS(CutsceneThreeState)

    // Made with the state, so the music stops when the screen before builds it.
    Ref<MP4Handler> video;

    void construct();
    void create() override;
    void update(Float elapsed) override;
    // Straight to a new PlayState, past the video.
    void endIt();
};
