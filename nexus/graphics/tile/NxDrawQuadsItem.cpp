#include "nexus/graphics/tile/NxDrawQuadsItem.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "nexus/NxCamera.h"
#include "nexus/graphics/NxGraphic.h"
#include "nexus/graphics/frames/NxFrame.h"
#include "nexus/graphics/tile/NxGraphicsShader.h"
#include "nexus/math/NxMatrix.h"
#include "nexus/math/NxRect.h"
#include "platform/display/BitmapData.h"
#include "platform/display/ColorTransform.h"
#include "platform/display/Graphics.h"
#include "platform/display/Sprite.h"

void NxDrawQuadsItem::construct() {
    type = NxDrawItemType::TILES;
}

void NxDrawQuadsItem::addQuad(NxFrame* frame, NxMatrix* matrix, const display::ColorTransform* transform) {
    const NxRect& rect = *frame->frame;
    const Float source[4] = {rect.x, rect.y, rect.width, rect.height};
    const Float m[6] = {matrix->a, matrix->b, matrix->c, matrix->d, matrix->tx, matrix->ty};
    if (vertices.empty()) stride = colored || hasColorOffsets ? COLORED_STRIDE : PLAIN_STRIDE;
    const size_t at = vertices.size();
    vertices.resize(at + 4 * stride);
    float* corner = vertices.data() + at;
    display::Graphics::quadCorners(corner, stride, source, m);
    const float alpha = static_cast<float>(transform ? transform->alphaMultiplier : 1);
    for (size_t k = 0; k < 4; ++k)
        corner[k * stride + ALPHA] = alpha;
    if (stride != COLORED_STRIDE) return;
    float multiplier[4] = {1, 1, 1, 1}, offset[4] = {0, 0, 0, 0};
    if (transform) {
        multiplier[0] = static_cast<float>(transform->redMultiplier);
        multiplier[1] = static_cast<float>(transform->greenMultiplier);
        multiplier[2] = static_cast<float>(transform->blueMultiplier);
        offset[0] = static_cast<float>(transform->redOffset);
        offset[1] = static_cast<float>(transform->greenOffset);
        offset[2] = static_cast<float>(transform->blueOffset);
        offset[3] = static_cast<float>(transform->alphaOffset);
    }
    for (size_t k = 0; k < 4; ++k, corner += stride) {
        std::copy_n(multiplier, 4, corner + MULTIPLIER);
        std::copy_n(offset, 4, corner + OFFSET);
    }
}

void NxDrawQuadsItem::reset() {
    NxDrawBaseItem::reset();
    vertices.clear();
    stride = PLAIN_STRIDE;
}

namespace {

// Blend modes under which a clear source pixel leaves the pixel below as it was.
bool clearDrawsNothing(display::BlendMode mode) {
    return mode != display::BlendMode::ALPHA && mode != display::BlendMode::DARKEN;
}

// The blend a batch is drawn with: its own, or the nearest one set on the canvas or above it.
bool blendKeepsClear(const std::optional<display::BlendMode>& blend, const display::DisplayObject* canvas) {
    if (blend && *blend != display::BlendMode::NORMAL) return clearDrawsNothing(*blend);
    for (Ref<display::DisplayObjectContainer> up; canvas; canvas = (up = canvas->get_parent()).get())
        if (canvas->blendMode != display::BlendMode::NORMAL) return clearDrawsNothing(canvas->blendMode);
    return true;
}

} // namespace

