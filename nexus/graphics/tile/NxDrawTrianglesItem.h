#pragma once
// A batch of textured triangles drawn with a bitmap fill. No camera operation fills one; the
// cameras only render and recycle whatever triangle items are linked into their draw stacks.

#include <vector>

#include "nexus/graphics/tile/NxDrawBaseItem.h"

class NxDrawTrianglesItem : public NxDrawBaseItem {
    RT_CLASS(NxDrawTrianglesItem)

    std::vector<Float> vertices; // x, y pairs
    std::vector<Int> indices;    // three per triangle
    std::vector<Float> uvtData;
    std::vector<Int> colors;
    Int verticesPosition = 0;
    Int indicesPosition = 0;
    Int colorsPosition = 0;

    void construct();
    Int get_numTriangles() const { return static_cast<Int>(indices.size() / 3); }
    void reset() override;
    void render(NxCamera* camera) override;
};
