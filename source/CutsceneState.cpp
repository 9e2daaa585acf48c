/*
 * Holds the choice by story week and the switch to the song that the cutscene screens share. Each
 * create passes its own player and video name to playForWeek.
 */
#include "source/CutsceneState.h"

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "runtime/Error.h"
#include "source/Paths.h"
#include "source/PlayState.h"

void CutsceneState::construct() {
    video = make<MP4Handler>();
    MusicBeatState::construct();
}

void CutsceneState::create() {
    TRACE(PlayState::storyWeek);
    MusicBeatState::create();
    CutsceneState::playForWeek(video, "loidcutscene");
}

void CutsceneState::update(Float elapsed) {
    MusicBeatState::update(elapsed);
}

void CutsceneState::endIt() {
    CutsceneState::toSong();
}

void CutsceneState::playForWeek(const Ref<MP4Handler>& video, const std::string& videoName) {
    if (PlayState::storyWeek == 0) {
        // The return keeps the fade from starting on a screen that is already being left.
        toSong();
        return;
    }
    NxG::camera->fade(NxColor(0xFF000000u), 0.8, true, nullptr, false);
    // The follow-up PlayState is constructed here, before playback begins.
    if (PlayState::storyWeek == 1) video->playMP4(Paths::video(videoName), make<PlayState>());
}

void CutsceneState::toSong() {
    TRACE("ENDING");
    NxG::switchState(make<PlayState>());
}

RT_REFLECT(CutsceneState, "CutsceneState", MusicBeatState) {
    r.factory();
}
