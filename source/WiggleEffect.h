#pragma once
// Owns one wave shader and keeps its clock; the pattern, speed, frequency and amplitude are
// set on the shader directly.

#include "runtime/Reflect.h"
#include "source/WiggleShader.h"

class WiggleEffect : public rt::Object {
    RT_CLASS(WiggleEffect)

    Ref<WiggleShader> shader;

    void construct();
    // Advances the clock by elapsed, in whatever unit the caller keeps time in.
    void update(Float elapsed);
};
