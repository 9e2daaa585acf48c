#pragma once
// The rare alternative pause screen: the song is abandoned for a background, a dancing
// character and two buttons. Replay starts the same chart again; cancel leaves for the main
// menu. Left and right switch between the buttons.

#include "nexus/NxSprite.h"
#include "source/MusicBeatState.h"

class AltPauseState : public MusicBeatState {
    RT_CLASS(AltPauseState)

    Ref<NxSprite> replayButton;
    Ref<NxSprite> cancelButton;
    Bool replaySelect = false;

    void create() override;
    void update(Float elapsed) override;
    // Switches the choice and shows it (frame 1 of a button is its chosen look).
    void changeThing();
};
