#pragma once
// The volume overlay at the top of the window: a dark panel, "VOLUME" and ten bars, as many
// lit as the volume has tenths. show() beeps and puts it in view for one second; then it
// rises out of view, and once hidden it writes volume and mute to the bound save again (the
// keys wrote them as they changed). The game object updates it each frame event while it is active.

#include <vector>

#include "platform/display/Bitmap.h"
#include "platform/display/Sprite.h"

class NxSoundTray : public display::Sprite {
public:
    Bool active = false;                     // wants update calls
    Float _timer = 0;                        // seconds left before the rise starts
    std::vector<Ref<display::Bitmap>> _bars; // bar 0 is the lowest step
    Int _width = 80;
    Float _defaultScale = 2.0;

    void construct();

    void show(Bool silent = false);
    // Milliseconds of the frame.
    void update(Float elapsedMs);
    void screenCenter();
};
