#pragma once
// The play options in force for the song being played: copied from the settings when a song
// starts, overridden by a replay, read during play instead of the settings. Never
// instantiated; reflected as a class of statics.

#include "runtime/Numbers.h"
#include "runtime/Reflect.h"

class PlayStateChangeables : public rt::Object {
    RT_CLASS(PlayStateChangeables)

    static Bool useDownscroll;
    static Int safeFrames;    // hit window in frames at 60 Hz
    static Float scrollSpeed; // exactly 1: the chart's own speed
    static Bool botPlay;
    static Bool Optimize;

    PlayStateChangeables() = delete;
};
