/*
 * Turns a sprite's angle into the index of a pre-rendered frame. construct works out how many
 * frames make a full turn, set_angle wraps and rounds the angle to one of them, and set_curIndex
 * hands the index to the controller.
 */
#include "nexus/animation/NxPrerotatedAnimation.h"

#include <cmath>
#include <cstdint>

#include "nexus/animation/NxAnimationController.h"
#include "runtime/Error.h"

void NxPrerotatedAnimation::construct(NxAnimationController* parent, Float baked) {
    NxBaseAnimation::construct(parent, std::string(PREROTATED));
    angle = 0;
    this->baked = baked;
    // Rounds to the nearest count: baked 22.5 gives floor(16.5) = 16.
    rotations = rt::floatToInt(std::floor(360 / baked + 0.5));
}

Int NxPrerotatedAnimation::set_curIndex(Int value) {
    curIndex = value;
    if (parent) parent->set_frameIndex(value);
    return value;
}

Float NxPrerotatedAnimation::set_angle(Float value) {
    if (std::isnan(value)) throw rt::Error("angle must not be NaN");
    const Int oldIndex = curIndex;
    Int a = rt::floatToInt(std::floor(std::fmod(value, 360))); // -359 .. 359; infinities give 0
    while (a < 0)
        a += 360;
    if (rotations == 0) throw rt::Error("Mod by 0 Error.");
    // In 64 bits: the lowest Int modulo -1 overflows in 32.
    const std::int64_t index =
        static_cast<std::int64_t>(rt::floatToInt(std::floor(a / baked + 0.5))) % rotations;
    // With baked 45 and 8 rotations, 350 gives floor(8.28) = 8, which wraps to 0, and -90 becomes
    // 270 and gives 6.
    if (index != oldIndex) set_curIndex(static_cast<Int>(index));
    angle = value;
    return value;
}

RT_REFLECT(NxPrerotatedAnimation, "nexus.animation.NxPrerotatedAnimation", NxBaseAnimation) {
    r.field("rotations", &NxPrerotatedAnimation::rotations);
    r.field("baked", &NxPrerotatedAnimation::baked);
    r.property("angle", &NxPrerotatedAnimation::angle, &NxPrerotatedAnimation::set_angle);
    r.method("set_curIndex", &NxPrerotatedAnimation::set_curIndex);
    r.method("set_angle", &NxPrerotatedAnimation::set_angle);
}
