#pragma once
// A sprite shader that displaces each pixel's texture coordinate with one of five sine-wave
// patterns before sampling. It keeps the engine's vertex program and replaces the fragment
// program; the sprite's alpha and tint are not applied, so it draws opaque and untinted.
// Its uniforms are parameters reachable as fields by name (value arrays, one element each).

#include "nexus/graphics/tile/NxGraphicsShader.h"

class WiggleShader : public NxGraphicsShader {
    RT_CLASS(WiggleShader)

    static constexpr Int EFFECT_TYPE_DREAMY = 0;
    static constexpr Int EFFECT_TYPE_WAVY = 1;
    static constexpr Int EFFECT_TYPE_HEAT_WAVE_HORIZONTAL = 2;
    static constexpr Int EFFECT_TYPE_HEAT_WAVE_VERTICAL = 3;
    static constexpr Int EFFECT_TYPE_FLAG = 4;

    Ref<display::ShaderParameterFloat> uTime;
    Ref<display::ShaderParameterInt> effectType;
    Ref<display::ShaderParameterFloat> uSpeed;
    Ref<display::ShaderParameterFloat> uFrequency;
    Ref<display::ShaderParameterFloat> uWaveAmplitude;

    void construct();
};
