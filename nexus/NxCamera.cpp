#include "nexus/NxCamera.h"

#include "runtime/Reflect.h"

ArrayRef<Ref<NxCamera>> NxCamera::_defaultCameras = rt::newArray<Ref<NxCamera>>();

RT_REFLECT(NxCamera, "nexus.NxCamera", NxBasic) { r.staticField("_defaultCameras", &NxCamera::_defaultCameras); }
