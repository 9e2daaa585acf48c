#include "nexus/util/NxSpriteUtil.h"

// Defined in this order in one file, so the sprite exists before its graphics is read.
Ref<display::Sprite> NxSpriteUtil::flashGfxSprite = make<display::Sprite>();
Ref<display::Graphics> NxSpriteUtil::flashGfx = NxSpriteUtil::flashGfxSprite->graphics;
