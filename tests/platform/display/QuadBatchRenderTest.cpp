// Quad batches fed the way the engine's camera feeds them: a camera's sprite chain
// (root, clipping layer with a scroll rectangle, canvas), one drawQuads per batch with
// the engine's sprite shader, its per-corner attribute arrays filled from each quad's
// colour transform, the "bitmap" input with a texture filter, and the canvas cleared and
// refilled every frame. Rendered offscreen on a small stage and checked pixel by pixel.

#include <gtest/gtest.h>

#include <optional>

#include "platform/display/GLRenderer.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "tools/displaydemo/DemoScene.h"

#include "GLContext.h"

using namespace display;

namespace {

struct Quad {
    Float rx, ry, rw, rh;            // frame rectangle in the bitmap
    Float a, d, tx, ty;              // matrix (no rotation needed here)
    const ColorTransform* transform; // null: none
};

// One batch, as a draw item builds and renders it.
struct Batch {
    Ref<BitmapData> bitmap;
    bool colored = false, hasOffsets = false, smooth = false;
    std::optional<BlendMode> blend;
    std::vector<Quad> quads;

    void render(Graphics& g, GraphicsShader& shader) const {
        std::vector<Float> rects, transforms, alphas, multipliers, offsets;
        for (const Quad& q : quads) {
            rects.insert(rects.end(), {q.rx, q.ry, q.rw, q.rh});
            transforms.insert(transforms.end(), {q.a, 0, 0, q.d, q.tx, q.ty});
            for (int k = 0; k < 4; ++k)
                alphas.push_back(q.transform ? q.transform->alphaMultiplier : 1.0);
            if (!colored && !hasOffsets) continue;
            for (int k = 0; k < 4; ++k) {
                if (q.transform) {
                    const ColorTransform& t = *q.transform;
                    multipliers.insert(multipliers.end(),
                                       {t.redMultiplier, t.greenMultiplier, t.blueMultiplier});
                    offsets.insert(offsets.end(), {t.redOffset, t.greenOffset, t.blueOffset, t.alphaOffset});
                } else {
                    multipliers.insert(multipliers.end(), {1, 1, 1});
                    offsets.insert(offsets.end(), {0, 0, 0, 0});
                }
                multipliers.push_back(1);
            }
        }
        shader.bitmap->input = bitmap;
        shader.bitmap->filter = smooth ? TextureFilter::LINEAR : TextureFilter::NEAREST;
        shader.floatParameter("alpha")->value = alphas;
        if (colored || hasOffsets) {
            shader.floatParameter("colorMultiplier")->value = multipliers;
            shader.floatParameter("colorOffset")->value = offsets;
        }
        shader.boolParameter("hasTransform")->value.resize(1);
        shader.boolParameter("hasTransform")->value[0] = true;
        shader.boolParameter("hasColorTransform")->value.resize(1);
        shader.boolParameter("hasColorTransform")->value[0] = colored || hasOffsets;
        g.overrideBlendMode(blend);
        g.beginShaderFill(std::static_pointer_cast<GraphicsShader>(shader.shared_from_this()));
        g.drawQuads(rects, nullptr, &transforms);
    }
};

int largestChannelStep(uint32_t a, uint32_t b) {
    int d = 0;
    for (int s = 0; s < 32; s += 8)
        d = std::max(d, std::abs(static_cast<int>((a >> s) & 0xff) - static_cast<int>((b >> s) & 0xff)));
    return d;
}

class QuadBatches : public ::testing::Test {
protected:
    void SetUp() override {
        if (!glReady()) GTEST_SKIP() << "no GL 3.3 context: " << SDL_GetError();
        stage = make<Stage>(32, 8, 0xff404040);
        // The camera's chain: root at the centre, a clipping layer at minus half the size.
        auto root = make<Sprite>();
        root->set_x(16);
        root->set_y(4);
        auto clip = make<Sprite>();
        clip->set_x(-16);
        clip->set_y(-4);
        clip->set_scrollRect(make<Rectangle>(0, 0, 32, 8));
        canvas = make<Sprite>();
        clip->addChild(canvas);
        root->addChild(clip);
        stage->addChild(root);
        shader = displaydemo::makeQuadShader();
        // Red, green / half-transparent white, clear.
        texels = make<BitmapData>(2, 2, true, 0);
        texels->setPixel32(0, 0, 0xffff0000);
        texels->setPixel32(1, 0, 0xff00ff00);
        texels->setPixel32(0, 1, 0x80ffffff);
    }
    void TearDown() override {
        if (stage) stage->releaseGraphics();
    }

    void expectPixel(const Ref<BitmapData>& shot, Int x, Int y, uint32_t want, const char* what) {
        EXPECT_LE(largestChannelStep(shot->getPixel32(x, y), want), 2)
            << what << ": got " << std::hex << shot->getPixel32(x, y) << " want " << want;
    }

    Ref<Stage> stage;
    Ref<Sprite> canvas;
    Ref<GraphicsShader> shader;
    Ref<BitmapData> texels;
};

} // namespace

