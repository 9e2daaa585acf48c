/*
 * Checks how shader source becomes parameters and how Graphics records drawing as commands, vertex
 * floats, shader states and bounds. The quad tests set values on a shader, begin a fill, call
 * drawQuads and read the recording back; the largest one compares it bit for bit with PlainQuads,
 * a simple second implementation. The path and stroke tests look at the shapes through hitTest and
 * through rasterize into a small bitmap. These tests ask for no GL context, since the recording is
 * read straight from memory.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>

#include "platform/display/Graphics.h"
#include "platform/display/GraphicsShader.h"
#include "tests/platform/display/ColourShader.h"

using namespace display;

namespace {

// Mixes cases that must be told apart: a declaration inside a comment, display_ names, attributes
// of one and four components, and an array uniform.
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

// Declares hasColorTransform a second time, puts a precision word before a type, and has a
// function argument written as "in vec2", which must not become a parameter. Its two samplers
// become inputs.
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
    // Lookups go by type as well as name: mode is an int, so asking for a float of that name gives
    // null.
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
    // Index 7 still uses up its place: the third quad owns the third pair of moves and the alphas
    // 8 to 11, though nothing is drawn for it.
    std::vector<Int> indices = {1, 0, 7};
    std::vector<Float> moves = {100, 200, 300, 400, 0, 0};
    // A reference into the shader itself, so the later assign overwrites the parameter. One alpha
    // per corner takes 3 quads * 4 corners = 12 values.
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
    // first counts floats, not vertices, so corner n of the batch begins at v[n * stride].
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
    // colorOffset has 4 of the 48 values that per-corner use needs (3 quads * 4 corners * 4
    // components), so it is kept once in the shader state and takes no room in the stride.
    ASSERT_EQ(st.constAttributes.size(), 1u);
    EXPECT_FLOAT_EQ(st.constAttributes[0].value[3], 4);
    bool sawTime = false;
    for (const auto& u : st.uniforms)
        if (shader->parameters()[static_cast<size_t>(u.parameter)]->name == "uTime") {
            sawTime = true;
            EXPECT_EQ(u.floats, std::vector<float>{2.5f});
        }
    EXPECT_TRUE(sawTime);

    // Bounds cover just the two drawn quads: the left edge is 100 and the bottom 400 + 10 = 410,
    // while the skipped quad's move of (0, 0) leaves no mark.
    Rectangle bounds;
    ASSERT_TRUE(g.bounds(bounds));
    EXPECT_DOUBLE_EQ(bounds.x, 100);
    EXPECT_DOUBLE_EQ(bounds.get_bottom(), 410);
}

namespace {

// A quad batch recorded the plain way, one value at a time: what the recorder's own loops
// must give bit for bit.
struct PlainQuads {
    std::vector<float> vertices;
    int stride = 4;
    bool hasBounds = false;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;

    // attributes: components and values of each attribute, in parameter order.
    void draw(const std::vector<Float>& rects, const std::vector<Int>* indices,
              const std::vector<Float>* transforms,
              const std::vector<std::pair<int, const std::vector<Float>*>>& attributes, float tw, float th) {
        size_t rectCount = rects.size() / 4, quads = indices ? indices->size() : rectCount;
        std::vector<std::pair<int, const std::vector<Float>*>> perCorner;
        stride = 4;
        // An attribute varies by corner only if it has values for all quads, skipped ones
        // included; a shorter one is left out of the vertices. With 2 quads, a 4-component
        // attribute needs 2 * 4 * 4 = 32 values.
        for (const auto& a : attributes)
            if (a.second->size() >= quads * 4 * static_cast<size_t>(a.first)) {
                perCorner.push_back(a);
                stride += a.first;
            }
        // The length of transforms decides its meaning: six floats a quad are a whole matrix, two
        // are a move, and less than that is ignored. For 2 quads, 12 values are matrices, 4 are
        // moves and 3 go unused.
        size_t tstride = !transforms                       ? 0
                         : transforms->size() >= quads * 6 ? 6
                         : transforms->size() >= quads * 2 ? 2
                                                           : 0;
        for (size_t q = 0; q < quads; ++q) {
            Int index = indices ? (*indices)[q] : static_cast<Int>(q);
            // A skipped quad does not shift the others: transforms and attributes are read by q,
            // which counts it too.
            if (index < 0 || static_cast<size_t>(index) >= rectCount) continue;
            const Float* r = &rects[4 * static_cast<size_t>(index)];
            // Narrowed to float before any sum, because adding in double and rounding afterwards
            // could give different last bits and fail the byte comparison.
            float rx = static_cast<float>(r[0]), ry = static_cast<float>(r[1]);
            float rw = static_cast<float>(r[2]), rh = static_cast<float>(r[3]);
            float m[6] = {1, 0, 0, 1, 0, 0};
            // Aligns the values to the end of m: a stride of 2 fills only m[4] and m[5], the move,
            // over the identity; 6 fills all of it; 0 leaves the identity.
            for (size_t k = 0; k < tstride; ++k)
                m[6 - tstride + k] = static_cast<float>((*transforms)[tstride * q + k]);
            // Bit 0 of k picks the right edge and bit 1 the bottom, giving top left, top right,
            // bottom left, bottom right.
            for (int k = 0; k < 4; ++k) {
                float cx = k % 2 ? rw : 0, cy = k / 2 ? rh : 0;
                float x = m[0] * cx + m[2] * cy + m[4], y = m[1] * cx + m[3] * cy + m[5];
                vertices.insert(vertices.end(),
                                {x, y, (k % 2 ? rx + rw : rx) / tw, (k / 2 ? ry + rh : ry) / th});
                for (const auto& [components, values] : perCorner)
                    for (int e = 0; e < components; ++e)
                        vertices.push_back(static_cast<float>((*values)[(4 * q + k) * components + e]));
                if (!hasBounds) {
                    hasBounds = true;
                    minX = maxX = x;
                    minY = maxY = y;
                }
                // The order of arguments matters for NaN: std::min and std::max return the first
                // one when the comparison is false, so a later NaN coordinate is passed over,
                // while a NaN taken from the first corner stays.
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
        }
    }
};

// NaN counts as equal to NaN here, which EXPECT_EQ would not allow, because a case can have NaN
// bounds. Only the bounds use this; the vertices are compared as bytes.
bool sameFloat(Float a, Float b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

TEST(Graphics, DrawQuadsGivesThePlainRecordingForEveryShapeOfBatch) {
    const Float nan = std::numeric_limits<Float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<Float> rects;
        std::optional<std::vector<Int>> indices;
        std::optional<std::vector<Float>> transforms;
        std::vector<Float> alpha, colorMultiplier, colorOffset;
        bool bitmapFill = false;
        std::vector<Float> pair = {};
    };
    // 80 values cover the largest case: 5 quads * 4 corners * 4 components.
    std::vector<Float> ramp(80);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = 0.1 * static_cast<Float>(i) - 3;
    auto first = [&](size_t n) {
        return std::vector<Float>(ramp.begin(), ramp.begin() + static_cast<long>(n));
    };
    // Runs from 100 down to 80.25, well clear of ramp's -3 to 4.9, so two attributes written in
    // the wrong order would show.
    std::vector<Float> falling(80);
    for (size_t i = 0; i < falling.size(); ++i)
        falling[i] = 100 - 0.25 * static_cast<Float>(i);
    const Float c = std::cos(0.3), s = std::sin(0.3);
    const std::vector<Case> cases = {
        {"turned quads, an alpha per corner, one colour for all",
         {0, 0, 8, 8, 8, 0, 8, 4, 2.5, 1.25, 3, 7},
         std::nullopt,
         std::vector<Float>{c, s, -s, c, 10.5, 20.25, 0.5, 0, 0, 0.5, -3, 4, 2, 0.1, 0.2, 3, 1e6, -1e6},
         first(12),
         {1, 0.5, 0.25, 1},
         {1, 2, 3, 4}},
        {"indices with gaps, moves only, alpha and both colours per corner",
         {0, 0, 8, 8, 8, 0, 8, 4},
         std::vector<Int>{1, -1, 0, 5, 1},
         std::vector<Float>{1, 2, 3, 4, 5, 6, 7, 8, 9.5, 10.5},
         first(20),
         ramp,
         falling},
        {"alpha and colour multiplier per corner, one colour offset",
         {0, 0, 8, 8, 8, 0, 8, 4},
         std::nullopt,
         std::vector<Float>{1, 0, 0, 1, 5, 6, 2, 0, 0, 2, 7, 8},
         first(8),
         first(32),
         {9}},
        {"a pair of values and the colours per corner, a short alpha",
         {0, 0, 8, 8, 8, 0, 8, 4},
         std::nullopt,
         std::vector<Float>{1, 0, 0, 1, 5, 6, 2, 0, 0, 2, 7, 8},
         {},
         first(32),
         {falling.begin(), falling.begin() + 32},
         false,
         {falling.begin() + 10, falling.begin() + 26}},
        {"no transforms, a colour offset per corner, the rest short",
         {0, 0, 8, 8, 8, 0, 8, 4},
         std::nullopt,
         std::nullopt,
         {0.5},
         {},
         first(32)},
        {"transforms too short to use, nothing per corner",
         {0, 0, 8, 8, 8, 0, 8, 4},
         std::nullopt,
         std::vector<Float>{1, 2, 3},
         {},
         {},
         {}},
        {"a bitmap fill",
         {0, 0, 8, 8, 8, 0, 8, 4},
         std::vector<Int>{0, 1, 1},
         std::vector<Float>{3, 4, 5, 6, 7, 8},
         {},
         {},
         {},
         true},
        {"negative zero edges, a NaN and an infinite scale after the first quad",
         {-0.0, -0.0, 4, 4, 1, 2, -0.0, 3},
         std::vector<Int>{0, 1, 0},
         std::vector<Float>{-1, -0.0, 0, 1, -0.0, -0.0, 1, nan, 0, 1, 2, 3, HUGE_VAL, 0, 0, 1, 5, 5},
         first(12),
         {},
         {}},
        {"a quad upside down: the far corners make the low bounds",
         {0, 0, 8, 4},
         std::nullopt,
         std::vector<Float>{-1, 0, 0, -1, 3, 3},
         {},
         {},
         {}},
        {"a NaN first corner",
         {0, 0, 8, 8},
         std::nullopt,
         std::vector<Float>{1, 0, 0, 1, nan, 2},
         {},
         {},
         {}},
    };
    auto shader = make<ColourShader>();
    auto texture = make<BitmapData>(20, 10);
    shader->bitmap->input = texture;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The one shader is reused, so all four attributes are set for each case, empty ones too;
        // otherwise values of the case before would remain.
        shader->floatParameter("alpha")->value = k.alpha;
        shader->floatParameter("colorMultiplier")->value = k.colorMultiplier;
        shader->floatParameter("colorOffset")->value = k.colorOffset;
        shader->floatParameter("pair")->value = k.pair;
        const std::vector<Int>* indices = k.indices ? &*k.indices : nullptr;
        const std::vector<Float>* transforms = k.transforms ? &*k.transforms : nullptr;
        std::vector<std::pair<int, const std::vector<Float>*>> attributes;
        // A bitmap fill records no shader attributes, so its corners are 4 floats. For the shader,
        // the order here is the order within a corner and has to match that of its parameters.
        if (!k.bitmapFill)
            attributes = {{1, &k.alpha}, {4, &k.colorMultiplier}, {4, &k.colorOffset}, {2, &k.pair}};

        Graphics g;
        for (int round = 0; round < 2; ++round) {
            g.clear(); // the second round refills the states the first one used
            PlainQuads plain;
            for (int batch = 0; batch < 2; ++batch) { // the second batch grows the first one's bounds
                // Takes the values 0, 1, 2, 3 over the four recordings, so a state left over from
                // another batch or round would show a wrong number.
                shader->floatParameter("uTime")->value = {static_cast<Float>(round * 2 + batch)};
                if (k.bitmapFill)
                    g.beginBitmapFill(texture);
                else
                    g.beginShaderFill(shader);
                g.drawQuads(k.rects, indices, transforms);
                const size_t before = plain.vertices.size();
                plain.draw(k.rects, indices, transforms, attributes, 20, 10);
                ASSERT_EQ(g.commands().size(), static_cast<size_t>(batch + 1));
                const auto& cmd = g.commands().back();
                EXPECT_EQ(cmd.stride, plain.stride);
                // The sizes have to agree before the comparison, or memcmp could read past the end
                // of a buffer.
                ASSERT_EQ(cmd.vertexCount * static_cast<size_t>(cmd.stride), plain.vertices.size() - before);
                // Compared as bytes, not as numbers: -0 and 0 differ here, and a NaN matches one
                // with the same bits.
                EXPECT_EQ(std::memcmp(g.vertexData().data() + cmd.first, plain.vertices.data() + before,
                                      (plain.vertices.size() - before) * sizeof(float)),
                          0);
                if (k.bitmapFill) continue;
                const auto& state = g.shaderState(cmd.shaderState);
                ASSERT_EQ(state.uniforms.size(), 2u) << "each uniform once, none left from earlier batches";
                for (const auto& u : state.uniforms) {
                    if (shader->parameters()[static_cast<size_t>(u.parameter)]->name != "uTime") continue;
                    EXPECT_EQ(u.floats, std::vector<float>{static_cast<float>(round * 2 + batch)});
                }
            }
            ASSERT_EQ(g.vertexData().size(), plain.vertices.size());
            Rectangle bounds;
            ASSERT_TRUE(g.bounds(bounds));
            EXPECT_TRUE(sameFloat(bounds.x, plain.minX)) << bounds.x << " " << plain.minX;
            EXPECT_TRUE(sameFloat(bounds.y, plain.minY)) << bounds.y << " " << plain.minY;
            EXPECT_TRUE(sameFloat(bounds.width, plain.maxX - plain.minX)) << bounds.width;
            EXPECT_TRUE(sameFloat(bounds.height, plain.maxY - plain.minY)) << bounds.height;
        }
    }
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
    // Point (15, 2) lies in the notch, x 10 to 20 and y 0 to 5: inside the bounds but outside the
    // outline.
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

// Strokes are solid triangles of the line's colour, above the fill; the software raster
// shows where they land.
TEST(Graphics, LineStyleStrokesRectanglesCirclesAndLines) {
    struct Case {
        const char* name;
        std::function<void(Graphics&)> draw;
        std::vector<std::pair<Int, Int>> inked, clear;
    };
    const Case cases[] = {
        {"hinted 1-pixel rectangle covers exactly its edge pixels",
         [](Graphics& g) {
             // Hinting, the fourth argument, puts the 1-pixel line on whole pixels: the edge at x
             // = 2 fills column 2 and the one at 2 + 10 = 12 fills column 12, so the outline is 11
             // by 7 pixels.
             g.lineStyle(1, 0xFF0000, 1, true, LineScaleMode::NORMAL, CapsStyle::SQUARE);
             g.drawRect(2, 2, 10, 6);
         },
         {{2, 2}, {12, 2}, {2, 8}, {12, 8}, {7, 2}, {2, 5}},
         {{7, 5}, {1, 1}, {13, 9}, {3, 3}, {11, 7}}},
        {"a fill below its stroke",
         [](Graphics& g) {
             g.beginFill(0x00FF00);
             // Half of the 2-pixel line lies on either side of the edge: the right edge at 12
             // covers columns 11 and 12, over the green.
             g.lineStyle(2, 0xFF0000);
             g.drawRect(2, 2, 10, 10);
             g.endFill();
         },
         {{2, 2}, {11, 7}},
         {{7, 7}, {15, 15}}},
        {"open path: caps none stop at the end points",
         [](Graphics& g) {
             // Ends at x 4 and 16 without caps leave columns 4 to 15 red; thickness 2 about y = 10
             // covers rows 9 and 10.
             g.lineStyle(2, 0xFF0000, 1, false, LineScaleMode::NORMAL, CapsStyle::NONE);
             g.moveTo(4, 10);
             g.lineTo(16, 10);
         },
         {{4, 9}, {15, 10}},
         {{2, 10}, {17, 10}, {10, 5}}},
        {"open path: square caps reach half the thickness past them",
         [](Graphics& g) {
             g.lineStyle(4, 0xFF0000, 1, false, LineScaleMode::NORMAL, CapsStyle::SQUARE);
             g.moveTo(4, 10);
             g.lineTo(16, 10);
         },
         {{2, 10}, {17, 10}},
         {{0, 10}, {19, 10}}},
        {"circle outline",
         [](Graphics& g) {
             g.lineStyle(2, 0xFF0000);
             // Radius 6 with thickness 2 gives a ring from 5 to 7; the centre of pixel (15, 10) is
             // about 5.5 away from (10, 10), so inside it.
             g.drawCircle(10, 10, 6);
         },
         {{15, 10}, {10, 4}},
         {{10, 10}, {0, 0}}},
        {"no thickness ends stroking",
         [](Graphics& g) {
             g.lineStyle(2, 0xFF0000);
             g.lineStyle();
             g.drawRect(2, 2, 10, 10);
         },
         {},
         {{2, 2}, {7, 7}}},
    };
    for (const Case& c : cases) {
        Graphics g;
        c.draw(g);
        auto target = make<BitmapData>(20, 20, true, 0);
        g.rasterize(*target, Matrix(), nullptr, BlendMode::NORMAL, nullptr, false);
        for (auto [x, y] : c.inked)
            EXPECT_EQ(target->getPixel32(x, y), 0xFFFF0000u) << c.name << " at " << x << "," << y;
        // This asks less than the check above: the green fill at (7, 7) passes, as does an
        // untouched transparent pixel.
        for (auto [x, y] : c.clear)
            EXPECT_NE(target->getPixel32(x, y), 0xFFFF0000u) << c.name << " at " << x << "," << y;
    }
}
