#pragma once
// The engine's default sprite shader: every cached graphic owns one, and a quad batch without
// a shader of its own draws with it. The batch feeds its per-corner alpha and colour transform
// attributes and the two switches. A subclass may set its own sources before construct(); the
// ones it leaves empty get the engine's programs.

#include "platform/display/GraphicsShader.h"
#include "runtime/Reflect.h"

class NxGraphicsShader : public display::GraphicsShader {
    RT_CLASS(NxGraphicsShader)

    Ref<display::ShaderParameterFloat> alpha;
    Ref<display::ShaderParameterFloat> colorMultiplier;
    Ref<display::ShaderParameterFloat> colorOffset;
    Ref<display::ShaderParameterBool> hasColorTransform;
    Ref<display::ShaderParameterBool> hasTransform;

    void construct();
    bool keepsOpaque(const display::ShaderCorner& corner) const override;
    bool samplesAtTextureCoordinate() const override;
    const char* plainFragmentSource(const display::ShaderCorner& corner) const override;
};
