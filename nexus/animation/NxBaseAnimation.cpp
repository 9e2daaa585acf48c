/*
 * Stores an animation's frame index and hands each value set to the controller when this is its
 * current animation.
 */
#include "nexus/animation/NxBaseAnimation.h"

#include "nexus/animation/NxAnimationController.h"

void NxBaseAnimation::construct(NxAnimationController* parent, std::optional<std::string> name) {
    this->parent = parent;
    this->name = std::move(name);
    // Written directly, so building an animation never reaches the sprite's frame.
    curIndex = 0;
}

Int NxBaseAnimation::set_curIndex(Int value) {
    curIndex = value;
    if (parent && parent->_curAnim.get() == this) parent->set_frameIndex(value);
    return value;
}

void NxBaseAnimation::destroy() {
    // Without a parent, a later set_curIndex only stores its value.
    parent = nullptr;
    name.reset();
}

RT_REFLECT(NxBaseAnimation, "nexus.animation.NxBaseAnimation", rt::Object) {
    r.field("parent", &NxBaseAnimation::parent);
    r.field("name", &NxBaseAnimation::name);
    r.property("curIndex", &NxBaseAnimation::curIndex, &NxBaseAnimation::set_curIndex);
    r.method("set_curIndex", &NxBaseAnimation::set_curIndex);
    r.method("destroy", &NxBaseAnimation::destroy);
}
