#pragma once
// The camera list (NxG::cameras): the cameras in drawing order, each one's display sprite in the
// game just below the input container, the default cameras objects without cameras of their
// own draw on, the cameras' numbering and one background colour for all. The loop's passes:
// update, then per draw lock (clear and fill), render, unlock (effects).

#include "nexus/NxBasic.h"
#include "nexus/util/NxColor.h"
#include "nexus/util/NxSignal.h"

class NxCamera;

class CameraFrontEnd : public rt::Object {
    RT_CLASS(CameraFrontEnd)

    ArrayRef<Ref<NxCamera>> list;
    // The same array as NxCamera::_defaultCameras from construction and every reset on.
    ArrayRef<Ref<NxCamera>> defaults;
    Ref<NxSignal1<Ref<NxCamera>>> cameraAdded;
    Ref<NxSignal1<Ref<NxCamera>>> cameraRemoved;
    Ref<NxSignal1<Ref<NxCamera>>> cameraResized; // dispatched by the camera itself
    Bool useBufferLocking = false;

    void construct();
    // A camera already listed is left where it is.
    Ref<NxCamera> add(Ref<NxCamera> camera, Bool defaultDrawTarget = true);
    // A camera not listed is ignored (and not destroyed).
    void remove(Ref<NxCamera> camera, Bool destroyCamera = true);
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
