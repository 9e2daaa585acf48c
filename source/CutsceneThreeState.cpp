#include "source/CutsceneThreeState.h"

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "runtime/Error.h"
#include "source/Paths.h"
#include "source/PlayState.h"

void CutsceneThreeState::construct() {
    video = make<MP4Handler>();
    MusicBeatState::construct();
}

void CutsceneThreeState::create() {
    TRACE(PlayState::storyWeek);
    MusicBeatState::create();
    if (PlayState::storyWeek == 0) {
        endIt();
        return;
    }
    NxG::camera->fade(NxColor(0xFF000000u), 0.8, true, nullptr, false);
    if (PlayState::storyWeek == 1) video->playMP4(Paths::video("vocacutscene"), make<PlayState>());
}

void CutsceneThreeState::update(Float elapsed) {
    MusicBeatState::update(elapsed);
}

void CutsceneThreeState::endIt() {
    TRACE("ENDING");
    NxG::switchState(make<PlayState>());
}

RT_REFLECT(CutsceneThreeState, "CutsceneThreeState", MusicBeatState) {
    r.factory();
}
