#pragma once
// What every animation of a sprite has: its controller, its name and the frame index (a
// position in the sprite's frame collection) it shows. A change of that index reaches the
// sprite through the controller.

#include <optional>
#include <string>

#include "nexus/util/INxDestroyable.h"
#include "runtime/Reflect.h"

class NxAnimationController;

class NxBaseAnimation : public rt::Object, public INxDestroyable {
    RT_CLASS(NxBaseAnimation)

    NxAnimationController* parent = nullptr; // the owner; outlives its animations
    std::optional<std::string> name;
    Int curIndex = 0;

    void construct(NxAnimationController* parent, std::optional<std::string> name);

    // Shown on the sprite only while this is the controller's current animation.
    virtual Int set_curIndex(Int value);
    void destroy() override;
};
