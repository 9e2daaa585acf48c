#pragma once
// The tile strip of a tile transition: the graphic, the size of one frame and, when given,
// the frame rate of the tile animations. Its fields are reached by name as well.

#include <optional>

#include "nexus/graphics/NxGraphic.h"
#include "runtime/Reflect.h"

class TransitionTileData : public rt::Object {
    RT_CLASS(TransitionTileData)

    Ref<NxGraphic> asset; // none: the built-in diamond strip
    std::optional<Int> width;
    std::optional<Int> height;
    std::optional<Int> frameRate; // absent: the tile effect's own default

    void construct(Ref<NxGraphic> asset = nullptr, std::optional<Int> width = std::nullopt,
                   std::optional<Int> height = std::nullopt, std::optional<Int> frameRate = std::nullopt);
};
