#include "source/LoadingState.h"

#include "nexus/NxG.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "source/Paths.h"
#include "source/PlayState.h"

Ref<NxState> LoadingState::getNextState(Ref<NxState> target, Bool stopMusic) {
    Paths::setCurrentLevel("week" + std::to_string(PlayState::storyWeek));
    if (stopMusic && NxG::sound && NxG::sound->music) NxG::sound->music->stop();
    return target;
}

RT_REFLECT(LoadingState, "LoadingState", MusicBeatState) {
    r.staticMethod("getNextState", &LoadingState::getNextState, rt::defaults(false));
    r.factory();
}
