#pragma once
// The first state of the game: the title screen. Its create does the game's one-time
// start-up work: the player's controls, Discord presence, the settings store and its
// defaults. The title's scene and intro are still to be built on it.

#include "nexus/NxState.h"

class TitleState : public NxState {
    RT_CLASS(TitleState)

    void create() override;
};
