#include "nexus/graphics/tile/NxDrawQuadsItem.h"

#include <algorithm>

#include "nexus/NxCamera.h"
#include "nexus/graphics/NxGraphic.h"
#include "nexus/graphics/frames/NxFrame.h"
#include "nexus/graphics/tile/NxGraphicsShader.h"
#include "nexus/math/NxMatrix.h"
#include "nexus/math/NxRect.h"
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
