#pragma once
// A sprite whose picture is one bitmap into which the sprites of its own group are stamped
// every `delay` draws; before each stamping the whole bitmap is faded through a colour
// transform, so that moving sprites leave fading traces. The group's sprites are drawn only
// into the bitmap, and the area does not update them. Its width and height are the bitmap's
// size, not a hitbox.

#include <optional>

#include "nexus/NxSprite.h"
#include "nexus/group/NxTypedGroup.h"

class NxTrailArea : public NxSprite {
    RT_CLASS(NxTrailArea)

    Int delay = 2;             // draws between two redraws; 0 and 1 redraw on every draw
    Bool simpleRender = false; // plain copies: no scale, rotation, blend or smoothing
    std::optional<display::BlendMode> blendMode;
    Ref<NxTypedGroup<NxSprite>> group;
    Float redMultiplier = 1;
    Float greenMultiplier = 1;
    Float blueMultiplier = 1;
    Float alphaMultiplier = 0.8;
    Float redOffset = 0;
    Float greenOffset = 0;
    Float blueOffset = 0;
    Float alphaOffset = 0;
    Int _counter = 0;
    Float _width = 1;
    Float _height = 1;
    Ref<display::BitmapData> _areaPixels;

    // A size of 0 or less is the game's size along that axis.
    void construct(Int x = 0, Int y = 0, Int width = 0, Int height = 0, Float alphaMultiplier = 0.8,
                   Int delay = 2, Bool simpleRender = false, Bool antialiasing = false,
                   std::optional<display::BlendMode> trailBlendMode = std::nullopt);

    // ---- overrides, in slot order ----
    void destroy() override;
    void draw() override;
    Float set_width(Float value) override;
    Float set_height(Float value) override;
    Float get_width() override;
    Float get_height() override;

    // ---- plain operations ----
    // A new, transparent bitmap unless the size is the current one; the sprite shows it from
    // the next redraw.
    void setSize(Float width, Float height);

private:
    Bool _sized = false; // the object's own construction sets its hitbox size, not the area's
    void redraw();
    void stampMember(NxSprite& member);
    static Ref<display::BitmapData> blank(Float width, Float height);
};
