#include "nexus/graphics/tile/NxDrawQuadsItem.h"

#include "nexus/NxCamera.h"
#include "nexus/graphics/NxGraphic.h"
#include "nexus/graphics/frames/NxFrame.h"
#include "nexus/graphics/tile/NxGraphicsShader.h"
#include "nexus/math/NxMatrix.h"
#include "nexus/math/NxRect.h"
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
