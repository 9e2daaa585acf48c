#pragma once
// Volume and pan of a sound channel. A channel copies the values when it is given a
// transform, so changing the object afterwards does nothing until it is assigned again.

#include "runtime/Numbers.h"
#include "runtime/Object.h"

namespace display {

class SoundTransform : public rt::Object {
public:
    Float volume = 1; // 0 silent .. 1 full
    Float pan = 0;    // -1 left .. 1 right

    void construct(Float vol = 1, Float panning = 0) {
        volume = vol;
        pan = panning;
    }
};

} // namespace display
