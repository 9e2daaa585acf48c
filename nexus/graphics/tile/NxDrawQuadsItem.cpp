#include "nexus/graphics/tile/NxDrawQuadsItem.h"

#include <algorithm>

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
        float* out = &vertices[kept * quadFloats];
        if (out != c) std::copy_n(c, quadFloats, out);
        ++kept;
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
    vertices.resize(kept * quadFloats);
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
