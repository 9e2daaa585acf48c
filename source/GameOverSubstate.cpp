#include "source/GameOverSubstate.h"

#include "nexus/NxG.h"
#include "source/LoadingState.h"
#include "source/PlayState.h"

void GameOverSubstate::construct(Float x_, Float y_) {
    x = x_;
    y = y_;
    PlayState::loadRep = false;
    MusicBeatSubstate::construct();
}

void GameOverSubstate::update(Float elapsed) {
    MusicBeatSubstate::update(elapsed);
    Ref<Controls> controls = get_controls();
    if (!isEnding && controls && controls->get_ACCEPT()) {
        isEnding = true;
        NxG::switchState(LoadingState::getNextState(make<PlayState>()));
    }
}

RT_REFLECT(GameOverSubstate, "GameOverSubstate", MusicBeatSubstate) {
    r.field("x", &GameOverSubstate::x);
    r.field("y", &GameOverSubstate::y);
    r.field("isEnding", &GameOverSubstate::isEnding);
}
