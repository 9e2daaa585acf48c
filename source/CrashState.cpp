/*
 * Builds its player before the base construct and starts the video after the base create, handing
 * over an already constructed CrashState as the follow-up.
 */
#include "source/CrashState.h"

#include "runtime/Error.h"
#include "source/Paths.h"

void CrashState::construct() {
    video = make<MP4Handler>();
    MusicBeatState::construct();
}

void CrashState::create() {
    MusicBeatState::create();
    video->playMP4(Paths::video("tenvar"), make<CrashState>());
}

void CrashState::update(Float elapsed) {
    MusicBeatState::update(elapsed);
}

void CrashState::endIt() {
    TRACE("ENDING");
}

RT_REFLECT(CrashState, "CrashState", MusicBeatState) {
    r.factory();
}
