#include "nexus/graphics/tile/NxGraphicsShader.h"

namespace {

const char* kVertex = R"(
attribute float display_Alpha;
attribute vec4 display_ColorMultiplier;
attribute vec4 display_ColorOffset;
attribute vec4 display_Position;
attribute vec2 display_TextureCoord;
varying float display_Alphav;
varying vec4 display_ColorMultiplierv;
varying vec4 display_ColorOffsetv;
varying vec2 display_TextureCoordv;
uniform mat4 display_Matrix;
uniform bool display_HasColorTransform;
uniform vec2 display_TextureSize;
attribute float alpha;
attribute vec4 colorMultiplier;
attribute vec4 colorOffset;
uniform bool hasColorTransform;

void main(void) {
    display_Alphav = display_Alpha;
    display_TextureCoordv = display_TextureCoord;
    if (display_HasColorTransform) {
        display_ColorMultiplierv = display_ColorMultiplier;
        display_ColorOffsetv = display_ColorOffset / 255.0;
    }
    gl_Position = display_Matrix * display_Position;
    display_Alphav = display_Alpha * alpha;
    if (hasColorTransform) {
        display_ColorOffsetv = colorOffset / 255.0;
        display_ColorMultiplierv = colorMultiplier;
    }
}
)";

// The texture is premultiplied: the colour transform works on straight colour, so the texel
// is divided by its alpha first and premultiplied again afterwards.
const char* kFragment = R"(
varying float display_Alphav;
varying vec4 display_ColorMultiplierv;
varying vec4 display_ColorOffsetv;
varying vec2 display_TextureCoordv;
uniform bool display_HasColorTransform;
uniform vec2 display_TextureSize;
uniform bool hasColorTransform;
uniform bool hasTransform;
uniform sampler2D bitmap;

vec4 nexus_texture2D(sampler2D b, vec2 uv) {
    vec4 texel = texture2D(b, uv);
    if (!hasTransform) return texel;
    if (texel.a == 0.0) return vec4(0.0, 0.0, 0.0, 0.0);
    if (!hasColorTransform) return texel * display_Alphav;
    texel = vec4(texel.rgb / texel.a, texel.a);
    mat4 colorMultiplier = mat4(0);
    colorMultiplier[0][0] = display_ColorMultiplierv.x;
    colorMultiplier[1][1] = display_ColorMultiplierv.y;
    colorMultiplier[2][2] = display_ColorMultiplierv.z;
    colorMultiplier[3][3] = display_ColorMultiplierv.w;
    texel = clamp(display_ColorOffsetv + (texel * colorMultiplier), 0.0, 1.0);
    if (texel.a > 0.0) return vec4(texel.rgb * texel.a * display_Alphav, texel.a * display_Alphav);
    return vec4(0.0, 0.0, 0.0, 0.0);
}

void main(void) {
    gl_FragColor = nexus_texture2D(bitmap, display_TextureCoordv);
}
)";

// nexus_texture2D with the transform on and the colour transform off: a texel of alpha 0 is
// all 0 (the textures are premultiplied), so the product is what the branches give.
const char* kPlainFragment = R"(
varying float display_Alphav;
varying vec2 display_TextureCoordv;
uniform sampler2D bitmap;

void main(void) {
    gl_FragColor = texture2D(bitmap, display_TextureCoordv) * display_Alphav;
}
)";

// A switch's value recorded for the batch; false when it was not recorded.
bool recordedFlag(const display::ShaderCorner& corner, const Ref<display::ShaderParameterBool>& p, bool& out) {
    const size_t at = p ? static_cast<size_t>(p->index) : corner.values.size();
    if (at >= corner.values.size() || !corner.values[at]) return false;
    out = corner.values[at][0] != 0;
    return true;
}

} // namespace

void NxGraphicsShader::construct() {
    if (glFragmentSource.empty()) glFragmentSource = kFragment;
    if (glVertexSource.empty()) glVertexSource = kVertex;
    display::GraphicsShader::construct();
    alpha = floatParameter("alpha");
    colorMultiplier = floatParameter("colorMultiplier");
    colorOffset = floatParameter("colorOffset");
    hasColorTransform = boolParameter("hasColorTransform");
    hasTransform = boolParameter("hasTransform");
}

// nexus_texture2D reads the texel at the coordinate it is given, which main passes unchanged.
bool NxGraphicsShader::samplesAtTextureCoordinate() const {
    return glVertexSource == kVertex && glFragmentSource == kFragment;
}

// Follows nexus_texture2D for a texel of alpha 1: as it is without the transform; else its
// alpha times the object's and the corner's, and with the colour transform first through the
// corner's alpha multiplier and offset, clamped.
bool NxGraphicsShader::keepsOpaque(const display::ShaderCorner& corner) const {
    if (glVertexSource != kVertex || glFragmentSource != kFragment) return false;
    // A parameter's first value; unknown for a uniform not recorded, 0 for an empty attribute.
    const auto value = [&](const Ref<display::ShaderParameterFloat>& p, size_t component, float& out) {
        const size_t at = p ? static_cast<size_t>(p->index) : corner.values.size();
        if (at >= corner.values.size()) return false;
        out = corner.values[at] ? corner.values[at][component] : 0.0f;
        return true;
    };
    bool transformed = false, colored = false;
    if (!recordedFlag(corner, hasTransform, transformed)) return false;
    if (!transformed) return true;
    float own = 0;
    if (!value(alpha, 0, own) || own != 1.0f || static_cast<float>(corner.alphaMultiplier) != 1.0f)
        return false;
    if (!recordedFlag(corner, hasColorTransform, colored)) return false;
    if (!colored) return true;
    float multiplier = 0, offset = 0;
    return value(colorMultiplier, 3, multiplier) && value(colorOffset, 3, offset) && multiplier >= 1 &&
           offset >= 0;
}

const char* NxGraphicsShader::plainFragmentSource(const display::ShaderCorner& corner) const {
    if (glVertexSource != kVertex || glFragmentSource != kFragment) return nullptr;
    bool transformed = false, colored = true;
    if (!recordedFlag(corner, hasTransform, transformed) || !recordedFlag(corner, hasColorTransform, colored)) return nullptr;
    return transformed && !colored ? kPlainFragment : nullptr;
}

RT_REFLECT(NxGraphicsShader, "nexus.graphics.tile.NxGraphicsShader", rt::Object) {
    r.field("alpha", &NxGraphicsShader::alpha);
    r.field("colorMultiplier", &NxGraphicsShader::colorMultiplier);
    r.field("colorOffset", &NxGraphicsShader::colorOffset);
    r.field("hasColorTransform", &NxGraphicsShader::hasColorTransform);
    r.field("hasTransform", &NxGraphicsShader::hasTransform);
    r.factory();
}
