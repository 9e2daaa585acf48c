/*
 * Supplies only a player and the name "vocacutscene" to the shared cutscene flow: after the base
 * create, CutsceneState::playForWeek decides by story week, and endIt goes through
 * CutsceneState::toSong.
 */
#include "source/CutsceneThreeState.h"

#include "runtime/Error.h"
#include "source/CutsceneState.h"
#include "source/PlayState.h"

void CutsceneThreeState::construct() {
    video = make<MP4Handler>();
    MusicBeatState::construct();
}

void CutsceneThreeState::create() {
    TRACE(PlayState::storyWeek);
    MusicBeatState::create();
    CutsceneState::playForWeek(video, "vocacutscene");
}

void CutsceneThreeState::update(Float elapsed) {
    MusicBeatState::update(elapsed);
}

void CutsceneThreeState::endIt() {
    CutsceneState::toSong();
}

RT_REFLECT(CutsceneThreeState, "CutsceneThreeState", MusicBeatState) {
    r.factory();
}