void NxDrawQuadsItem::trimToContent(NxCamera* camera, const NxGraphicsShader& drawShader) {
    // The engine's own programs draw a clear texel as nothing, whatever the colour transform;
    // another program may sample elsewhere or move the corners.
    static const Ref<NxGraphicsShader> engineShader = make<NxGraphicsShader>();
    if (drawShader.glFragmentSource != engineShader->glFragmentSource ||
        drawShader.glVertexSource != engineShader->glVertexSource)
        return;
    if (drawShader.bitmap && drawShader.bitmap->wrap != display::TextureWrap::CLAMP) return;
    if (!blendKeepsClear(blend, camera->canvas.get())) return;
    const display::BitmapData& bitmap = *graphics->bitmap;
    const display::PixelRect content = bitmap.contentBounds();
    // A smoothed sample reads the texels within one of its point: one texel around the box
    // keeps every sample that reads a shown pixel.
    const float left = float(content.x0 - 1), top = float(content.y0 - 1), right = float(content.x1 + 1),
                bottom = float(content.y1 + 1);
    const float width = float(bitmap.width), height = float(bitmap.height);
    // Corners 0..3 are the source rectangle's top left, top right, bottom left and bottom
    // right, each its screen point then its texel point (see Graphics::quadCorners).
    const size_t quadFloats = 4 * stride, quads = quadCount();
    size_t kept = 0;
    // Once a quad is cut into pieces the batch grows: from then on it is built in cut_.
    bool grown = false;
    cut_.clear();
    // A sharp sample on a texel's edge picks either texel as the corners' floats round, so
    // only smoothed quads, whose samples blend the two, are cut into pieces.
    const bool pieces = camera->antialiasing || antialiasing;
    for (size_t q = 0; q < quads; ++q) {
        float* c = &vertices[q * quadFloats];
        const float x0 = c[2], y0 = c[3], x1 = c[stride + 2], y1 = c[2 * stride + 3];
        // Past the bitmap's edge the clamped texture repeats its edge texels: left as it is.
        const bool inside = x0 >= 0 && y0 >= 0 && x1 <= width && y1 <= height;
        float nx0 = x0, ny0 = y0, nx1 = x1, ny1 = y1;
        if (inside && !content.empty()) {
            nx0 = std::max(x0, left), ny0 = std::max(y0, top);
            nx1 = std::min(x1, right), ny1 = std::min(y1, bottom);
        }
        if (inside && (content.empty() || nx1 <= nx0 || ny1 <= ny0)) continue; // shows nothing
        if (inside && pieces && cutToCells(c, {nx0, ny0, nx1, ny1}, bitmap)) {
            if (!grown)
                cut_.insert(cut_.begin(), vertices.begin(), vertices.begin() + ptrdiff_t(kept * quadFloats));
            grown = true;
            continue;
        }
        float* out;
        if (grown) {
            cut_.insert(cut_.end(), c, c + quadFloats);
            out = cut_.data() + cut_.size() - quadFloats;
        } else {
            out = &vertices[kept * quadFloats];
            if (out != c) std::copy_n(c, quadFloats, out);
            ++kept;
        }
        if (nx0 == x0 && ny0 == y0 && nx1 == x1 && ny1 == y1) continue;
        // The kept part's corners on the same affine map: the screen point moves along the
        // quad's edges by the share of the source that is cut away.
        const float ox = out[0], oy = out[1];
        const float ux = out[stride] - ox, uy = out[stride + 1] - oy;
        const float vx = out[2 * stride] - ox, vy = out[2 * stride + 1] - oy;
        const float s0 = (nx0 - x0) / (x1 - x0), s1 = (nx1 - x0) / (x1 - x0);
        const float t0 = (ny0 - y0) / (y1 - y0), t1 = (ny1 - y0) / (y1 - y0);
        const float ss[4] = {s0, s1, s0, s1}, ts[4] = {t0, t0, t1, t1};
        const float us[4] = {nx0, nx1, nx0, nx1}, vs[4] = {ny0, ny0, ny1, ny1};
        for (size_t k = 0; k < 4; ++k) {
            float* v = out + k * stride;
            v[0] = ox + ux * ss[k] + vx * ts[k];
            v[1] = oy + uy * ss[k] + vy * ts[k];
            v[2] = us[k];
            v[3] = vs[k];
        }
    }
    if (grown)
        vertices.swap(cut_);
    else
        vertices.resize(kept * quadFloats);
}

