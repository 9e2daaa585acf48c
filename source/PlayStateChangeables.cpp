/*
 * Gives the play options their storage and registers each under its own name for reflection; the
 * zeros and falses hold only until PlayState::create copies the settings over them.
 */
#include "source/PlayStateChangeables.h"

Bool PlayStateChangeables::useDownscroll = false;
Int PlayStateChangeables::safeFrames = 0;
Float PlayStateChangeables::scrollSpeed = 0;
Bool PlayStateChangeables::botPlay = false;
Bool PlayStateChangeables::Optimize = false;

RT_REFLECT(PlayStateChangeables, "PlayStateChangeables", rt::Object) {
    r.staticField("useDownscroll", &PlayStateChangeables::useDownscroll);
    r.staticField("safeFrames", &PlayStateChangeables::safeFrames);
    r.staticField("scrollSpeed", &PlayStateChangeables::scrollSpeed);
    r.staticField("botPlay", &PlayStateChangeables::botPlay);
    r.staticField("Optimize", &PlayStateChangeables::Optimize);
}
