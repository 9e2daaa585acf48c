// Quads whose vertices a batch wrote itself (drawQuadVertices) against the same quads handed
// over as rectangles, transforms and per-corner parameter values (drawQuads): the canvas must
// hold the same floats, bit for bit, the same attribute layout and the same bounds.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/display/Graphics.h"
#include "platform/display/GraphicsShader.h"
#include "tests/platform/display/ColourShader.h"

using namespace display;

namespace {

// Compares bytes rather than values: with == a NaN bound would never equal itself, and 0.0 would
// pass for -0.0.
bool sameBoundsBits(const Rectangle& a, const Rectangle& b) {
    const Float x[] = {a.x, a.y, a.width, a.height}, y[] = {b.x, b.y, b.width, b.height};
    return std::memcmp(x, y, sizeof x) == 0;
}

} // namespace

// Both routes record two batches of the same case, and the comparison runs after each one, so a
// difference shows at the batch that caused it.
TEST(GraphicsQuadVertices, SameCanvasAsTheQuadsHandedOverWhole) {
    const Float nan = std::numeric_limits<Float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<Float> rects;      // 4 per quad
        std::vector<Float> transforms; // 6 per quad
        // Decides whether multiplier and offset vary by corner or stay plain shader values, the
        // same for both routes.
        bool colored;
        bool pairOwnValues; // the shader's own "pair" values cover every corner
    };
    // A comparison with NaN is false, so a running minimum or maximum can end differently when the
    // NaN comes first than when it comes later. That is why there is a case for each.
    const Case cases[] = {
        {"plain quads",
         {0, 0, 8, 8, 8, 0, 4, 8},
         {1, 0, 0, 1, 10, 20, 1, 0, 0, 1, 30.5, 20.25},
         false,
         false},
        {"turned, scaled and mirrored",
         {3, 1, 5, 7, 0, 0, 20, 10},
         {0.8, 0.6, -0.6, 0.8, 100.125, -3, -2.5, 0, 0, 1.5, 1e6, 1e-7},
         true,
         false},
        {"negative zero, NaN and infinite values after the first quad",
         {-0.0, -0.0, 4, 4, 1, 2, -0.0, 3},
         {-1, -0.0, 0, 1, -0.0, -0.0, 1, nan, 0, HUGE_VAL, 5, 5},
         true,
         false},
        {"a NaN first corner", {0, 0, 8, 8}, {1, 0, 0, 1, nan, 2}, false, false},
        {"a parameter with values of its own for every corner",
         {0, 0, 8, 8, 2, 2, 2, 2},
         {1, 0, 0, 1, 0, 0, 2, 0, 0, 2, 7, 9},
         true,
         true},
    };
    auto shader = make<ColourShader>();
    auto texture = make<BitmapData>(24, 10);
    shader->bitmap->input = texture;
    auto alpha = shader->floatParameter("alpha");
    auto multiplier = shader->floatParameter("colorMultiplier");
    auto offset = shader->floatParameter("colorOffset");
    auto pair = shader->floatParameter("pair");
    // 2 + 2 + 1 + 4 + 4 floats. The indices 4, 5 and 9 used below follow from this order and must
    // change with it. Uncoloured cases keep the same stride, so their last eight floats have to be
    // skipped.
    constexpr size_t stride = 13; // x, y, edges, alpha, multiplier, offset
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const size_t quads = k.rects.size() / 4;
        std::vector<Float> alphas, multipliers, offsets, pairs;
        std::vector<float> vertices(quads * 4 * stride);
        for (size_t q = 0; q < quads; ++q) {
            // Quad q starts at float q * 4 * 13, so the second one starts at 52. The loop below
            // adds the parameter values from the fifth float of each corner on.
            Graphics::quadCorners(vertices.data() + q * 4 * stride, stride, &k.rects[4 * q],
                                  &k.transforms[6 * q]);
            for (size_t c = 0; c < 4; ++c) {
                // Values such as 0.1, 1/3 and 0.3 have no exact binary form, so a route that
                // narrowed them to float differently would differ in the last bits. The second
                // quad's corner 2 gets 0.125 * 3 + 0.1 = 0.475.
                const Float a = 0.125 * static_cast<Float>(q + c) + 0.1;
                alphas.push_back(a);
                float* corner = vertices.data() + (q * 4 + c) * stride;
                corner[4] = static_cast<float>(a);
                for (size_t e = 0; e < 4; ++e) {
                    const Float m = 1.0 / static_cast<Float>(3 + e + c), o = static_cast<Float>(q) - 0.3 * e;
                    multipliers.push_back(m);
                    offsets.push_back(o);
                    corner[5 + e] = static_cast<float>(m);
                    corner[9 + e] = static_cast<float>(o);
                }
                pairs.insert(pairs.end(), {0.7 * static_cast<Float>(c), static_cast<Float>(q)});
            }
        }
        // Two quads give 16 values, two for each of eight corners; the other choice is a single
        // pair shared by the whole batch.
        const std::vector<Float> ownPair = k.pairOwnValues ? pairs : std::vector<Float>{0.5, 0.25};

        Graphics whole, written;
        for (int batch = 0; batch < 2; ++batch) { // the second batch grows the first one's bounds
            alpha->value = alphas;
            multiplier->value = k.colored ? multipliers : std::vector<Float>{0.5};
            offset->value = k.colored ? offsets : std::vector<Float>{};
            pair->value = ownPair;
            whole.beginShaderFill(shader);
            whole.drawQuads(k.rects, nullptr, &k.transforms);

            // The batch's own values stand in for what the parameters hold.
            alpha->value = {0.25};
            // In uncoloured cases these equal the values the first route had, because multiplier
            // and offset are then still read from the shader. In coloured cases they are decoys,
            // as alpha's 0.25 is in every case.
            multiplier->value = {0.5};
            offset->value = {};
            // Parameter, index of its first float within a corner, number of floats. Alpha must
            // stay first, since uncoloured cases pass just that entry; pair is left out, so both
            // routes take it from the shader.
            const Graphics::CornerParameter all[] = {
                {alpha.get(), 4, 1}, {multiplier.get(), 5, 4}, {offset.get(), 9, 4}};
            written.beginShaderFill(shader);
            written.drawQuadVertices(vertices, stride, std::span(all, k.colored ? 3 : 1));

            ASSERT_EQ(written.commands().size(), whole.commands().size());
            const auto &a = whole.commands().back(), &b = written.commands().back();
            // Stride and count must agree before the memcmp, whose length comes from the first
            // route alone.
            ASSERT_EQ(b.stride, a.stride);
            ASSERT_EQ(b.vertexCount, a.vertexCount);
            // The field first counts floats, not vertices, and in the second batch it points past
            // the first batch's data.
            EXPECT_EQ(std::memcmp(written.vertexData().data() + b.first, whole.vertexData().data() + a.first,
                                  a.vertexCount * static_cast<size_t>(a.stride) * sizeof(float)),
                      0);
            const auto &sa = whole.shaderState(a.shaderState), &sb = written.shaderState(b.shaderState);
            ASSERT_EQ(sb.arrayAttributes.size(), sa.arrayAttributes.size());
            for (size_t i = 0; i < sa.arrayAttributes.size(); ++i) {
                EXPECT_EQ(sb.arrayAttributes[i].parameter, sa.arrayAttributes[i].parameter);
                EXPECT_EQ(sb.arrayAttributes[i].offset, sa.arrayAttributes[i].offset);
            }
            ASSERT_EQ(sb.constAttributes.size(), sa.constAttributes.size());
            // Four floats are compared even where fewer were given, as with the multiplier's
            // single 0.5, so the filled-up components must match too.
            for (size_t i = 0; i < sa.constAttributes.size(); ++i)
                EXPECT_EQ(
                    std::memcmp(sb.constAttributes[i].value, sa.constAttributes[i].value, 4 * sizeof(float)),
                    0);
            Rectangle boundsWhole, boundsWritten;
            EXPECT_EQ(written.bounds(boundsWritten), whole.bounds(boundsWhole));
            EXPECT_TRUE(sameBoundsBits(boundsWritten, boundsWhole));
        }
    }
}

