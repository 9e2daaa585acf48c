#include <gtest/gtest.h>

#include "platform/display/Graphics.h"
#include "platform/display/GraphicsShader.h"

using namespace display;

namespace {

const char* kVertex = R"(
#version 120
// attribute float commentedOut;
attribute float display_Alpha;
attribute vec4 display_Position;
attribute vec2 display_TextureCoord;
uniform mat4 display_Matrix;
attribute float alpha;
attribute vec4 colorOffset;
uniform bool hasColorTransform;
uniform vec2 waves[3];
void main(void) { gl_Position = display_Matrix * display_Position; }
)";

const char* kFragment = R"(
uniform bool hasColorTransform;
uniform bool hasTransform;
uniform highp float uTime;
uniform int mode;
uniform sampler2D bitmap;
uniform sampler2D extra;
vec4 sample_at(in vec2 uv) { return texture2D(bitmap, uv); }
void main(void) { gl_FragColor = sample_at(vec2(0.0)); }
)";

class TestShader : public GraphicsShader {
public:
    void construct() {
        glVertexSource = kVertex;
        glFragmentSource = kFragment;
        GraphicsShader::construct();
    }
};

} // namespace

TEST(GraphicsShader, DeclarationsBecomeParametersAndInputs) {
    auto shader = make<TestShader>();
    std::vector<std::string> names;
    for (const auto& p : shader->parameters())
        names.push_back(p->name);
    // display_ names are the framework's; a name declared in both programs is one parameter.
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "colorOffset", "hasColorTransform", "waves",
                                               "hasTransform", "uTime", "mode"}));
    EXPECT_TRUE(shader->floatParameter("alpha")->isAttribute);
    EXPECT_EQ(shader->floatParameter("colorOffset")->components, 4);
    EXPECT_NE(shader->boolParameter("hasColorTransform"), nullptr);
    EXPECT_FALSE(shader->boolParameter("hasColorTransform")->isAttribute);
    EXPECT_EQ(shader->floatParameter("waves")->arrayLength, 3);
    EXPECT_EQ(shader->floatParameter("waves")->components, 2);
    EXPECT_NE(shader->intParameter("mode"), nullptr);
    EXPECT_EQ(shader->floatParameter("mode"), nullptr);
    ASSERT_NE(shader->bitmap, nullptr);
    EXPECT_EQ(shader->bitmap, shader->getInput("bitmap"));
    EXPECT_EQ(shader->getInput("extra")->index, 1);

    auto plain = make<GraphicsShader>();
    EXPECT_TRUE(plain->parameters().empty()) << "the default program declares only framework names";
    EXPECT_NE(plain->bitmap, nullptr);
}

TEST(Graphics, DrawQuadsRecordsCornersAndCopiesParameterValues) {
    auto shader = make<TestShader>();
    shader->bitmap->input = make<BitmapData>(20, 10);
    // Rectangle 0 and 1; three quads: rect 1, rect 0, an index out of range (skipped).
    std::vector<Float> rects = {0, 0, 10, 10, 10, 0, 10, 5};
    std::vector<Int> indices = {1, 0, 7};
    std::vector<Float> moves = {100, 200, 300, 400, 0, 0};
    auto& alpha = shader->floatParameter("alpha")->value;
    for (int i = 0; i < 12; ++i)
        alpha.push_back(i);
    shader->floatParameter("colorOffset")->value = {1, 2, 3, 4}; // too short for per-corner: one value
    shader->floatParameter("uTime")->value = {2.5};

    Graphics g;
    g.beginShaderFill(shader);
    g.drawQuads(rects, &indices, &moves);
    alpha.assign(12, 0.0); // refilled for a later batch; the recorded one keeps its values
    shader->floatParameter("uTime")->value = {9};

    ASSERT_EQ(g.commands().size(), 1u);
    const auto& c = g.commands()[0];
    EXPECT_EQ(c.vertexCount, 8u);
    EXPECT_EQ(c.stride, 5); // x, y, u, v, alpha
    const float* v = g.vertexData().data() + c.first;
    // Quad 0 is rectangle 1 moved by (100, 200): corner 3 at (110, 205), uv (1, 0.5), alpha 3.
    EXPECT_FLOAT_EQ(v[0], 100);
    EXPECT_FLOAT_EQ(v[2], 0.5f);
    EXPECT_FLOAT_EQ(v[3 * 5 + 0], 110);
    EXPECT_FLOAT_EQ(v[3 * 5 + 1], 205);
    EXPECT_FLOAT_EQ(v[3 * 5 + 2], 1);
    EXPECT_FLOAT_EQ(v[3 * 5 + 3], 0.5f);
    EXPECT_FLOAT_EQ(v[3 * 5 + 4], 3);
    // Quad 1 is rectangle 0 at (300, 400) with the alphas of quad 1.
    EXPECT_FLOAT_EQ(v[4 * 5 + 0], 300);
    EXPECT_FLOAT_EQ(v[4 * 5 + 4], 4);

    const auto& st = g.shaderState(c.shaderState);
    ASSERT_EQ(st.constAttributes.size(), 1u);
    EXPECT_FLOAT_EQ(st.constAttributes[0].value[3], 4);
    bool sawTime = false;
    for (const auto& u : st.uniforms)
        if (shader->parameters()[static_cast<size_t>(u.parameter)]->name == "uTime") {
            sawTime = true;
            EXPECT_EQ(u.floats, std::vector<float>{2.5f});
        }
    EXPECT_TRUE(sawTime);

    Rectangle bounds;
    ASSERT_TRUE(g.bounds(bounds));
    EXPECT_DOUBLE_EQ(bounds.x, 100);
    EXPECT_DOUBLE_EQ(bounds.get_bottom(), 410);
}

TEST(Graphics, PathsTriangulateConcavePolygonsAndHitTestTheShape) {
    Graphics g;
    g.beginFill(0xff0000);
    // An L shape: the notch at the top right is outside.
    g.moveTo(0, 0);
    g.lineTo(10, 0);
    g.lineTo(10, 5);
    g.lineTo(20, 5);
    g.lineTo(20, 10);
    g.lineTo(0, 10);
    // No endFill: an open fill is drawn as if closed.
    EXPECT_TRUE(g.hitTest(5, 2, true));
    EXPECT_TRUE(g.hitTest(15, 8, true));
    EXPECT_FALSE(g.hitTest(15, 2, true));
    EXPECT_TRUE(g.hitTest(15, 2, false)) << "without the shape flag the bounds decide";
    size_t vertices = g.commands().at(0).vertexCount;
    EXPECT_EQ(vertices, 12u); // six corners: four triangles

    g.clear();
    EXPECT_TRUE(g.commands().empty());
    EXPECT_FALSE(g.hitTest(5, 2, false));
    g.drawRect(0, 0, 5, 5); // no fill: nothing recorded
    g.endFill();
    EXPECT_TRUE(g.commands().empty());
}
