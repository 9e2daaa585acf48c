#pragma once
// The "fade" effect: one sprite in the record's colour that fades in or out (direction
// (0, 0)) or slides across the screen with a soft gradient edge, along an axis or a
// diagonal. Its start places the sprite itself, so setStatus stays empty.

#include <string>

#include "nexus/addons/transition/TransitionEffect.h"
#include "platform/display/BitmapData.h"

class NxTween;

class TransitionFade : public TransitionEffect {
    RT_CLASS(TransitionFade)

    Ref<NxSprite> back;    // the curtain; the group's only member
    std::string tweenStr;  // "alpha", "x" or "y"
    std::string tweenStr2; // "y" for a diagonal, else as it was
    Float tweenValStart = 0;
    Float tweenValStart2 = 0;
    Float tweenValEnd = 0;
    Float tweenValEnd2 = 0;

    void construct(Ref<TransitionData> data);

    void destroy() override;
    void start(Int status) override;

    // A sprite at the region's corner: a solid rectangle, a strip with a gradient edge, or
    // the diagonal gradient, by the signs of the offsets.
    Ref<NxSprite> makeSprite(Float offsetX, Float offsetY, const NxRect& region);
    // A new bitmap of three times the game size: the record's colour, fading out along the
    // diagonal over its lower-right two thirds.
    Ref<display::BitmapData> getGradient();
    void setTweenValues(Int status, Float dx, Float dy);
    void finishTween(NxTween* tween);
};
