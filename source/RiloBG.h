#pragma once
// The menus' animated background: a sprite group of fifteen layers built once (three enlarged
// backdrops, one of them swaying, a turning circle pattern, ten scrolling line strips and a
// scrolling triangle strip). Tweens and the layers' velocities animate it; it has no frame
// logic of its own, and the group's scroll factor, alpha and cameras reach every layer.

#include "nexus/group/NxTypedSpriteGroup.h"
#include "runtime/Array.h"

class RiloBG : public NxSpriteGroup {
    RT_CLASS(RiloBG)

    // Horizontal speeds of the line strips in pixels per second; the last entry is unused.
    ArrayRef<Int> velocityArray;

    void construct(Float x = 0, Float y = 0);
};
