#pragma once
// One batch of a camera's draw stack: everything drawn with one graphic, colour flags, blend
// mode, smoothing and shader between two changes of any of them. Items live for the whole run
// and are recycled through the free lists the cameras keep (NxCamera::_storageTilesHead and
// _storageTrianglesHead).

#include <optional>

#include "nexus/graphics/tile/NxDrawItemType.h"
#include "platform/display/BlendMode.h"
#include "runtime/Reflect.h"

class NxCamera;
class NxGraphic;

class NxDrawBaseItem : public rt::Object {
    RT_CLASS(NxDrawBaseItem)

    // Batches drawn in the current frame; the game's draw sets it to 0.
    static Int drawCalls;
    // Blend modes are told apart by value, not by number.
    static Int blendToInt(std::optional<display::BlendMode> blend) {
        (void)blend;
        return 0;
    }

    // The next item of the same kind (in a camera's frame list or in a free list).
    Ref<NxDrawBaseItem> nextTyped;
    // The next item of the camera's draw stack, in drawing order.
    Ref<NxDrawBaseItem> next;
    Ref<NxGraphic> graphics;
    Bool antialiasing = false;
    Bool colored = false;
    Bool hasColorOffsets = false;
    Int blending = 0;
    std::optional<display::BlendMode> blend;
    NxDrawItemType type = NxDrawItemType::TILES;

    // Clears the graphic, smoothing and links; the flags stay until the camera sets them.
    virtual void reset();
    // Counts one draw call; subclasses draw first.
    virtual void render(NxCamera* camera);
};
