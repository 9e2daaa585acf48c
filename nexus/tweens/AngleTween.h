#pragma once
// Turns an object (a sprite) from one angle to another. `angle` runs over the whole range;
// the object's angle is kept within one turn, with the sign of the unreduced angle.

#include "nexus/tweens/NxTween.h"

class AngleTween : public NxTween {
    RT_CLASS(AngleTween)

    Float angle = 0; // degrees, not reduced
    // Any positioned object: its angle setter is virtual, so a sprite's own setter runs.
    Ref<NxObject> sprite;
    Float _start = 0;
    Float _range = 0;

    AngleTween* tween(Float fromAngle, Float toAngle, Float duration, Ref<NxObject> sprite = nullptr);

    void update(Float elapsed) override;
    Bool isTweenOf(const rt::Dynamic& object,
                   const std::optional<std::string>& field = std::nullopt) override;
    void destroy() override;
};