// A bitmap fill takes the corners' positions and texture coordinates alone; nothing at all is
// recorded for no quads, a stride too short for a corner or no fill.
TEST(GraphicsQuadVertices, BitmapFillAndNothingToDraw) {
    // The quad runs from (5, 5) to (6 * 2 + 5, 3 * 2 + 5) = (17, 11); the rectangle's 2 and 1 pick
    // the part of the bitmap and don't move it.
    const std::vector<Float> rect = {2, 1, 6, 3}, transform = {2, 0, 0, 2, 5, 5};
    std::vector<float> vertices(4 * 5);
    Graphics::quadCorners(vertices.data(), 5, rect.data(), transform.data());
    auto texture = make<BitmapData>(16, 8);
    Graphics whole, written;
    whole.beginBitmapFill(texture);
    whole.drawQuads(rect, nullptr, &transform);
    written.beginBitmapFill(texture);
    written.drawQuadVertices(vertices, 5, {});
    ASSERT_EQ(written.commands().size(), 1u);
    // The fifth float of each corner is dropped, leaving 4 corners of 4 floats, the 16 compared
    // below.
    ASSERT_EQ(written.commands()[0].stride, 4);
    ASSERT_EQ(written.vertexData().size(), whole.vertexData().size());
    EXPECT_EQ(std::memcmp(written.vertexData().data(), whole.vertexData().data(), 16 * sizeof(float)), 0);

    // The bitmap fill is still open here, so it is the empty input, and then the stride below the
    // four floats of position and edges, that keeps the command count at 1.
    written.drawQuadVertices({}, 5, {});
    written.drawQuadVertices(vertices, 3, {});
    Graphics unfilled;
    unfilled.drawQuadVertices(vertices, 5, {});
    EXPECT_EQ(written.commands().size(), 1u);
    EXPECT_TRUE(unfilled.commands().empty());
}
