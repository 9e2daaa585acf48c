#pragma once
// The pause screen over a song in play. For now it only holds the song until the pause key
// closes it again; its menu (resume, restart, offsets, exit) comes with the menus.

#include "source/MusicBeatSubstate.h"

class PauseSubState : public MusicBeatSubstate {
    RT_CLASS(PauseSubState)

    // Where the player character stood on screen when the song paused.
    Float x = 0;
    Float y = 0;
    Int updates = 0;

    void construct(Float x, Float y);
    void update(Float elapsed) override;
};
