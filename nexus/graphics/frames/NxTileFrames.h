#pragma once
// A graphic, or a rectangle of it, cut into a grid of equal tiles numbered row by row.

#include "nexus/graphics/frames/NxFramesCollection.h"

class NxTileFrames : public NxFramesCollection {
    RT_CLASS(NxTileFrames)

    Ref<NxFrame> atlasFrame;  // never set: only whole graphics or rectangles of them are cut
    NxRect* region = nullptr; // owned, pooled; floored
    NxPoint* tileSize = nullptr;
    NxPoint* tileSpacing = nullptr;
    Int numRows = 0;
    Int numCols = 0;

    void construct(NxGraphic* parent);

    void destroy() override;

    // The tile collection of that cutting, reused or new. A new one keeps (and floors) the
    // caller's tileSize, region and tileSpacing and puts them back to their pools when
    // destroyed; a found one leaves them to the caller.
    static Ref<NxTileFrames> fromGraphic(const Ref<NxGraphic>& graphic, NxPoint* tileSize,
                                         NxRect* region = nullptr, NxPoint* tileSpacing = nullptr);
    // atlasFrame takes no part in the search.
    static Ref<NxTileFrames> findFrame(const Ref<NxGraphic>& graphic, NxPoint* tileSize,
                                       NxRect* region = nullptr, const Ref<NxFrame>& atlasFrame = nullptr,
                                       NxPoint* tileSpacing = nullptr, NxPoint* border = nullptr);
    bool equals(NxPoint* tileSize, NxRect* region = nullptr, const Ref<NxFrame>& atlasFrame = nullptr,
                NxPoint* tileSpacing = nullptr, NxPoint* border = nullptr);
};
