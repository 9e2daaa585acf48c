#include "source/CutsceneTwoState.h"

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "runtime/Error.h"
#include "source/Paths.h"
#include "source/PlayState.h"

void CutsceneTwoState::construct() {
    video = make<MP4Handler>();
    MusicBeatState::construct();
}

void CutsceneTwoState::create() {
    TRACE(PlayState::storyWeek);
    MusicBeatState::create();
    if (PlayState::storyWeek == 0) {
        endIt();
        return;
    }
    NxG::camera->fade(NxColor(0xFF000000u), 0.8, true, nullptr, false);
    if (PlayState::storyWeek == 1) video->playMP4(Paths::video("endurancecutscene"), make<PlayState>());
}

void CutsceneTwoState::update(Float elapsed) {
    MusicBeatState::update(elapsed);
}

void CutsceneTwoState::endIt() {
    TRACE("ENDING");
    NxG::switchState(make<PlayState>());
}

RT_REFLECT(CutsceneTwoState, "CutsceneTwoState", MusicBeatState) {
    r.factory();
}
