/*
 * Reads and writes a display object's transforms through a weak reference, locked afresh in each
 * call, so a Transform neither keeps its owner alive nor depends on it surviving.
 */
#include "platform/display/Transform.h"

#include "platform/display/DisplayObject.h"

namespace display {

Ref<ColorTransform> Transform::get_colorTransform() const {
    auto o = owner_.lock();
    // Once the owner is gone, reads yield a default-constructed transform.
    return o ? o->colorTransformValue().clone() : make<ColorTransform>();
}

Ref<ColorTransform> Transform::set_colorTransform(const Ref<ColorTransform>& value) {
    if (auto o = owner_.lock(); o && value) o->setColorTransformValue(*value);
    return value;
}

Ref<Matrix> Transform::get_matrix() const {
    auto o = owner_.lock();
    return o ? o->localMatrix().clone() : make<Matrix>();
}

Ref<Matrix> Transform::set_matrix(const Ref<Matrix>& value) {
    // A null value or a gone owner changes nothing; the argument is still returned.
    if (auto o = owner_.lock(); o && value) o->setLocalMatrix(*value);
    return value;
}

Ref<Matrix> Transform::get_concatenatedMatrix() const {
    auto o = owner_.lock();
    return o ? o->worldMatrix().clone() : make<Matrix>();
}

Ref<ColorTransform> Transform::get_concatenatedColorTransform() const {
    auto o = owner_.lock();
    return o ? o->worldColorTransform().clone() : make<ColorTransform>();
}

} // namespace display
