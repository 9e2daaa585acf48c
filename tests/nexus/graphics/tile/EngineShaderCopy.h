#pragma once
// The engine's sprite shader with a comment added to its fragment program: it draws exactly
// as the engine's own does, but is not the engine's own to the renderer's shortcuts.

#include "nexus/graphics/tile/NxGraphicsShader.h"

inline Ref<NxGraphicsShader> engineShaderCopy() {
    auto shader = make<NxGraphicsShader>();
    shader->glFragmentSource += "\n// the same program\n";
    shader->initShader();
    shader->alpha = shader->floatParameter("alpha");
    shader->colorMultiplier = shader->floatParameter("colorMultiplier");
    shader->colorOffset = shader->floatParameter("colorOffset");
    shader->hasColorTransform = shader->boolParameter("hasColorTransform");
    shader->hasTransform = shader->boolParameter("hasTransform");
    return shader;
}