namespace {

// Quads smaller than this on the screen are drawn whole: their clear cells cost less to fill
// than cutting them costs.
constexpr float kMinCutArea = 160 * 160;
// A turned quad is cut only into at most this many pieces (each one a pair of small turned
// triangles the rasteriser sets up on its own), and only when they leave out at least a
// quarter of its source; the runs gathered into them are bounded too.
constexpr size_t kMaxTurnedPieces = 256, kMaxTurnedRuns = 2048;
constexpr int kMaxMergePasses = 8;
constexpr float kMaxTurnedShare = 0.75f;

// A point at a share of the way along one side of a quad: the side's own ends at 0 and 1, so
// that the pieces' outer edges lie exactly on the quad's.
inline float along(float from, float to, float share) {
    return share == 0 ? from : share == 1 ? to : from + (to - from) * share;
}

// The islands of the art in a box, kept for the last few boxes asked for: a turned layer asks
// for the same ones every frame.
struct IslandsEntry {
    uint64_t serial = 0, version = 0;
    float box[4] = {};
    std::vector<int64_t> islands;
};
constexpr size_t kIslandsKept = 8;

} // namespace

NxDrawQuadsItem::RunGrid NxDrawQuadsItem::runGrid(const display::ContentCells& cells, const TexelBox& box) {
    const bool fine = cells.hasBands();
    const int64_t rowHeight = fine ? display::ContentCells::kBand : display::ContentCells::kCell;
    const int64_t columnWidth = fine ? 1 : display::ContentCells::kCell;
    return {rowHeight,
            columnWidth,
            int64_t(box.y0) / rowHeight,
            (int64_t(std::ceil(box.y1)) + rowHeight - 1) / rowHeight,
            int64_t(box.x0) / columnWidth,
            (int64_t(std::ceil(box.x1)) + columnWidth - 1) / columnWidth};
}

void NxDrawQuadsItem::rowRunsOf(const display::ContentCells& cells, const RunGrid& grid, int64_t row) {
    const int64_t kx0 = grid.kx0, kx1 = grid.kx1;
    rowRuns_.clear();
    if (cells.hasBands()) {
        const std::span<const uint32_t> runs = cells.bandRuns(row);
        for (size_t r = 0; r + 1 < runs.size(); r += 2) {
            const int64_t start = std::max<int64_t>(runs[r], kx0), end = std::min<int64_t>(runs[r + 1], kx1);
            if (start >= end) continue;
            rowRuns_.push_back(start);
            rowRuns_.push_back(end);
        }
        return;
    }
    for (int64_t cx = kx0; cx < kx1;) {
        while (cx < kx1 && !cells.shows(cx, row))
            ++cx;
        if (cx == kx1) break;
        const int64_t start = cx;
        while (cx < kx1 && cells.shows(cx, row))
            ++cx;
        rowRuns_.push_back(start);
        rowRuns_.push_back(cx);
    }
}

// Appends the piece of the source box [u0, u1] × [v0, v1] on the quad's map.
void NxDrawQuadsItem::emitPiece(const float* c, float u0, float v0, float u1, float v1) {
    const float* c1 = c + stride;
    const float* c2 = c + 2 * stride;
    const bool straight = c1[1] == c[1] && c2[0] == c[0];
    const bool quarter = c1[0] == c[0] && c2[1] == c[1];
    const float x0 = c[2], y0 = c[3], x1 = c1[2], y1 = c2[3];
    const float s[2] = {(u0 - x0) / (x1 - x0), (u1 - x0) / (x1 - x0)};
    const float t[2] = {(v0 - y0) / (y1 - y0), (v1 - y0) / (y1 - y0)};
    const float u[2] = {u0, u1}, v[2] = {v0, v1};
    const size_t at = cut_.size();
    cut_.insert(cut_.end(), c, c + 4 * stride);
    for (size_t k = 0; k < 4; ++k) {
        float* out = cut_.data() + at + k * stride;
        const float sk = s[k & 1], tk = t[k >> 1];
        if (straight) {
            out[0] = along(c[0], c1[0], sk);
            out[1] = along(c[1], c2[1], tk);
        } else if (quarter) {
            out[0] = along(c[0], c2[0], tk);
            out[1] = along(c[1], c1[1], sk);
        } else {
            out[0] = c[0] + (c1[0] - c[0]) * sk + (c2[0] - c[0]) * tk;
            out[1] = c[1] + (c1[1] - c[1]) * sk + (c2[1] - c[1]) * tk;
        }
        out[2] = u[k & 1];
        out[3] = v[k >> 1];
    }
}

