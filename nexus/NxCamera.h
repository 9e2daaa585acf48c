#pragma once
// The camera. Only what the object model needs exists so far: the default camera list
// that objects without cameras of their own draw on.

#include "nexus/NxBasic.h"

class NxCamera : public NxBasic {
    RT_CLASS(NxCamera)

    // Kept equal to the camera list's default cameras; a group swaps it while drawing.
    static ArrayRef<Ref<NxCamera>> _defaultCameras;
};
