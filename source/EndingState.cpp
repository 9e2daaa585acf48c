/*
 * Fades the credits screen in and hands its video over to the main menu; the video handler is made
 * in construct, because create already plays through it.
 */
#include "source/EndingState.h"

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "runtime/Error.h"
#include "source/MainMenuState.h"
#include "source/Paths.h"
#include "source/PlayState.h"

void EndingState::construct() {
    video = make<MP4Handler>();
    MusicBeatState::construct();
}

void EndingState::create() {
    TRACE(PlayState::storyWeek);
    MusicBeatState::create();
    NxG::camera->fade(NxColor(0xFF000000u), 0.8, true, nullptr, false);
    // The menu state is built here, before playback starts, not when the video ends.
    video->playMP4(Paths::video("creditsend"), make<MainMenuState>());
}

void EndingState::update(Float elapsed) {
    MusicBeatState::update(elapsed);
}

void EndingState::endIt() {
    TRACE("ENDING");
    NxG::switchState(make<PlayState>());
}

RT_REFLECT(EndingState, "EndingState", MusicBeatState) {
    r.factory();
}