bool NxDrawQuadsItem::cutToCells(const float* c, const TexelBox& box, const display::BitmapData& bitmap) {
    // A quad whose sides stay along the screen's axes (any scale, a flip, a quarter turn) is cut
    // at every run: its pieces meet on exactly the same lines, so each pixel is drawn once as
    // before. The pieces of a turned quad would meet on lines rounded apart (see cutTurned).
    const float* c1 = c + stride;
    const float* c2 = c + 2 * stride;
    const bool straight = c1[1] == c[1] && c2[0] == c[0];
    const bool quarter = c1[0] == c[0] && c2[1] == c[1];
    const float x0 = c[2], y0 = c[3], x1 = c1[2], y1 = c2[3];
    const float screenArea = std::abs((c1[0] - c[0]) * (c2[1] - c[1]) - (c1[1] - c[1]) * (c2[0] - c[0])) *
                             ((box.x1 - box.x0) / (x1 - x0)) * ((box.y1 - box.y0) / (y1 - y0));
    if (!(screenArea >= kMinCutArea)) return false;
    constexpr int64_t cell = display::ContentCells::kCell;
    const int64_t cx0 = int64_t(box.x0) / cell, cx1 = (int64_t(std::ceil(box.x1)) + cell - 1) / cell;
    const int64_t cy0 = int64_t(box.y0) / cell, cy1 = (int64_t(std::ceil(box.y1)) + cell - 1) / cell;
    if (cx1 - cx0 < 2 && cy1 - cy0 < 2) return false;
    const display::ContentCells& cells = bitmap.contentCells();
    if (cells.columns() == 0) return false;
    if (!straight && !quarter) return cutTurned(c, box, bitmap);

    // Runs of shown columns row by row, rows being the image's bands where it keeps them (runs
    // to the texel) and its rows of cells otherwise; rows with the same runs make one band,
    // drawn as one piece per run.
    const RunGrid grid = runGrid(cells, box);
    const int64_t rowHeight = grid.rowHeight, columnWidth = grid.columnWidth;
    runs_.clear();
    int64_t bandTop = grid.ry0;
    const auto closeBand = [&](int64_t bandBottom) {
        const float v0 = std::max(box.y0, float(bandTop * rowHeight)),
                    v1 = std::min(box.y1, float(bandBottom * rowHeight));
        for (size_t r = 0; r < runs_.size(); r += 2)
            emitPiece(c, std::max(box.x0, float(runs_[r] * columnWidth)), v0,
                      std::min(box.x1, float(runs_[r + 1] * columnWidth)), v1);
    };
    for (int64_t ry = grid.ry0; ry < grid.ry1; ++ry) {
        rowRunsOf(cells, grid, ry);
        if (ry > grid.ry0 && rowRuns_ == runs_) continue;
        closeBand(ry);
        runs_.swap(rowRuns_);
        bandTop = ry;
    }
    closeBand(grid.ry1);
    return true;
}

