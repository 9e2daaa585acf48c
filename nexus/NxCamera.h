#pragma once
// The camera. Only what the object model needs exists so far: the default camera list
// that objects without cameras of their own draw on, and the scroll, visible area and
// pixel-perfect flag that positioned objects read.

#include "nexus/NxBasic.h"
#include "nexus/math/NxPoint.h"

class NxCamera : public NxBasic {
    RT_CLASS(NxCamera)

    // Kept equal to the camera list's default cameras; a group swaps it while drawing.
    static ArrayRef<Ref<NxCamera>> _defaultCameras;

    NxPoint* scroll = nullptr; // pooled; taken at construction
    // The visible area in world units.
    Float viewOffsetX = 0;
    Float viewOffsetY = 0;
    Float viewOffsetWidth = 0;
    Float viewOffsetHeight = 0;
    Bool pixelPerfectRender = false;

    // Until the camera's view rules exist, the visible area is the game's size.
    void construct();
    // Gives the scroll point back to its pool.
    void destroy() override;
};
