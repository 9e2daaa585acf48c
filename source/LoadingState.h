#pragma once
// How the screens move on to the next one: the asset level of the current story week is
// selected and, when asked, the music stopped, before the switch to the target. The class's
// own loading screen is never opened by the game, so only the helper exists here.

#include "source/MusicBeatState.h"

class LoadingState : public MusicBeatState {
    RT_CLASS(LoadingState)

    // Selects the level "week" + PlayState::storyWeek, stops the music when asked, and returns
    // the target itself.
    static Ref<NxState> getNextState(Ref<NxState> target, Bool stopMusic = false);
};
