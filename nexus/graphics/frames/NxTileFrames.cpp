/*
 * Cuts a graphic, or a rectangle of it, into a grid of equal tiles and hands the same grid out
 * again when asked for the same cutting. fromGraphic first calls findFrame, which runs equals on
 * the tile collections registered with the graphic. On a miss it floors the inputs, counts columns
 * and rows, and adds one unnamed frame per cell. Frames are added row by row, so the tile at a
 * given row and column has the index row * numCols + column.
 */
#include "nexus/graphics/frames/NxTileFrames.h"

#include <cmath>

#include "nexus/graphics/NxGraphic.h"
#include "nexus/util/NxDestroyUtil.h"

void NxTileFrames::construct(NxGraphic* parent_) {
    NxFramesCollection::construct(parent_, NxFrameCollectionType::TILES);
}

void NxTileFrames::destroy() {
    NxFramesCollection::destroy();
    atlasFrame = nullptr;
    region = NxDestroyUtil::put(region);
    tileSize = NxDestroyUtil::put(tileSize);
    tileSpacing = NxDestroyUtil::put(tileSpacing);
}

bool NxTileFrames::equals(NxPoint* size, NxRect* area, const Ref<NxFrame>& atlas, NxPoint* spacing,
                          NxPoint* borderSize) {
    // Nothing has been cut yet, so there is nothing to compare.
    if (!region && !atlasFrame) return false;
    if (!tileSize || !tileSpacing || !border) return false; // destroyed
    // An atlas frame's own rectangle replaces area. The atlas itself is compared by identity, so
    // two different frames with equal rectangles do not match.
    if (atlas && atlas->frame) area = atlas->frame;
    if (atlasFrame != atlas) return false;
    // Left-out arguments take the values fromGraphic would fill in: the whole graphic for area,
    // and 0, 0 for spacing. A null size matches nothing.
    Float rx = 0, ry = 0, rw = parent ? parent->width : 0, rh = parent ? parent->height : 0;
    if (area) rx = area->x, ry = area->y, rw = area->width, rh = area->height;
    const Float sx = spacing ? spacing->x : 0, sy = spacing ? spacing->y : 0;
    const Float bx = borderSize ? borderSize->x : 0, by = borderSize ? borderSize->y : 0;
    if (!region || !near(region->x, rx) || !near(region->y, ry) || !near(region->width, rw) ||
        !near(region->height, rh))
        return false;
    if (!size || !near(tileSize->x, size->x) || !near(tileSize->y, size->y)) return false;
    if (!near(tileSpacing->x, sx) || !near(tileSpacing->y, sy)) return false;
    return near(border->x, bx) && near(border->y, by);
}

Ref<NxTileFrames> NxTileFrames::findFrame(const Ref<NxGraphic>& graphic, NxPoint* size, NxRect* area,
                                          const Ref<NxFrame>&, NxPoint* spacing, NxPoint* borderSize) {
    if (!graphic) return nullptr;
    NxGraphic::CollectionList list = graphic->collectionsOf(NxFrameCollectionType::TILES);
    for (const Ref<NxFramesCollection>& collection : *list) {
        auto tiles = std::dynamic_pointer_cast<NxTileFrames>(collection);
        if (tiles && tiles->equals(size, area, nullptr, spacing, borderSize)) return tiles;
    }
    return nullptr;
}

Ref<NxTileFrames> NxTileFrames::fromGraphic(const Ref<NxGraphic>& graphic, NxPoint* size, NxRect* area,
                                            NxPoint* spacing) {
    if (!graphic || !size) return nullptr;
    // The search comes before anything is changed, so on a hit the caller's objects are still as
    // they were passed.
    if (Ref<NxTileFrames> found = findFrame(graphic, size, area, nullptr, spacing, nullptr)) return found;
    if (!area) {
        area = NxRect::get(0, 0, graphic->width, graphic->height);
    } else {
        // A zero size means up to the graphic's edge: x 64 on a graphic 256 wide gives width 192.
        if (area->width == 0) area->width = graphic->width - area->x;
        if (area->height == 0) area->height = graphic->height - area->y;
    }
    // The collection needs a spacing point of its own, because equals treats a missing one as
    // destroyed and the grid would not be found again.
    if (!spacing) spacing = NxPoint::get(0, 0);
    Ref<NxTileFrames> tiles = make<NxTileFrames>(graphic.get());
    tiles->region = area;
    tiles->atlasFrame = nullptr;
    tiles->tileSize = size;
    tiles->tileSpacing = spacing;
    // The collection already points at these objects, so flooring them in place also changes what
    // it stores. It must come before the spaced sizes and counts below, which are to be whole
    // pixels.
    area->x = std::floor(area->x);
    area->y = std::floor(area->y);
    area->width = std::floor(area->width);
    area->height = std::floor(area->height);
    size->set(std::floor(size->x), std::floor(size->y));
    spacing->set(std::floor(spacing->x), std::floor(spacing->y));

    const Float spacedWidth = size->x + spacing->x;
    const Float spacedHeight = size->y + spacing->y;
    // Spacing is added once more, so the last tile needs no gap after it.
    const Int numRows = size->y == 0 ? 1 : rt::floatToInt((area->height + spacing->y) / spacedHeight);
    // With width 88, tiles of 16 and spacing 2 this is (88 + 2) / 18 = 5 columns, the last one
    // covering 72 to 88. The zero test sees the floored size, so a tile width of 0.5 also gives
    // one column, and a zero size with zero spacing causes no division by zero.
    const Int numCols = size->x == 0 ? 1 : rt::floatToInt((area->width + spacing->x) / spacedWidth);
    // Each cell gets its own pooled rectangle, because its frame keeps it. With area x 0, tiles of
    // 16 and spacing 2, column 3 starts at 54.
    for (Int row = 0; row < numRows; ++row)
        for (Int col = 0; col < numCols; ++col)
            tiles->addSpriteSheetFrame(
                NxRect::get(area->x + col * spacedWidth, area->y + row * spacedHeight, size->x, size->y));
    tiles->numCols = numCols;
    tiles->numRows = numRows;
    return tiles;
}

RT_REFLECT(NxTileFrames, "nexus.graphics.frames.NxTileFrames", NxFramesCollection) {
    r.field("atlasFrame", &NxTileFrames::atlasFrame);
    r.field("region", &NxTileFrames::region);
    r.field("tileSize", &NxTileFrames::tileSize);
    r.field("tileSpacing", &NxTileFrames::tileSpacing);
    r.field("numRows", &NxTileFrames::numRows);
    r.field("numCols", &NxTileFrames::numCols);
    r.method("destroy", &NxTileFrames::destroy);
    r.method("equals", &NxTileFrames::equals, rt::defaults(nullptr, nullptr, nullptr, nullptr));
}
