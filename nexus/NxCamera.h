#pragma once
// The camera. Only what the object model needs exists so far: the default camera list
// that objects without cameras of their own draw on, and the scroll, visible area and
// pixel-perfect flag that positioned objects read.

#include "nexus/NxBasic.h"
#include "nexus/math/NxPoint.h"
#include "nexus/util/NxColor.h"

class NxCamera : public NxBasic {
    RT_CLASS(NxCamera)

    // Kept equal to the camera list's default cameras; a group swaps it while drawing.
    static ArrayRef<Ref<NxCamera>> _defaultCameras;

    NxPoint* scroll = nullptr; // pooled; taken at construction
    // Position and size in game pixels, and the zoom, current and as created; the pointer
    // maps its position through them.
    Float x = 0;
    Float y = 0;
    Int width = 0;
    Int height = 0;
    Float zoom = 1;
    Float initialZoom = 1;
    // The visible area in world units.
    Float viewOffsetX = 0;
    Float viewOffsetY = 0;
    Float viewOffsetWidth = 0;
    Float viewOffsetHeight = 0;
    Bool pixelPerfectRender = false;

    // The zoom of new cameras; NxG::init sets it.
    static Float defaultZoom;
    NxColor bgColor = NxColor(0xFF000000u);
    Bool useBgAlphaBlending = false;

    // Until the camera's view rules exist, the camera and its visible area cover the game at the
    // default zoom.
    void construct();

    // The draw passes the camera list runs every frame; they do nothing until the camera
    // draws (batches, canvas, background fill, flash and fade).
    virtual void clearDrawStack() {}
    virtual void fill(NxColor color, Bool blendAlpha = true, Float fxAlpha = 1.0) {
        (void)color;
        (void)blendAlpha;
        (void)fxAlpha;
    }
    virtual void render() {}
    virtual void drawFX() {}
};
