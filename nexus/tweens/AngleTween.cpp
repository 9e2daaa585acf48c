/*
 * Turns the progress that NxTween::update leaves in scale into an angle and applies it to an
 * optional object. The angle is computed from the stored start and range every time, so rounding
 * errors do not add up.
 */
#include "nexus/tweens/AngleTween.h"

#include <cmath>

#include "nexus/NxObject.h"

AngleTween* AngleTween::tween(Float fromAngle, Float toAngle, Float duration, Ref<NxObject> sprite) {
    angle = fromAngle;
    _start = fromAngle;
    this->duration = duration;
    _range = toAngle - fromAngle;
    this->sprite = std::move(sprite);
    // The object takes the start angle at once, before any update; 450 is set as 90, -450 as -90.
    if (this->sprite) this->sprite->set_angle(std::fmod(fromAngle, 360));
    start();
    return this;
}

void AngleTween::update(Float elapsed) {
    NxTween::update(elapsed);
    angle = _start + _range * scale;
    if (Ref<NxObject> target = sprite) target->set_angle(std::fmod(angle, 360));
}

Bool AngleTween::isTweenOf(const rt::Dynamic& object, const std::optional<std::string>& field) {
    // Compares identity, not content.
    return sprite && object.isObject() && object.asObject().get() == static_cast<rt::Object*>(sprite.get()) &&
           (!field || *field == "angle");
}

void AngleTween::destroy() {
    NxTween::destroy();
    sprite = nullptr;
}

RT_REFLECT(AngleTween, "nexus.tweens.AngleTween", NxTween) {
    r.field("angle", &AngleTween::angle);
    r.field("sprite", &AngleTween::sprite);
    r.field("_start", &AngleTween::_start);
    r.field("_range", &AngleTween::_range);
}
