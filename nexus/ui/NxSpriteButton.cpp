/*
 * Builds a button around a ready-made sprite, which may be null.
 */
#include "nexus/ui/NxSpriteButton.h"

void NxSpriteButton::construct(Float x, Float y, const Ref<NxSprite>& spriteLabel,
                               NxButtonEvent::Callback onClick) {
    NxTypedButton<NxSprite>::construct(x, y, std::move(onClick));
    // Shifted before set_label, which places the sprite at once; pressed ends at (-1, 5).
    for (NxPoint* offset : *labelOffsets)
        offset->set(offset->x - 1, offset->y + 4);
    set_label(spriteLabel);
}

RT_REFLECT(NxSpriteButton, "nexus.ui.NxSpriteButton", NxTypedButton<NxSprite>) {
    r.factory();
}
