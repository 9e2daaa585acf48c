/*
 * Runs the shared cutscene flow with the name "endurancecutscene": the base create comes first,
 * then CutsceneState::playForWeek decides by story week whether to play, fade or move on.
 */
#include "source/CutsceneTwoState.h"

#include "runtime/Error.h"
#include "source/CutsceneState.h"
#include "source/PlayState.h"

void CutsceneTwoState::construct() {
    video = make<MP4Handler>();
    MusicBeatState::construct();
}

void CutsceneTwoState::create() {
    TRACE(PlayState::storyWeek);
    MusicBeatState::create();
    CutsceneState::playForWeek(video, "endurancecutscene");
}

void CutsceneTwoState::update(Float elapsed) {
    MusicBeatState::update(elapsed);
}

void CutsceneTwoState::endIt() {
    CutsceneState::toSong();
}

RT_REFLECT(CutsceneTwoState, "CutsceneTwoState", MusicBeatState) {
    r.factory();
}
