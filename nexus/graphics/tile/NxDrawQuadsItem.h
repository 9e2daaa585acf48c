#pragma once
// A batch of textured quads, kept as the canvas takes them: per corner its position, its
// source rectangle's edges, its alpha and, for coloured batches, a colour multiplier and
// offset, written once by addQuad. Rendered as one drawQuadVertices on the camera's canvas with
// the batch's shader (the graphic's own when none).

#include <cstdint>
#include <vector>

#include "nexus/graphics/tile/NxDrawBaseItem.h"

namespace display {
class BitmapData;
class ColorTransform;
class ContentCells;
} // namespace display
class NxFrame;
class NxGraphicsShader;
class NxMatrix;

class NxDrawQuadsItem : public NxDrawBaseItem {
    RT_CLASS(NxDrawQuadsItem)

    // Floats per corner: x, y, the two edges, alpha; then, coloured, multiplier and offset.
    static constexpr size_t PLAIN_STRIDE = 5;
    static constexpr size_t COLORED_STRIDE = 13;
    static constexpr size_t ALPHA = 4, MULTIPLIER = 5, OFFSET = 9; // where in a corner

    Ref<NxGraphicsShader> shader;
    std::vector<float> vertices;
    size_t stride = PLAIN_STRIDE; // set by the first quad: coloured or not

    void construct();
    void addQuad(NxFrame* frame, NxMatrix* matrix, const display::ColorTransform* transform);
    size_t quadCount() const { return vertices.size() / (4 * stride); }
    void reset() override;
    void render(NxCamera* camera) override;

private:
    // Cuts each quad to the part of its source that shows a pixel, and drops the quads that
    // show none: llvmpipe pays for every pixel a quad covers, clear or not, and the menus'
    // wide strips of mostly clear art covered the screen many times over. The picture stays
    // the same.
    void trimToContent(NxCamera* camera, const NxGraphicsShader& drawShader);
    // A large quad is cut further, into one piece per run of the bitmap's cells that may show a
    // pixel (see display::ContentCells), appended to cut_; false where the quad is left whole.
    struct TexelBox {
        float x0, y0, x1, y1;
    };
    bool cutToCells(const float* corners, const TexelBox& box, const display::BitmapData& bitmap);
    // A turned quad's pieces: boxes of its source that no two share a pixel the art may show
    // through (see islandsOf); false where the quad is left whole.
    bool cutTurned(const float* corners, const TexelBox& box, const display::BitmapData& bitmap);
    // Where the art in box may show a pixel, as boxes of texels apart from one another (x0, y0,
    // x1, y1 each): on every edge of each, one side holds no run of cells that may show one.
    // Empty when there are too many runs to gather.
    const std::vector<int64_t>& islandsOf(const TexelBox& box, const display::BitmapData& bitmap);
    // The rows of cells (or the bands, where the bitmap keeps them, whose runs go to the texel)
    // and the columns a box of texels reaches: rows [ry0, ry1) of rowHeight texels, columns
    // [kx0, kx1) of columnWidth.
    struct RunGrid {
        int64_t rowHeight, columnWidth, ry0, ry1, kx0, kx1;
    };
    static RunGrid runGrid(const display::ContentCells& cells, const TexelBox& box);
    // The runs of shown columns of one row of the grid, into rowRuns_.
    void rowRunsOf(const display::ContentCells& cells, const RunGrid& grid, int64_t row);
    void emitPiece(const float* corners, float u0, float v0, float u1, float v1);

    std::vector<float> cut_;              // the batch being rebuilt once a quad is cut
    std::vector<int64_t> runs_, rowRuns_; // runs of shown cells, first and end column each
};