TEST_F(QuadBatches, PerQuadAlphaAndColourTransformsReachThePixels) {
    ColorTransform half;
    half.alphaMultiplier = 0.5;
    ColorTransform redOffsetHalfGreen;
    redOffsetHalfGreen.redOffset = 255;
    redOffsetHalfGreen.greenMultiplier = 0.5;
    ColorTransform alphaOffset;
    alphaOffset.alphaOffset = 64;

    // Uncoloured batch: full and half alpha. Coloured batch: offsets and multipliers, an
    // alpha offset, and a clear texel that no offset makes visible. Then ADD, then normal.
    Batch plain{texels, false,        false,
                false,  std::nullopt, {{0, 0, 1, 1, 4, 4, 0, 0, nullptr}, {0, 0, 1, 1, 4, 4, 4, 0, &half}}};
    Batch colored{texels,
                  true,
                  true,
                  false,
                  std::nullopt,
                  {{1, 0, 1, 1, 4, 4, 8, 0, &redOffsetHalfGreen},
                   {0, 1, 1, 1, 4, 4, 12, 0, &alphaOffset},
                   {1, 1, 1, 1, 4, 4, 16, 0, &redOffsetHalfGreen},
                   {1, 0, 1, 1, 4, 4, 20, 0, nullptr}}};
    Batch added{texels, false, false, false, BlendMode::ADD, {{0, 0, 1, 1, 4, 4, 0, 4, &half}}};
    Batch after{texels, false, false, false, std::nullopt, {{1, 0, 1, 1, 4, 4, 4, 4, &half}}};

    struct Frame {
        Float alpha;
        uint32_t redHalf, added, after;
    } frames[] = {{0.5, 0xffa02020, 0xffc04040, 0xff20a020}, {1.0, 0xffff0000, 0xffff4040, 0xff00ff00}};
    for (const Frame& f : frames) {
        // Every frame the canvas is cleared and refilled through the same shader.
        half.alphaMultiplier = f.alpha;
        Graphics& g = *canvas->graphics;
        g.clear();
        plain.render(g, *shader);
        colored.render(g, *shader);
        added.render(g, *shader);
        after.render(g, *shader);
        auto shot = stage->renderToBitmapData();
        SCOPED_TRACE(f.alpha);
        EXPECT_EQ(stage->renderer().drawCalls, 4) << "one draw call per batch";
        expectPixel(shot, 1, 1, 0xffff0000, "opaque red");
        expectPixel(shot, 5, 1, f.redHalf, "red through the alpha attribute");
        expectPixel(shot, 9, 1, 0xffff8000, "green: red offset 255, green halved");
        expectPixel(shot, 13, 1, 0xffd0d0d0, "half-clear white with alpha offset 64");
        expectPixel(shot, 17, 1, 0xff404040, "a clear texel stays clear");
        expectPixel(shot, 21, 1, 0xff00ff00, "no transform in a coloured batch");
        expectPixel(shot, 1, 5, f.added, "red added");
        expectPixel(shot, 5, 5, f.after, "green after the ADD batch blends normally");
    }
}

TEST_F(QuadBatches, ShaderValuesChangedAfterABatchDoNotReachIt) {
    ColorTransform third;
    third.alphaMultiplier = 1.0 / 3;
    Batch first{texels, false, false, false, std::nullopt, {{0, 0, 1, 1, 4, 4, 0, 0, nullptr}}};
    Batch second{texels, false,        false,
                 false,  std::nullopt, {{0, 0, 1, 1, 4, 4, 4, 0, &third}, {1, 0, 1, 1, 4, 4, 8, 0, nullptr}}};
    Graphics& g = *canvas->graphics;
    first.render(g, *shader);
    second.render(g, *shader);
    // Refilled for a batch that never comes: the recorded batches keep their own values.
    shader->floatParameter("alpha")->value.assign(64, 0.0);
    shader->bitmap->input = make<BitmapData>(1, 1, true, 0xff0000ff);
    auto shot = stage->renderToBitmapData();
    expectPixel(shot, 1, 1, 0xffff0000, "first batch");
    expectPixel(shot, 5, 1, 0xff802b2b, "second batch, first quad at a third");
    expectPixel(shot, 9, 1, 0xff00ff00, "second batch, second quad");
}

TEST_F(QuadBatches, SmoothingFollowsTheBitmapInputsFilter) {
    auto ramp = make<BitmapData>(2, 1, true, 0xff000000);
    ramp->setPixel32(1, 0, 0xffffffff);
    struct Case {
        bool smooth;
        bool blackAtSix; // x = 6.5 lies in the left texel's half, near its edge
    } cases[] = {{false, true}, {true, false}};
    for (const Case& c : cases) {
        Graphics& g = *canvas->graphics;
        g.clear();
        Batch b{ramp, false, false, c.smooth, std::nullopt, {{0, 0, 2, 1, 8, 8, 0, 0, nullptr}}};
        b.render(g, *shader);
        auto shot = stage->renderToBitmapData();
        uint32_t p = shot->getPixel32(6, 4);
        SCOPED_TRACE(c.smooth ? "smooth" : "nearest");
        if (c.blackAtSix)
            EXPECT_EQ(p, 0xff000000u);
        else
            EXPECT_GT(p & 0xff, 0x30u) << std::hex << p;
        EXPECT_EQ(shot->getPixel32(1, 4), 0xff000000u);
        EXPECT_EQ(shot->getPixel32(14, 4), 0xffffffffu);
    }
}

TEST_F(QuadBatches, ShadersWithTheSameSourcesShareOneProgram) {
    // Every graphic carries its own shader instance; they must not cost a program each.
    Graphics& g = *canvas->graphics;
    for (int i = 0; i < 8; ++i) {
        auto own = displaydemo::makeQuadShader();
        Batch b{texels,
                false,
                false,
                false,
                std::nullopt,
                {{static_cast<Float>(i % 2), 0, 1, 1, 4, 4, static_cast<Float>(4 * i), 0, nullptr}}};
        b.render(g, *own);
    }
    auto shot = stage->renderToBitmapData();
    EXPECT_EQ(stage->renderer().drawCalls, 8);
    EXPECT_LE(stage->renderer().programsBuilt, 2) << "the sprite shader, and perhaps the framework's own";
    expectPixel(shot, 1, 1, 0xffff0000, "first shader");
    expectPixel(shot, 29, 1, 0xff00ff00, "last shader");
}
