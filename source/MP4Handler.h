#pragma once
// The MP4 video handler. For now only what building one does to the engine: the game stops
// pausing when the window loses focus, and the music playing is stopped. The player itself
// comes with video playback.

#include "runtime/Reflect.h"

class MP4Handler : public rt::Object {
    RT_CLASS(MP4Handler)

    void construct();
};
