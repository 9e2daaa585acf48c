#pragma once
// The abstract base of a tile map: a positioned, immovable object that others are tested
// against. The tile queries belong to a derived map; in the base they raise errors.

#include "nexus/NxObject.h"
#include "runtime/Dynamic.h"

class NxBaseTilemap : public NxObject {
    RT_CLASS(NxBaseTilemap)

    ArrayRef<rt::Dynamic> _tileObjects;
    ArrayRef<Int> _data;

    void construct();

    // Raises "getTileIndexByCoords must be implemented" in the base.
    virtual Int getTileIndexByCoords(NxPoint* point);
    // Raises "overlapsWithCallback must be implemented" in the base.
    virtual Bool overlapsWithCallback(Ref<NxObject> object, rt::Function callback = nullptr,
                                      Bool flip = false, NxPoint* position = nullptr);
    void destroy() override;
    Bool overlaps(Ref<NxBasic> objectOrGroup, Bool inScreenSpace = false,
                  Ref<NxCamera> camera = nullptr) override;
    Bool tilemapOverlapsCallback(Ref<NxBasic> objectOrGroup, Float x = 0, Float y = 0,
                                 Bool inScreenSpace = false, Ref<NxCamera> camera = nullptr);
    Bool overlapsPoint(NxPoint* point, Bool inScreenSpace = false, Ref<NxCamera> camera = nullptr) override;
    // Raises "getTileIndexByCoords must be implemented" in the base.
    virtual Bool tileAtPointAllowsCollisions(NxPoint* point);
};