// A pixel on a line where two pieces of a turned quad meet may fall to both, or to neither, as
// their corners round: the pieces are the art's islands, whose every edge has, on one side, no
// run of cells that may show a pixel. A smoothed sample that close to such an edge reads clear
// texels only (a cell that shows none is clear one texel around it), so whichever piece draws
// it, or none, it paints nothing. The islands' outer edges must lie inside the source, where
// the quad's own edges would be rounded apart from theirs.
bool NxDrawQuadsItem::cutTurned(const float* c, const TexelBox& box, const display::BitmapData& bitmap) {
    const float* c1 = c + stride;
    const float* c2 = c + 2 * stride;
    const float left = std::min(c[2], c1[2]), right = std::max(c[2], c1[2]);
    const float top = std::min(c[3], c2[3]), bottom = std::max(c[3], c2[3]);
    const std::vector<int64_t>& islands = islandsOf(box, bitmap);
    if (islands.empty()) return false; // too many islands, or none
    // Each island cut to the box, which must leave it inside the source.
    const auto piece = [&](size_t k) {
        return std::array<float, 4>{std::max(box.x0, float(islands[k])), std::max(box.y0, float(islands[k + 1])),
                                    std::min(box.x1, float(islands[k + 2])),
                                    std::min(box.y1, float(islands[k + 3]))};
    };
    float area = 0;
    for (size_t k = 0; k < islands.size(); k += 4) {
        const auto [u0, v0, u1, v1] = piece(k);
        if (u1 <= u0 || v1 <= v0) continue;
        if (u0 <= left || v0 <= top || u1 >= right || v1 >= bottom) return false;
        area += (u1 - u0) * (v1 - v0);
    }
    if (!(area <= kMaxTurnedShare * (box.x1 - box.x0) * (box.y1 - box.y0))) return false;
    for (size_t k = 0; k < islands.size(); k += 4) {
        const auto [u0, v0, u1, v1] = piece(k);
        if (u1 > u0 && v1 > v0) emitPiece(c, u0, v0, u1, v1);
    }
    return true;
}

const std::vector<int64_t>& NxDrawQuadsItem::islandsOf(const TexelBox& box, const display::BitmapData& bitmap) {
    static std::vector<IslandsEntry> kept;
    const float key[4] = {box.x0, box.y0, box.x1, box.y1};
    for (size_t k = 0; k < kept.size(); ++k) {
        IslandsEntry& e = kept[k];
        if (e.serial == bitmap.serial() && e.version == bitmap.version() && std::equal(key, key + 4, e.box)) {
            std::rotate(kept.begin(), kept.begin() + ptrdiff_t(k), kept.begin() + ptrdiff_t(k) + 1);
            return kept.front().islands;
        }
    }
    if (kept.size() == kIslandsKept) kept.pop_back();
    kept.insert(kept.begin(), IslandsEntry{bitmap.serial(), bitmap.version(), {}, {}});
    std::copy(key, key + 4, kept.front().box);
    std::vector<int64_t>& islands = kept.front().islands;

    const display::ContentCells& cells = bitmap.contentCells();
    const RunGrid grid = runGrid(cells, box);
    const int64_t rowHeight = grid.rowHeight, columnWidth = grid.columnWidth;
    // Every run as a box of texels, with the first run of its row; runs that overlap or touch
    // from one row to the next join one island (a forest of parents).
    std::vector<int64_t> runs;
    std::vector<size_t> parent;
    const auto root = [&](size_t k) {
        while (parent[k] != k)
            k = parent[k] = parent[parent[k]];
        return k;
    };
    size_t previous = 0, current = 0;
    for (int64_t ry = grid.ry0; ry < grid.ry1; ++ry) {
        rowRunsOf(cells, grid, ry);
        previous = current;
        current = runs.size() / 4;
        if (current + rowRuns_.size() / 2 > kMaxTurnedRuns) return islands; // left empty
        for (size_t r = 0; r < rowRuns_.size(); r += 2) {
            const size_t at = runs.size() / 4;
            runs.insert(runs.end(), {rowRuns_[r] * columnWidth, ry * rowHeight, rowRuns_[r + 1] * columnWidth,
                                     (ry + 1) * rowHeight});
            parent.push_back(at);
            for (size_t above = previous; above < current; ++above)
                if (runs[4 * above] <= runs[4 * at + 2] && runs[4 * at] <= runs[4 * above + 2])
                    parent[root(at)] = root(above);
        }
    }
    // One box per island, then boxes that overlap or touch made one, until none do.
    std::vector<size_t> slot(parent.size(), SIZE_MAX);
    for (size_t k = 0; k < parent.size(); ++k) {
        const size_t r = root(k);
        const int64_t* b = runs.data() + 4 * k;
        if (slot[r] == SIZE_MAX) {
            slot[r] = islands.size();
            islands.insert(islands.end(), b, b + 4);
            continue;
        }
        int64_t* o = islands.data() + slot[r];
        o[0] = std::min(o[0], b[0]), o[1] = std::min(o[1], b[1]);
        o[2] = std::max(o[2], b[2]), o[3] = std::max(o[3], b[3]);
    }
    // Past as many islands as pieces are drawn, or merges that go on pass after pass, the quad
    // is drawn whole: the passes stay few and short whatever the art.
    if (islands.size() / 4 > kMaxTurnedPieces) {
        islands.clear();
        return islands;
    }
    for (int pass = 0;; ++pass) {
        if (pass == kMaxMergePasses) {
            islands.clear();
            break;
        }
        bool merged = false;
        for (size_t i = 0; i < islands.size(); i += 4)
            for (size_t j = i + 4; j < islands.size();) {
                int64_t* a = islands.data() + i;
                const int64_t* b = islands.data() + j;
                if (a[0] > b[2] || b[0] > a[2] || a[1] > b[3] || b[1] > a[3]) {
                    j += 4;
                    continue;
                }
                a[0] = std::min(a[0], b[0]), a[1] = std::min(a[1], b[1]);
                a[2] = std::max(a[2], b[2]), a[3] = std::max(a[3], b[3]);
                std::copy(islands.end() - 4, islands.end(), islands.begin() + ptrdiff_t(j));
                islands.resize(islands.size() - 4);
                merged = true;
            }
        if (!merged) break;
    }
    return islands;
}

