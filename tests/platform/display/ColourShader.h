#pragma once
// A shader with the per-corner parameters the engine's quads carry (alpha, both colour
// transforms) and one more of its own ("pair"), for tests that hand quads to a canvas.

#include "platform/display/GraphicsShader.h"

class ColourShader : public display::GraphicsShader {
public:
    void construct() {
        glVertexSource = R"(
attribute vec4 display_Position;
uniform mat4 display_Matrix;
attribute float alpha;
attribute vec4 colorMultiplier;
attribute vec4 colorOffset;
attribute vec2 pair;
uniform bool hasColorTransform;
uniform float uTime;
void main(void) { gl_Position = display_Matrix * display_Position; }
)";
        glFragmentSource =
            "uniform sampler2D bitmap;\nvoid main(void) { gl_FragColor = texture2D(bitmap, vec2(0.0)); }\n";
        display::GraphicsShader::construct();
    }
};
