#pragma once
// The camera list (NxG.cameras). Only what the game loop and the facade call exists so far:
// the list and its default cameras, reset, the per-step update and the draw passes in the
// loop's order (lock: clear and fill; render; unlock: effects). Adding a camera's display
// sprite to the game, resize and the blit path join with the cameras themselves.

#include "nexus/NxBasic.h"
#include "nexus/util/NxColor.h"

class NxCamera;

class CameraFrontEnd : public rt::Object {
    RT_CLASS(CameraFrontEnd)

    ArrayRef<Ref<NxCamera>> list = rt::newArray<Ref<NxCamera>>();
    // The cameras of objects without cameras of their own; the same array as
    // NxCamera::_defaultCameras from the first reset on.
    ArrayRef<Ref<NxCamera>> defaults = rt::newArray<Ref<NxCamera>>();
    Bool useBufferLocking = false;

    Ref<NxCamera> add(Ref<NxCamera> camera, Bool defaultDrawTarget = true);
    // Every camera removed and destroyed; the given camera (or a new one covering the game)
    // becomes the one camera, NxG::camera and the one default camera.
    void reset(Ref<NxCamera> newCamera = nullptr);
    void resize();

    // The main camera's background, opaque black without one; writing sets every camera's.
    NxColor get_bgColor() const;
    NxColor set_bgColor(NxColor value);

    // The loop's per-step and per-draw passes over the cameras that exist and are active
    // (update) or visible (the draw passes).
    void update(Float elapsed);
    void lock();
    void render();
    void unlock();
};
