/*
 * Keeps one position in game pixels and works out from it where that lies on a camera's screen and
 * in the world. An owner calls setGlobalScreenPosition and then updatePositions, which refreshes
 * the stored integers against the main camera; in the other order they would lag behind. The
 * position getters for a camera compute afresh from the game pixels, while getPosition and
 * overlaps use the stored world position.
 */
#include "nexus/input/mouse/NxPointer.h"

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/NxObject.h"
#include "nexus/group/NxTypedGroup.h"
#include "nexus/system/scaleModes/BaseScaleMode.h"

NxPoint* NxPointer::cachedPoint() {
    // One point shared by all pointers: its value holds only until the next operation that uses
    // it, so read it at once and do not keep it.
    static const Ref<NxPoint> point = make<NxPoint>();
    return point.get();
}

NxPoint* NxPointer::getScreenPosition(Ref<NxCamera> camera, NxPoint* point) {
    if (!camera) camera = NxG::camera;
    if (!point) point = NxPoint::get();
    if (!camera) {
        point->set_x(_globalScreenX);
        point->set_y(_globalScreenY);
        return point;
    }
    // Makes up for a zoom around the middle of the view. With camera x 0, width 320, initialZoom 1
    // and zoom 2, the shift is 1: position 100 gives (100 + 160) / 2 = 130, and the middle, 160,
    // stays 160. At the initial zoom the shift is 0.
    const Float zoomShift = camera->zoom - camera->initialZoom;
    point->set_x((_globalScreenX - camera->x + 0.5 * camera->width * zoomShift) / camera->zoom);
    point->set_y((_globalScreenY - camera->y + 0.5 * camera->height * zoomShift) / camera->zoom);
    return point;
}

NxPoint* NxPointer::getWorldPosition(Ref<NxCamera> camera, NxPoint* point) {
    if (!camera) camera = NxG::camera;
    if (!point) point = NxPoint::get();
    NxPoint* screen = getScreenPosition(camera, cachedPoint());
    const Float scrollX = camera && camera->scroll ? camera->scroll->x : 0;
    const Float scrollY = camera && camera->scroll ? camera->scroll->y : 0;
    // point may be the scratch point itself, as in updatePositions. That works because each axis
    // reads only its own coordinate before writing it.
    point->set_x(screen->x + scrollX);
    point->set_y(screen->y + scrollY);
    return point;
}

NxPoint* NxPointer::getPosition(NxPoint* point) {
    if (!point) point = NxPoint::get();
    return point->set(x, y);
}

Bool NxPointer::overlaps(const Ref<NxBasic>& objectOrGroup, Ref<NxCamera> camera) {
    if (NxTypedGroupBase* group = NxTypedGroupBase::resolveGroup(objectOrGroup.get())) {
        Bool result = false;
        // The recursive call stands to the left of the ||, so it runs even after a hit; swapped,
        // the members after the first hit would not be asked.
        group->walk([&](const Ref<NxBasic>& member) { result = overlaps(member, camera) || result; },
                    NxTypedGroupBase::Pass::Exists, false);
        return result;
    }
    auto* object = dynamic_cast<NxObject*>(objectOrGroup.get());
    if (!object) return false;
    NxPoint* point = cachedPoint();
    point->set(x, y);
    return object->overlapsPoint(point, true, camera);
}

void NxPointer::updatePositions() {
    NxPoint* point = getScreenPosition(nullptr, cachedPoint());
    screenX = rt::floatToInt(point->x);
    screenY = rt::floatToInt(point->y);
    // Reuses the scratch point, so the screen values had to be copied out before. The world
    // position starts from the untruncated screen position: 10.6 with a scroll of 0.6 gives 11,
    // where the truncated 10 would give 10.
    point = getWorldPosition(nullptr, cachedPoint());
    x = rt::floatToInt(point->x);
    y = rt::floatToInt(point->y);
}

void NxPointer::setGlobalScreenPosition(Float gameObjectX, Float gameObjectY) {
    const NxPoint* scale = NxG::scaleMode ? NxG::scaleMode->scale.get() : nullptr;
    const Float scaleX = scale ? scale->x : 1;
    const Float scaleY = scale ? scale->y : 1;
    // With a scale of 2, 301 becomes 150. The test keeps a zero scale out of the division, and
    // without a scale mode the factor is 1.
    if (scaleX > 0) _globalScreenX = rt::floatToInt(gameObjectX / scaleX);
    if (scaleY > 0) _globalScreenY = rt::floatToInt(gameObjectY / scaleY);
}

RT_REFLECT(NxPointer, "nexus.input.mouse.NxPointer", rt::Object) {
    r.field("x", &NxPointer::x);
    r.field("y", &NxPointer::y);
    r.field("screenX", &NxPointer::screenX);
    r.field("screenY", &NxPointer::screenY);
    r.field("_globalScreenX", &NxPointer::_globalScreenX);
    r.field("_globalScreenY", &NxPointer::_globalScreenY);
    r.method("getScreenPosition", &NxPointer::getScreenPosition, rt::defaults(nullptr, nullptr));
    r.method("getWorldPosition", &NxPointer::getWorldPosition, rt::defaults(nullptr, nullptr));
    r.method("getPosition", &NxPointer::getPosition, rt::defaults(nullptr));
    r.method("overlaps", &NxPointer::overlaps, rt::defaults(nullptr));
    r.method("updatePositions", &NxPointer::updatePositions);
}