static void setFirst(const Ref<display::ShaderParameterBool>& parameter, bool value) {
    if (!parameter) return;
    if (parameter->value.empty()) parameter->value.resize(1);
    parameter->value[0] = value;
}

void NxDrawQuadsItem::render(NxCamera* camera) {
    if (vertices.empty()) return;
    // A graphic destroyed while sprites still draw it has no bitmap to sample and no shader.
    if (!graphics || !graphics->bitmap || graphics->bitmap->disposed()) return;
    Ref<NxGraphicsShader> drawShader = shader ? shader : graphics->shader;
    if (!drawShader || !camera->canvas) return;
    if (drawShader->bitmap) {
        drawShader->bitmap->input = graphics->bitmap;
        drawShader->bitmap->filter = (camera->antialiasing || antialiasing) ? display::TextureFilter::LINEAR
                                                                            : display::TextureFilter::NEAREST;
    }
    trimToContent(camera, *drawShader);
    if (vertices.empty()) return;
    const Bool hasColors = stride == COLORED_STRIDE;
    setFirst(drawShader->hasTransform, true);
    setFirst(drawShader->hasColorTransform, hasColors);
    display::Graphics& graphicsObject = *camera->canvas->graphics;
    graphicsObject.overrideBlendMode(blend);
    graphicsObject.beginShaderFill(drawShader);
    display::Graphics::CornerParameter perCorner[3];
    size_t used = 0;
    if (drawShader->alpha) perCorner[used++] = {drawShader->alpha.get(), ALPHA, 1};
    if (hasColors) {
        if (drawShader->colorMultiplier)
            perCorner[used++] = {drawShader->colorMultiplier.get(), MULTIPLIER, 4};
        if (drawShader->colorOffset) perCorner[used++] = {drawShader->colorOffset.get(), OFFSET, 4};
    }
    graphicsObject.drawQuadVertices(vertices, stride, std::span(perCorner, used));
    NxDrawBaseItem::render(camera);
}

RT_REFLECT(NxDrawQuadsItem, "nexus.graphics.tile.NxDrawQuadsItem", NxDrawBaseItem) {
    r.factory();
    r.field("shader", &NxDrawQuadsItem::shader);
    r.method("reset", &NxDrawQuadsItem::reset);
    r.method("addQuad", &NxDrawQuadsItem::addQuad);
}
