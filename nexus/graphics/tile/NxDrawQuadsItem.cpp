#include "nexus/graphics/tile/NxDrawQuadsItem.h"

#include <algorithm>
#include <array>

#include "nexus/NxCamera.h"
#include "nexus/graphics/NxGraphic.h"
#include "nexus/graphics/frames/NxFrame.h"
#include "nexus/graphics/tile/NxGraphicsShader.h"
#include "nexus/math/NxMatrix.h"
#include "nexus/math/NxRect.h"
#include "platform/display/BitmapData.h"
#include "platform/display/ColorTransform.h"
#include "platform/display/Sprite.h"

void NxDrawQuadsItem::construct() {
    type = NxDrawItemType::TILES;
}

void NxDrawQuadsItem::addQuad(NxFrame* frame, NxMatrix* matrix, const display::ColorTransform* transform) {
    const NxRect& rect = *frame->frame;
    rects.insert(rects.end(), {rect.x, rect.y, rect.width, rect.height});
    transforms.insert(transforms.end(), {matrix->a, matrix->b, matrix->c, matrix->d, matrix->tx, matrix->ty});
    const Float alpha = transform ? transform->alphaMultiplier : 1;
    alphas.insert(alphas.end(), {alpha, alpha, alpha, alpha});
    if (!colored && !hasColorOffsets) return;
    if (!colorMultipliers) colorMultipliers = std::make_unique<std::vector<Float>>();
    if (!colorOffsets) colorOffsets = std::make_unique<std::vector<Float>>();
    for (int corner = 0; corner < 4; ++corner) {
        if (transform) {
            colorMultipliers->insert(
                colorMultipliers->end(),
                {transform->redMultiplier, transform->greenMultiplier, transform->blueMultiplier, 1.0});
            colorOffsets->insert(colorOffsets->end(), {transform->redOffset, transform->greenOffset,
                                                       transform->blueOffset, transform->alphaOffset});
        } else {
            colorMultipliers->insert(colorMultipliers->end(), {1.0, 1.0, 1.0, 1.0});
            colorOffsets->insert(colorOffsets->end(), {0.0, 0.0, 0.0, 0.0});
        }
    }
}

void NxDrawQuadsItem::reset() {
    NxDrawBaseItem::reset();
    rects.clear();
    transforms.clear();
    alphas.clear();
    if (colorMultipliers) colorMultipliers->clear();
    if (colorOffsets) colorOffsets->clear();
}

namespace {

// Lends an item's per-corner values to a shader parameter for one drawQuads, which copies
// them into the canvas' vertices, and takes them back afterwards: nothing is copied here, the
// item keeps its quads and the shader its own values.
class LentValues {
public:
    LentValues() = default;
    LentValues(const LentValues&) = delete;
    LentValues& operator=(const LentValues&) = delete;
    void lend(display::ShaderParameterFloat* parameter, std::vector<Float>& values) {
        parameter_ = parameter;
        values_ = &values;
        parameter_->value.swap(*values_);
    }
    ~LentValues() {
        if (parameter_) parameter_->value.swap(*values_);
    }

private:
    display::ShaderParameterFloat* parameter_ = nullptr;
    std::vector<Float>* values_ = nullptr;
};

} // namespace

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
    const Float left = Float(content.x0 - 1), top = Float(content.y0 - 1), right = Float(content.x1 + 1),
                bottom = Float(content.y1 + 1);
    const Float width = bitmap.width, height = bitmap.height;
    size_t kept = 0;
    const size_t quads = rects.size() / 4;
    for (size_t q = 0; q < quads; ++q) {
        const Float* r = &rects[q * 4];
        Float x0 = r[0], y0 = r[1], x1 = r[0] + r[2], y1 = r[1] + r[3];
        // Past the bitmap's edge the clamped texture repeats its edge texels: left as it is.
        const bool inside = x0 >= 0 && y0 >= 0 && x1 <= width && y1 <= height;
        if (inside && !content.empty()) {
            x0 = std::max(x0, left), y0 = std::max(y0, top);
            x1 = std::min(x1, right), y1 = std::min(y1, bottom);
        }
        if (inside && (content.empty() || x1 <= x0 || y1 <= y0)) continue; // shows nothing
        const Float dx = x0 - r[0], dy = y0 - r[1];
        const Float* m = &transforms[q * 6];
        const Float a = m[0], b = m[1], c = m[2], d = m[3];
        const Float tx = m[4] + a * dx + c * dy, ty = m[5] + b * dx + d * dy;
        std::copy_n(std::array<Float, 4>{x0, y0, x1 - x0, y1 - y0}.data(), 4, &rects[kept * 4]);
        std::copy_n(std::array<Float, 6>{a, b, c, d, tx, ty}.data(), 6, &transforms[kept * 6]);
        std::copy_n(&alphas[q * 4], 4, &alphas[kept * 4]);
        if (colorMultipliers && colorMultipliers->size() >= (q + 1) * 16)
            std::copy_n(&(*colorMultipliers)[q * 16], 16, &(*colorMultipliers)[kept * 16]);
        if (colorOffsets && colorOffsets->size() >= (q + 1) * 16)
            std::copy_n(&(*colorOffsets)[q * 16], 16, &(*colorOffsets)[kept * 16]);
        ++kept;
    }
    if (kept == quads) return;
    rects.resize(kept * 4);
    transforms.resize(kept * 6);
    alphas.resize(kept * 4);
    if (colorMultipliers && colorMultipliers->size() > kept * 16) colorMultipliers->resize(kept * 16);
    if (colorOffsets && colorOffsets->size() > kept * 16) colorOffsets->resize(kept * 16);
}

static void setFirst(const Ref<display::ShaderParameterBool>& parameter, bool value) {
    if (!parameter) return;
    if (parameter->value.empty()) parameter->value.resize(1);
    parameter->value[0] = value;
}

void NxDrawQuadsItem::render(NxCamera* camera) {
    if (rects.empty()) return;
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
    if (rects.empty()) return;
    const Bool hasColors = colored || hasColorOffsets;
    setFirst(drawShader->hasTransform, true);
    setFirst(drawShader->hasColorTransform, hasColors);
    display::Graphics& graphicsObject = *camera->canvas->graphics;
    graphicsObject.overrideBlendMode(blend);
    graphicsObject.beginShaderFill(drawShader);
    {
        LentValues lentAlphas, lentMultipliers, lentOffsets;
        if (drawShader->alpha) lentAlphas.lend(drawShader->alpha.get(), alphas);
        if (hasColors) {
            if (drawShader->colorMultiplier && colorMultipliers)
                lentMultipliers.lend(drawShader->colorMultiplier.get(), *colorMultipliers);
            if (drawShader->colorOffset && colorOffsets)
                lentOffsets.lend(drawShader->colorOffset.get(), *colorOffsets);
        }
        graphicsObject.drawQuads(rects, nullptr, &transforms);
    }
    NxDrawBaseItem::render(camera);
}

RT_REFLECT(NxDrawQuadsItem, "nexus.graphics.tile.NxDrawQuadsItem", NxDrawBaseItem) {
    r.factory();
    r.field("shader", &NxDrawQuadsItem::shader);
    r.method("reset", &NxDrawQuadsItem::reset);
    r.method("addQuad", &NxDrawQuadsItem::addQuad);
}
