/*
 * Stores the settings of a tile strip exactly as given and makes them reachable by name. Sizes are
 * not checked here: absent or non-positive ones are caught when the tiles are built.
 */
#include "nexus/addons/transition/TransitionTileData.h"

void TransitionTileData::construct(Ref<NxGraphic> asset_, std::optional<Int> width_,
                                   std::optional<Int> height_, std::optional<Int> frameRate_) {
    asset = std::move(asset_);
    width = width_;
    height = height_;
    frameRate = frameRate_;
}

RT_REFLECT(TransitionTileData, "nexus.addons.transition.TransitionTileData", rt::Object) {
    r.field("asset", &TransitionTileData::asset);
    r.field("width", &TransitionTileData::width);
    r.field("height", &TransitionTileData::height);
    r.field("frameRate", &TransitionTileData::frameRate);
    r.factory();
}
