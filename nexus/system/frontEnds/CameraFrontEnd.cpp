/*
 * Changes the camera list, the default cameras and the game's display children together, so that a
 * camera is added to or taken from them in one call. add and remove do this bookkeeping and notify
 * listeners last; reset is built on both and also sets NxG::camera. The passes walk the list and
 * leave the work to the cameras, skipping null entries. construct has to run first, since it
 * creates the arrays and signals the rest relies on.
 */
#include "nexus/system/frontEnds/CameraFrontEnd.h"

#include <algorithm>
#include <vector>

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/NxGame.h"
#include "nexus/util/NxDestroyUtil.h"
#include "platform/display/Sprite.h"

void CameraFrontEnd::construct() {
    useBufferLocking = false;
    cameraResized = make<NxSignal1<Ref<NxCamera>>>();
    cameraRemoved = make<NxSignal1<Ref<NxCamera>>>();
    cameraAdded = make<NxSignal1<Ref<NxCamera>>>();
    defaults = rt::newArray<Ref<NxCamera>>();
    list = rt::newArray<Ref<NxCamera>>();
    NxCamera::_defaultCameras = defaults;
}

Ref<NxCamera> CameraFrontEnd::add(Ref<NxCamera> camera, Bool defaultDrawTarget) {
    if (!camera) return camera;
    // Listed twice, a camera would be updated, drawn and destroyed twice.
    if (std::find(list->begin(), list->end(), camera) != list->end()) return camera;
    // The sprite takes the input container's index and pushes the container up by one: with the
    // container at 2, the sprite goes to 2 and the container to 3. The next camera then lands at
    // 3, above this one and still below the input.
    if (NxG::game && camera->flashSprite && NxG::game->_inputContainer)
        NxG::game->addChildAt(camera->flashSprite, NxG::game->getChildIndex(NxG::game->_inputContainer));
    list->push_back(camera);
    if (defaultDrawTarget) defaults->push_back(camera);
    camera->ID = static_cast<Int>(list->size()) - 1;
    cameraAdded->dispatch1(camera);
    return camera;
}

void CameraFrontEnd::remove(Ref<NxCamera> camera, Bool destroyCamera) {
    if (!camera) return;
    auto found = std::find(list->begin(), list->end(), camera);
    if (found == list->end()) return;
    if (NxG::game) NxDestroyUtil::removeChild(NxG::game, camera->flashSprite);
    list->erase(found);
    auto asDefault = std::find(defaults->begin(), defaults->end(), camera);
    if (asDefault != defaults->end()) defaults->erase(asDefault);
    // Closes the gap in the numbers: of cameras 0, 1 and 2, removing 1 turns 2 into 1.
    if (NxG::renderTile)
        for (size_t i = 0; i < list->size(); ++i)
            if ((*list)[i]) (*list)[i]->ID = static_cast<Int>(i);
    // Listeners of cameraRemoved get a camera that is already off the list and, with
    // destroyCamera, already destroyed. The by-value parameter keeps the object alive while they
    // run.
    if (destroyCamera) camera->destroy();
    cameraRemoved->dispatch1(camera);
}

void CameraFrontEnd::reset(Ref<NxCamera> newCamera) {
    // The cameras listed when the reset began: a cameraRemoved listener that adds a camera
    // would otherwise never let the list empty. What listeners add meanwhile stays.
    const std::vector<Ref<NxCamera>> old(list->begin(), list->end());
    // A listener may already have removed a later camera of the snapshot; remove then finds it
    // unlisted and does nothing.
    for (const Ref<NxCamera>& camera : old)
        remove(camera, true);
    if (!newCamera) newCamera = make<NxCamera>(0, 0, NxG::width, NxG::height);
    // add dispatches cameraAdded before this assignment, so its listeners still find the previous
    // NxG::camera.
    NxG::camera = add(newCamera);
    newCamera->ID = 0;
    NxCamera::_defaultCameras = defaults;
}

void CameraFrontEnd::resize() {
    for (size_t i = 0; i < list->size(); ++i) {
        Ref<NxCamera> camera = (*list)[i];
        if (camera) camera->onResize();
    }
}

NxColor CameraFrontEnd::get_bgColor() const {
    return NxG::camera ? NxG::camera->bgColor : NxColor(0xFF000000u);
}

// Reaches only the cameras listed now; one added later keeps its own colour. The getter reads
// NxG::camera alone, not the list.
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
        camera->clearDrawStack();
        if (camera->canvas) camera->canvas->graphics->clear();
        // The packed colour is split into RGB and an alpha from 0 to 1: 0x80102030 fills with
        // 0x102030 at 128/255, about 0.5.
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

// A pass of its own, so every camera has rendered before the first effect is drawn.
void CameraFrontEnd::unlock() {
    for (size_t i = 0; i < list->size(); ++i) {
        Ref<NxCamera> camera = (*list)[i];
        if (camera && camera->exists && camera->visible) camera->drawFX();
    }
}

RT_REFLECT(CameraFrontEnd, "nexus.system.frontEnds.CameraFrontEnd", rt::Object) {
    r.field("list", &CameraFrontEnd::list);
    r.field("defaults", &CameraFrontEnd::defaults);
    r.field("cameraAdded", &CameraFrontEnd::cameraAdded);
    r.field("cameraRemoved", &CameraFrontEnd::cameraRemoved);
    r.field("cameraResized", &CameraFrontEnd::cameraResized);
    r.field("useBufferLocking", &CameraFrontEnd::useBufferLocking);
    r.computed("bgColor", &CameraFrontEnd::get_bgColor, &CameraFrontEnd::set_bgColor);
    r.method("add", &CameraFrontEnd::add);
    r.method("remove", &CameraFrontEnd::remove);
    r.method("reset", &CameraFrontEnd::reset);
    r.method("resize", &CameraFrontEnd::resize);
}
