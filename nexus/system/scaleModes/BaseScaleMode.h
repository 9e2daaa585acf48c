#pragma once
// Fits the game's logical screen into the window: from the window size it computes the shown
// size, the scale from logical to window pixels and the game's position in the window, and
// moves the game there. This base stretches the game over the whole window.

#include "nexus/math/NxPoint.h"
#include "nexus/util/NxHorizontalAlign.h"
#include "nexus/util/NxVerticalAlign.h"

class BaseScaleMode : public rt::Object {
    RT_CLASS(BaseScaleMode)

    // Owned outside the point pool: the engine's scale mode is made during static
    // initialisation, possibly before the pool exists, and lives as long as the engine.
    Ref<NxPoint> deviceSize; // the window, as last measured
    Ref<NxPoint> gameSize;   // the game's size in window pixels
    Ref<NxPoint> scale;      // shown size over logical size
    Ref<NxPoint> offset;     // the game's position in the window
    NxHorizontalAlign horizontalAlign = NxHorizontalAlign::CENTER;
    NxVerticalAlign verticalAlign = NxVerticalAlign::CENTER;

    void construct();

    // The whole measurement; the one operation the rest of the engine calls.
    void onMeasure(Int width, Int height);
    virtual void updateGameSize(Int width, Int height);
    void updateDeviceSize(Int width, Int height);
    void updateScaleOffset();
    void updateOffsetX();
    void updateOffsetY();
    void updateGamePosition();
};
