#pragma once
// A display object's matrix and colour transform as values: reading gives a copy, and the
// object changes only when a transform is assigned back.

#include "platform/display/ColorTransform.h"
#include "platform/display/Matrix.h"

namespace display {

class DisplayObject;

class Transform : public rt::Object {
public:
    void construct(const Ref<DisplayObject>& owner) { owner_ = owner; }

    Ref<ColorTransform> get_colorTransform() const;
    Ref<ColorTransform> set_colorTransform(const Ref<ColorTransform>& value);
    Ref<Matrix> get_matrix() const;
    Ref<Matrix> set_matrix(const Ref<Matrix>& value);
    // Up to the stage (or the topmost parent).
    Ref<Matrix> get_concatenatedMatrix() const;
    Ref<ColorTransform> get_concatenatedColorTransform() const;

private:
    WeakRef<DisplayObject> owner_;
};

} // namespace display
