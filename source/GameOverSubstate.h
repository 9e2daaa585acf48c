#pragma once
// The game-over screen over a lost song. For now it only offers the retry: accept starts the
// same chart again in a new play state. The death animations and the way back to the menus
// come with the menus.

#include "source/MusicBeatSubstate.h"

class GameOverSubstate : public MusicBeatSubstate {
    RT_CLASS(GameOverSubstate)

    // Where the player character stood on screen when the song was lost.
    Float x = 0;
    Float y = 0;
    Bool isEnding = false;

    // Ends a replay's playback: a retry plays the chart itself.
    void construct(Float x, Float y);
    void update(Float elapsed) override;
};
