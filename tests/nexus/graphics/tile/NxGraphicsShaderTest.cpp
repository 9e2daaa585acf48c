// The default sprite shader's parameters, and a subclass that brings its own fragment
// program keeping it while taking the engine's vertex program. (What the programs compute is
// checked by the display demo's golden render, which draws its quads with this shader.)
#include <gtest/gtest.h>

#include "nexus/graphics/tile/NxGraphicsShader.h"

namespace {

class WaveShader : public NxGraphicsShader {
public:
    static constexpr const char* kFragment = R"(
varying vec2 display_TextureCoordv;
varying float display_Alphav;
uniform sampler2D bitmap;
uniform float phase;
void main(void) { gl_FragColor = texture2D(bitmap, display_TextureCoordv + vec2(phase, 0.0)) * display_Alphav; }
)";
    void construct() {
        glFragmentSource = kFragment;
        NxGraphicsShader::construct();
    }
};

TEST(NxGraphicsShaderTest, ParametersAndInputs) {
    auto shader = make<NxGraphicsShader>();
    ASSERT_TRUE(shader->alpha);
    ASSERT_TRUE(shader->colorMultiplier);
    ASSERT_TRUE(shader->colorOffset);
    ASSERT_TRUE(shader->hasColorTransform);
    ASSERT_TRUE(shader->hasTransform);
    EXPECT_TRUE(shader->alpha->isAttribute);
    EXPECT_EQ(shader->colorMultiplier->components, 4);
    EXPECT_FALSE(shader->hasTransform->isAttribute);
    EXPECT_TRUE(shader->bitmap);
    EXPECT_EQ(shader->getParameter("display_Alpha"), nullptr); // the framework fills those itself

    auto wave = make<WaveShader>();
    EXPECT_EQ(wave->glFragmentSource, WaveShader::kFragment);
    EXPECT_EQ(wave->glVertexSource, shader->glVertexSource);
    EXPECT_TRUE(wave->alpha);
    EXPECT_TRUE(wave->floatParameter("phase"));
    EXPECT_EQ(wave->hasTransform, nullptr); // not declared by its own fragment program
}

} // namespace
