#pragma once
// The compact settings screen opened from the main menu. For now it only plays the menus'
// wipes: the in-wipe as it opens, the out-wipe on back, whose end leads to a new main menu.

#include "source/MusicBeatState.h"
#include "source/menus/Transition.h"

class RiloOptions : public MusicBeatState {
    RT_CLASS(RiloOptions)

    Ref<menus::Transition> loadIn;
    Ref<menus::Transition> loadOut;
    Bool leaving = false; // back was pressed; the out-wipe is playing

    void construct(Ref<TransitionData> transIn = nullptr, Ref<TransitionData> transOut = nullptr);

    void create() override;
    void update(Float elapsed) override;
};
