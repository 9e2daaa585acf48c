#pragma once
// A scratch vector sprite for drawing outlines (the debugger's interaction tools use it).

#include "platform/display/Graphics.h"
#include "platform/display/Sprite.h"

class NxSpriteUtil {
public:
    // Made once at start-up.
    static Ref<display::Sprite> flashGfxSprite;
    // flashGfxSprite's graphics.
    static Ref<display::Graphics> flashGfx;
};
