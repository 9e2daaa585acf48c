#pragma once
// A point on the game screen that can be expressed against any camera: the base of the
// mouse and of the touch points. The owner sets the position in game pixels; the screen
// and world positions against the main camera follow from it.

#include "nexus/NxBasic.h"
#include "nexus/math/NxPoint.h"

class NxCamera;

class NxPointer : public rt::Object {
    RT_CLASS(NxPointer)

    // Against the main camera, truncated toward zero: world and screen position.
    Int x = 0;
    Int y = 0;
    Int screenX = 0;
    Int screenY = 0;
    // In game pixels, before any camera.
    Int _globalScreenX = 0;
    Int _globalScreenY = 0;

    // Scratch point of the operations below, outside the point pool.
    static NxPoint* cachedPoint();

    // The point (default: one from the pool) set to the position on the camera's screen
    // (default: the main camera; without any camera, the position in game pixels).
    NxPoint* getScreenPosition(Ref<NxCamera> camera = nullptr, NxPoint* point = nullptr);
    // The same plus the camera's scroll.
    NxPoint* getWorldPosition(Ref<NxCamera> camera = nullptr, NxPoint* point = nullptr);
    NxPoint* getPosition(NxPoint* point = nullptr);
    // Whether the pointer is over the object, or over an existing member of the group
    // (every member is asked). An object that is not positioned is never under it.
    Bool overlaps(const Ref<NxBasic>& objectOrGroup, Ref<NxCamera> camera = nullptr);
    void updatePositions();

    // Sets the position in game pixels from one in the game object's own pixels, taking out
    // the scale mode's scale. An axis whose scale is 0 (a window of no area) keeps its
    // position.
    void setGlobalScreenPosition(Float gameObjectX, Float gameObjectY);
};
