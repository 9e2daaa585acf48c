#pragma once
// The button whose label is any ready-made sprite.

#include "nexus/ui/NxTypedButton.h"

class NxSpriteButton : public NxTypedButton<NxSprite> {
    RT_CLASS(NxSpriteButton)

    void construct(Float x = 0, Float y = 0, const Ref<NxSprite>& label = nullptr,
                   NxButtonEvent::Callback onClick = nullptr);
};
