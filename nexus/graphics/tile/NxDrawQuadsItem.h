#pragma once
// A batch of textured quads: per quad its source rectangle, its matrix, one alpha per corner
// and, for coloured batches, a colour multiplier and offset per corner. Rendered as one
// drawQuads on the camera's canvas with the batch's shader (the graphic's own when none).

#include <vector>

#include "nexus/graphics/tile/NxDrawBaseItem.h"

namespace display {
class ColorTransform;
}
class NxFrame;
class NxGraphicsShader;
class NxMatrix;

class NxDrawQuadsItem : public NxDrawBaseItem {
    RT_CLASS(NxDrawQuadsItem)

    Ref<NxGraphicsShader> shader;
    std::vector<Float> rects;      // x, y, width, height per quad
    std::vector<Float> transforms; // a, b, c, d, tx, ty per quad
    std::vector<Float> alphas;     // 4 per quad
    // 16 per quad, made by the first coloured quad and kept.
    std::unique_ptr<std::vector<Float>> colorMultipliers;
    std::unique_ptr<std::vector<Float>> colorOffsets;

    void construct();
    void addQuad(NxFrame* frame, NxMatrix* matrix, const display::ColorTransform* transform);
    void reset() override;
    void render(NxCamera* camera) override;

private:
    // Cuts each quad to the part of its source that shows a pixel, and drops the quads that
    // show none: llvmpipe pays for every pixel a quad covers, clear or not, and the menus'
    // wide strips of mostly clear art covered the screen many times over. The picture stays
    // the same.
    void trimToContent(NxCamera* camera, const NxGraphicsShader& drawShader);
};
