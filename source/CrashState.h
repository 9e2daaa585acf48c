#pragma once
// The screen of the hidden video: the video "tenvar" with no fade, then a new CrashState, so it
// starts again after every end, skip or failure; nothing leads out of it.

#include "source/MP4Handler.h"
#include "source/MusicBeatState.h"

class CrashState : public MusicBeatState {
    RT_CLASS(CrashState)

    // Made with the state, so the music stops when the screen before builds it.
    Ref<MP4Handler> video;

    void construct();
    void create() override;
    void update(Float elapsed) override;
    // Only traces; nothing calls it.
    void endIt();
};
