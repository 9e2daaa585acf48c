#include "nexus/system/frontEnds/CameraFrontEnd.h"

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"

Ref<NxCamera> CameraFrontEnd::add(Ref<NxCamera> camera, Bool defaultDrawTarget) {
    if (!camera) return camera;
    for (const auto& listed : *list)
        if (listed == camera) return camera;
    // The camera's display sprite goes into the game below its input container here.
    camera->ID = static_cast<Int>(list->size());
    list->push_back(camera);
    if (defaultDrawTarget) defaults->push_back(camera);
    return camera;
}

void CameraFrontEnd::reset(Ref<NxCamera> newCamera) {
    // Taken out first: a camera's destroy may look at the list.
    std::vector<Ref<NxCamera>> old;
    old.swap(*list);
    for (auto& camera : old)
        if (camera && camera != newCamera) camera->destroy();
    defaults->clear();
    NxCamera::_defaultCameras = defaults;
    if (!newCamera) newCamera = make<NxCamera>();
    NxG::camera = add(newCamera);
}

void CameraFrontEnd::resize() {
    // Each camera's onResize joins here with the cameras' view rules.
}

NxColor CameraFrontEnd::get_bgColor() const {
    return NxG::camera ? NxG::camera->bgColor : NxColor(0xFF000000u);
}

NxColor CameraFrontEnd::set_bgColor(NxColor value) {
    for (const auto& camera : *list)
        if (camera) camera->bgColor = value;
    return value;
}

// The list is walked by index with its length read again after each call, so a camera
// added during the walk is visited in the same pass.
void CameraFrontEnd::update(Float elapsed) {
    for (size_t i = 0; i < list->size(); ++i) {
        Ref<NxCamera> camera = (*list)[i];
        if (camera && camera->exists && camera->active) camera->update(elapsed);
    }
}

void CameraFrontEnd::lock() {
    for (size_t i = 0; i < list->size(); ++i) {
        Ref<NxCamera> camera = (*list)[i];
        if (!camera || !camera->exists || !camera->visible) continue;
        // Only the tile path is built: the game always renders through GL.
        camera->clearDrawStack(); // the canvas's graphics are cleared with it
        const uint32_t argb = static_cast<uint32_t>(camera->bgColor.value);
        camera->fill(NxColor(argb & 0xFFFFFFu), camera->useBgAlphaBlending, ((argb >> 24) & 0xFFu) / 255.0);
    }
}

void CameraFrontEnd::render() {
    for (size_t i = 0; i < list->size(); ++i) {
        Ref<NxCamera> camera = (*list)[i];
        if (camera && camera->exists && camera->visible) camera->render();
    }
}

void CameraFrontEnd::unlock() {
    for (size_t i = 0; i < list->size(); ++i) {
        Ref<NxCamera> camera = (*list)[i];
        if (camera && camera->exists && camera->visible) camera->drawFX();
    }
}

RT_REFLECT(CameraFrontEnd, "nexus.system.frontEnds.CameraFrontEnd", rt::Object) {
    r.field("list", &CameraFrontEnd::list);
    r.field("defaults", &CameraFrontEnd::defaults);
    r.field("useBufferLocking", &CameraFrontEnd::useBufferLocking);
    r.computed("bgColor", &CameraFrontEnd::get_bgColor, &CameraFrontEnd::set_bgColor);
    r.method("reset", &CameraFrontEnd::reset);
}
