#pragma once
// The screen of the credits: the video "creditsend" after a fade-in, whatever the story week, then
// a new MainMenuState.

#include "source/MP4Handler.h"
#include "source/MusicBeatState.h"

class EndingState : public MusicBeatState {
    RT_CLASS(EndingState)

    // Made with the state, so the music stops when the screen before builds it.
    Ref<MP4Handler> video;

    void construct();
    void create() override;
    void update(Float elapsed) override;
    // A new PlayState; nothing calls it.
    void endIt();
};
