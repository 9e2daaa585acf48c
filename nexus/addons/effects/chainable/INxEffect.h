#pragma once
// A bitmap effect of an effect sprite's chain: it advances its own animation, transforms a
// bitmap (in place or into another one) and may move the image by an offset.

#include "nexus/math/NxPoint.h"
#include "nexus/util/INxDestroyable.h"
#include "platform/display/BitmapData.h"

class INxEffect : public INxDestroyable {
public:
    // Only an active effect updates, applies and moves the image.
    virtual Bool get_active() = 0;
    virtual Bool set_active(Bool value) = 0;
    // How far the effect moves the image; null for not at all.
    virtual NxPoint* get_offset() = 0;
    virtual NxPoint* set_offset(NxPoint* value) = 0;
    virtual void update(Float elapsed) = 0;
    virtual Ref<display::BitmapData> apply(const Ref<display::BitmapData>& bitmap) = 0;
};
