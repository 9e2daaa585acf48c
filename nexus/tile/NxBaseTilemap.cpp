/*
 * Routes overlap tests against a tile map to the tile queries of a derived map. Groups are walked
 * through a callback, plain objects and other tile maps go to overlapsWithCallback, and points go
 * to tileAtPointAllowsCollisions. The base versions of these queries throw, so a derived map must
 * override them before a test can reach them.
 */
#include "nexus/tile/NxBaseTilemap.h"

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/group/NxTypedGroup.h"
#include "runtime/Error.h"

void NxBaseTilemap::construct() {
    _tileObjects = rt::newArray<rt::Dynamic>();
    NxObject::construct();
    nexusType = NxType::TILEMAP;
    set_immovable(true);
    set_moves(false);
}

Int NxBaseTilemap::getTileIndexByCoords(NxPoint*) {
    throw rt::Error("getTileIndexByCoords must be implemented");
}

Bool NxBaseTilemap::overlapsWithCallback(Ref<NxObject>, rt::Function, Bool, NxPoint*) {
    throw rt::Error("overlapsWithCallback must be implemented");
}

Bool NxBaseTilemap::tileAtPointAllowsCollisions(NxPoint* point) {
    // Overriding getTileIndexByCoords alone is not enough: its result is dropped here and the
    // throw follows.
    getTileIndexByCoords(point);
    throw rt::Error("getTileIndexByCoords must be implemented");
}

void NxBaseTilemap::destroy() {
    _data = nullptr;
    NxObject::destroy();
}

Bool NxBaseTilemap::overlaps(Ref<NxBasic> objectOrGroup, Bool inScreenSpace, Ref<NxCamera> camera) {
    // Members of a group come back through tilemapOverlapsCallback with the same screen flag and
    // camera.
    if (NxTypedGroupBase* group = NxTypedGroupBase::resolveGroup(objectOrGroup.get())) {
        return NxTypedGroupBase::overlaps(
            [this](Ref<NxBasic> member, Float cx, Float cy, Bool screen, Ref<NxCamera> cam) {
                return tilemapOverlapsCallback(member, cx, cy, screen, cam);
            },
            group, 0, 0, inScreenSpace, camera);
    }
    // The screen flag and camera are not passed on: the test runs with the default arguments of
    // overlapsWithCallback.
    if (objectOrGroup &&
        (objectOrGroup->nexusType == NxType::OBJECT || objectOrGroup->nexusType == NxType::TILEMAP))
        return overlapsWithCallback(std::dynamic_pointer_cast<NxObject>(objectOrGroup));
    // Anything else is for a derived map to judge.
    return false;
}

Bool NxBaseTilemap::tilemapOverlapsCallback(Ref<NxBasic> objectOrGroup, Float, Float, Bool inScreenSpace,
                                            Ref<NxCamera> camera) {
    if (objectOrGroup &&
        (objectOrGroup->nexusType == NxType::OBJECT || objectOrGroup->nexusType == NxType::TILEMAP))
        return overlapsWithCallback(std::dynamic_pointer_cast<NxObject>(objectOrGroup));
    // A nested group is unpacked by going through overlaps again; the call is virtual, so a
    // derived map's override also judges members of other types.
    return overlaps(objectOrGroup, inScreenSpace, camera);
}

Bool NxBaseTilemap::overlapsPoint(NxPoint* point, Bool inScreenSpace, Ref<NxCamera> camera) {
    if (inScreenSpace && point) {
        if (!camera) camera = NxG::camera;
        if (camera && camera->scroll) point->subtractPoint(camera->scroll);
        // The destructor releases the point after the query has read it, and also when the query
        // throws, as the base version does.
        struct PutWeak {
            NxPoint* p;
            ~PutWeak() { NxPoint::putWeak(p); }
        } release{point};
        return tileAtPointAllowsCollisions(point);
    }
    return tileAtPointAllowsCollisions(point);
}

RT_REFLECT(NxBaseTilemap, "nexus.tile.NxBaseTilemap", NxObject) {
    r.field("_tileObjects", &NxBaseTilemap::_tileObjects);
    r.field("_data", &NxBaseTilemap::_data);
    r.method("getTileIndexByCoords", &NxBaseTilemap::getTileIndexByCoords);
    r.method("tileAtPointAllowsCollisions", &NxBaseTilemap::tileAtPointAllowsCollisions);
    r.method("tilemapOverlapsCallback", &NxBaseTilemap::tilemapOverlapsCallback,
             rt::defaults(0.0, 0.0, false, nullptr));
    r.factory();
}
