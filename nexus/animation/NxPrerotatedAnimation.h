#pragma once
// The animation of a sprite whose frames are pre-rendered rotations: the sprite's angle picks
// the frame, one every `baked` degrees.

#include "nexus/animation/NxBaseAnimation.h"

class NxPrerotatedAnimation : public NxBaseAnimation {
    RT_CLASS(NxPrerotatedAnimation)

    static constexpr const char* PREROTATED = "prerotated_animation";

    Int rotations = 0;
    Float baked = 0;
    Float angle = 0;

    void construct(NxAnimationController* parent, Float baked);

    // Shown on the sprite whether or not a named animation is current.
    Int set_curIndex(Int value) override;
    // Raises "angle must not be NaN", or "Mod by 0 Error." when there are no rotations; the
    // angle is then not stored.
    Float set_angle(Float value);
};
