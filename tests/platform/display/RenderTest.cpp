// Rendering through a real GL 3.3 context (Mesa llvmpipe under SDL_VIDEODRIVER=offscreen).

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <vector>

#include "platform/display/Bitmap.h"
#include "platform/display/GLRenderer.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"
#include "tests/support/Evidence.h"
#include "tools/displaydemo/DemoScene.h"

#include "GLContext.h"

using namespace display;

namespace {

class Render : public ::testing::Test {
protected:
    void SetUp() override {
        if (!glReady()) GTEST_SKIP() << "no GL 3.3 context: " << SDL_GetError();
    }
};

Ref<Sprite> rect(Float x, Float y, Float w, Float h, uint32_t color) {
    auto s = make<Sprite>();
    s->set_x(x);
    s->set_y(y);
    s->graphics->beginFill(color);
    s->graphics->drawRect(0, 0, w, h);
    s->graphics->endFill();
    return s;
}

int goldenChannelDiff(uint32_t a, uint32_t b) {
    int d = 0;
    for (int s = 0; s < 32; s += 8)
        d = std::max(d, std::abs(static_cast<int>((a >> s) & 0xff) - static_cast<int>((b >> s) & 0xff)));
    return d;
}

} // namespace

TEST_F(Render, DemoSceneMatchesGolden) {
    auto stage = displaydemo::buildScene(std::string(TUVOLO_FIXTURES) + "/display/tile.png");
    auto shot = stage->renderToBitmapData();
    stage->releaseGraphics();
    auto golden = BitmapData::fromPNGFile(std::string(TUVOLO_FIXTURES) + "/display/demo_scene.png");
    ASSERT_EQ(shot->width, golden->width);
    ASSERT_EQ(shot->height, golden->height);
    int off = 0, worst = 0;
    for (Int y = 0; y < golden->height; ++y)
        for (Int x = 0; x < golden->width; ++x) {
            int d = goldenChannelDiff(shot->getPixel32(x, y), golden->getPixel32(x, y));
            worst = std::max(worst, d);
            if (d > 2) ++off;
        }
    const std::filesystem::path actual = testsupport::evidencePath("demo_scene_actual.png");
    if (off > 0) shot->savePNG(actual.string());
    EXPECT_LE(off, golden->width * golden->height / 1000)
        << "worst channel difference " << worst << "; see " << actual;
}

TEST_F(Render, RotatedScrollRectClipsOnlyItsContent) {
    auto stage = make<Stage>(64, 64, 0xff000000);
    auto window = make<Sprite>();
    window->set_x(32);
    window->set_y(4);
    window->set_rotation(45);
    window->set_scrollRect(make<Rectangle>(0, 0, 40, 40));
    window->addChild(rect(-10, -10, 100, 100, 0xff0000));
    stage->addChild(window);
    stage->addChild(rect(0, 56, 64, 8, 0x00ff00)); // drawn after the clip: not clipped
    auto shot = stage->renderToBitmapData();
    stage->releaseGraphics();
    // The rotated square's corners: (32, 4), (60, 32), (32, 60), (4, 32).
    EXPECT_EQ(shot->getPixel32(32, 30), 0xffff0000u) << "inside the rotated window";
    EXPECT_EQ(shot->getPixel32(8, 8), 0xff000000u) << "inside its bounding box, outside the window";
    EXPECT_EQ(shot->getPixel32(58, 10), 0xff000000u);
    EXPECT_EQ(shot->getPixel32(2, 60), 0xff00ff00u);
    EXPECT_EQ(shot->getPixel32(62, 60), 0xff00ff00u);
}

// An upright scroll rectangle clips with a scissor box and no stencil pass; the box must take
// exactly the pixels the stencil pass would, fractional, mirrored and nested edges included.
TEST_F(Render, UprightScrollRectsClipWithAScissorLikeTheStencil) {
    struct Case {
        const char* name;
        Float x, y, scaleX, scaleY, rotation;
        Float width, height; // of the scroll rectangle
        bool nested;         // inside a second, upright scroll rectangle
        int stencilPasses;
    };
    const Case cases[] = {
        {"whole pixels", 8, 6, 1, 1, 0, 30, 20, false, 0},
        {"fractional edges", 8.3, 6.7, 1, 1, 0, 30.4, 20.6, false, 0},
        {"half-pixel edges", 8.5, 6.5, 1, 1, 0, 30, 20, false, 0},
        {"scaled", 4, 3, 1.7, 0.6, 0, 30, 40, false, 0},
        {"mirrored", 50, 40, -1, -1, 0, 30, 20, false, 0},
        {"past the stage's edge", -10, 50, 1, 1, 0, 40, 40, false, 0},
        {"nested", 12.5, 9, 1, 1, 0, 30, 20, true, 0},
        {"turned", 30, 4, 1, 1, 30, 30, 20, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stage = make<Stage>(64, 64, 0xff000000);
        auto window = make<Sprite>();
        window->set_x(c.x);
        window->set_y(c.y);
        window->set_scaleX(c.scaleX);
        window->set_scaleY(c.scaleY);
        window->set_rotation(c.rotation);
        window->set_scrollRect(make<Rectangle>(0, 0, c.width, c.height));
        window->addChild(rect(-10, -10, 100, 100, 0xff0000));
        if (c.nested) {
            auto outer = make<Sprite>();
            outer->set_x(-3.25);
            outer->set_scrollRect(make<Rectangle>(0, 0, 30, 22.5));
            outer->addChild(window);
            stage->addChild(outer);
        } else {
            stage->addChild(window);
        }
        stage->addChild(rect(0, 60, 64, 4, 0x00ff00)); // after the clip: not clipped
        GLRenderer& renderer = stage->renderer();
        renderer.scissorAxisAligned = false;
        auto stencil = stage->renderToBitmapData();
        renderer.scissorAxisAligned = true;
        auto shot = stage->renderToBitmapData();
        EXPECT_EQ(renderer.stencilPasses, c.stencilPasses);
        stage->releaseGraphics();
        int red = 0;
        for (Int y = 0; y < 64; ++y)
            for (Int x = 0; x < 64; ++x) {
                ASSERT_EQ(shot->getPixel32(x, y), stencil->getPixel32(x, y)) << "at " << x << ", " << y;
                red += shot->getPixel32(x, y) == 0xffff0000u;
            }
        EXPECT_GT(red, 0);
        EXPECT_EQ(shot->getPixel32(2, 62), 0xff00ff00u);
    }
}

// The stencil is cleared only in a frame that opens a turned clip, just before the first: the
// whole buffer, whatever it held and whatever scissor box is open then, so that a second turned
// clip outside that box still sees a clear stencil.
TEST_F(Render, TurnedClipsSeeAClearStencilWhateverWasLeftInIt) {
    auto stage = make<Stage>(64, 64, 0xff000000);
    const auto turned = [](Float x, Float y, uint32_t color) {
        auto window = make<Sprite>();
        window->set_x(x);
        window->set_y(y);
        window->set_rotation(30);
        window->set_scrollRect(make<Rectangle>(0, 0, 16, 12));
        window->addChild(rect(-10, -10, 60, 60, color));
        return window;
    };
    stage->addChild(rect(0, 0, 64, 4, 0x808080)); // drawn before any clip
    auto upright = make<Sprite>();
    upright->set_x(2);
    upright->set_y(6);
    upright->set_scrollRect(make<Rectangle>(0, 0, 26, 26));
    upright->addChild(turned(8, 2, 0xff0000));
    stage->addChild(upright);
    stage->addChild(turned(40, 34, 0x0000ff)); // outside the upright box
    GLRenderer& renderer = stage->renderer();
    const auto frameOverStencil = [&](int left) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDisable(GL_SCISSOR_TEST);
        glClearStencil(left);
        glClear(GL_STENCIL_BUFFER_BIT);
        renderer.renderStage(*stage, false);
        std::vector<uint32_t> pixels(64 * 64);
        glReadPixels(0, 0, 64, 64, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    const auto clear = frameOverStencil(0);
    EXPECT_EQ(renderer.stencilPasses, 4);
    int red = 0, blue = 0;
    for (uint32_t p : clear) {
        red += p == 0xffff0000u;
        blue += p == 0xff0000ffu;
    }
    EXPECT_GT(red, 0);
    EXPECT_GT(blue, 0);
    for (int left : {1, 5, 255}) {
        const auto shot = frameOverStencil(left);
        EXPECT_TRUE(std::equal(shot.begin(), shot.end(), clear.begin()))
            << "over a stencil left at " << left << ": "
            << std::count_if(shot.begin(), shot.end(),
                             [&, k = size_t(0)](uint32_t p) mutable { return p != clear[k++]; })
            << " pixels differ";
    }
    stage->releaseGraphics();
}

TEST_F(Render, QuadBatchesAreOneDrawCallEachAndTexturesUploadOnlyAfterChange) {
    auto stage = make<Stage>(32, 32, 0xff000000);
    auto bitmap = make<BitmapData>(4, 4, true, 0xffffffff);
    auto shape = make<Shape>();
    auto shader = displaydemo::makeQuadShader();
    shader->bitmap->input = bitmap;
    shader->boolParameter("hasTransform")->value = {true};
    shader->boolParameter("hasColorTransform")->value = {false};
    std::vector<Float> rects, transforms;
    for (int i = 0; i < 100; ++i) {
        rects.insert(rects.end(), {0, 0, 4, 4});
        transforms.insert(transforms.end(),
                          {1, 0, 0, 1, static_cast<Float>(i % 8) * 4, static_cast<Float>(i / 8 % 4) * 4});
    }
    // Three batches; the shader is refilled between them, each keeps its own alpha.
    for (Float a : {1.0, 0.0, 0.0}) {
        shader->floatParameter("alpha")->value.assign(400, a);
        shape->graphics->beginShaderFill(shader);
        shape->graphics->drawQuads(rects, nullptr, &transforms);
    }
    stage->addChild(shape);
    auto& renderer = stage->renderer();
    auto shot = stage->renderToBitmapData();
    EXPECT_EQ(renderer.drawCalls, 3);
    EXPECT_EQ(shot->getPixel32(1, 1), 0xffffffffu) << "the first batch drew at full alpha";

    unsigned texture = bitmap->texture.id;
    uint64_t uploaded = bitmap->texture.version;
    ASSERT_NE(texture, 0u);
    stage->renderToBitmapData();
    EXPECT_EQ(bitmap->texture.version, uploaded) << "unchanged: not uploaded again";
    bitmap->fillRect(*bitmap->get_rect(), 0xff0000ff);
    shot = stage->renderToBitmapData();
    EXPECT_EQ(bitmap->texture.id, texture);
    EXPECT_EQ(bitmap->texture.version, bitmap->version());
    EXPECT_EQ(shot->getPixel32(1, 1), 0xff0000ffu) << "the change reached the screen";
    stage->releaseGraphics();
}

TEST_F(Render, ColourTransformsAlphaAndBlendModes) {
    auto stage = make<Stage>(16, 8, 0xff404040);
    auto texel = make<BitmapData>(2, 1, true, 0xff808080);
    texel->setPixel32(1, 0, 0x00000000);
    auto tinted = make<Bitmap>(texel);
    ColorTransform red;
    red.construct(1, 1, 1, 1, 255, 0, 0, 0);
    tinted->transform->set_colorTransform(red.clone());
    tinted->set_scaleX(4);
    tinted->set_scaleY(4);
    stage->addChild(tinted);
    auto added = make<Bitmap>(make<BitmapData>(4, 4, false, 0xff202020));
    added->set_x(12);
    added->blendMode = BlendMode::ADD;
    auto half = make<Sprite>();
    half->set_alpha(0.5);
    half->addChild(added);
    stage->addChild(half);
    auto shot = stage->renderToBitmapData();
    stage->releaseGraphics();
    EXPECT_EQ(shot->getPixel32(1, 1), 0xffff8080u) << "red offset +255";
    EXPECT_EQ(shot->getPixel32(5, 1), 0xff404040u) << "a clear texel stays clear whatever the offsets";
    EXPECT_LE(goldenChannelDiff(shot->getPixel32(13, 1), 0xff505050u), 1) << "half of 0x20 added";
}

namespace {

// A 4x4 bitmap of one colour at (x, y).
Ref<Bitmap> tile(const Ref<BitmapData>& bd, Float x, Float y) {
    auto b = make<Bitmap>(bd);
    b->set_x(x);
    b->set_y(y);
    return b;
}

struct Probe {
    Int x, y;
    uint32_t color;
};

struct JoinCase {
    const char* name;
    // Fills a 32x8 stage (black) from a green and a red 4x4 bitmap.
    void (*build)(Stage& stage, const Ref<BitmapData>& green, const Ref<BitmapData>& red);
    int drawCalls;
    std::vector<Probe> probes;
};

} // namespace

// Consecutive bitmaps of one texture become one draw call whatever their matrices, alphas and
// parents, and so do consecutive shapes of one fill; a change of texture, fill, blend mode,
// clip, colour transform or smoothing, or another kind of draw between them, starts a new
// one, and the pixels are those of separate draws.
TEST_F(Render, ConsecutiveDrawsJoinUntilTextureBlendClipOrColourChanges) {
    const std::vector<JoinCase> cases = {
        {"one texture, own alphas, matrices and parents",
         [](Stage& s, const Ref<BitmapData>& g, const Ref<BitmapData>&) {
             for (int i = 0; i < 4; ++i)
                 s.addChild(tile(g, i * 4, 0));
             auto half = make<Sprite>();
             half->set_alpha(0.5);
             half->set_y(4);
             half->addChild(tile(g, 0, 0));
             auto scaled = tile(g, 8, 0);
             scaled->set_scaleX(2);
             half->addChild(scaled);
             s.addChild(half);
             auto rotated = tile(g, 28, 4);
             rotated->set_rotation(90); // covers x 24..27
             s.addChild(rotated);
         },
         1,
         {{1, 1, 0xff00ff00},
          {13, 2, 0xff00ff00},
          {1, 5, 0xff008000},
          {15, 6, 0xff008000},
          {5, 5, 0xff000000},
          {25, 6, 0xff00ff00},
          {29, 6, 0xff000000}}},
        {"small bitmaps of different textures join through the atlas",
         [](Stage& s, const Ref<BitmapData>& g, const Ref<BitmapData>& r) {
             s.addChild(tile(g, 0, 0));
             s.addChild(tile(g, 4, 0));
             s.addChild(tile(r, 8, 0));
             s.addChild(tile(g, 12, 0));
         },
         1,
         {{1, 1, 0xff00ff00}, {9, 1, 0xffff0000}, {13, 1, 0xff00ff00}}},
        {"a bitmap too large for the atlas splits",
         [](Stage& s, const Ref<BitmapData>& g, const Ref<BitmapData>&) {
             s.addChild(tile(g, 0, 0));
             auto large = tile(make<BitmapData>(1024, 4, false, 0xffff0000), 8, 0);
             large->set_scaleX(4.0 / 1024);
             s.addChild(large);
             s.addChild(tile(g, 12, 0));
         },
         3,
         {{1, 1, 0xff00ff00}, {9, 1, 0xffff0000}, {13, 1, 0xff00ff00}}},
        {"a blend change splits",
         [](Stage& s, const Ref<BitmapData>& g, const Ref<BitmapData>& r) {
             s.addChild(tile(r, 0, 0));
             auto added = tile(g, 2, 0); // over the red one's right half
             added->blendMode = BlendMode::ADD;
             s.addChild(added);
             s.addChild(tile(r, 8, 0));
         },
         3,
         {{1, 1, 0xffff0000}, {3, 1, 0xffffff00}, {5, 1, 0xff00ff00}, {9, 1, 0xffff0000}}},
        {"a clip splits and clips only its content",
         [](Stage& s, const Ref<BitmapData>& g, const Ref<BitmapData>&) {
             s.addChild(tile(g, 0, 0));
             auto window = make<Sprite>();
             window->set_x(8);
             window->set_scrollRect(make<Rectangle>(0, 0, 2, 8));
             window->addChild(tile(g, 0, 0));
             window->addChild(tile(g, 0, 4));
             s.addChild(window);
             s.addChild(tile(g, 16, 0));
         },
         3,
         {{1, 1, 0xff00ff00},
          {9, 1, 0xff00ff00},
          {9, 5, 0xff00ff00},
          {11, 1, 0xff000000},
          {17, 1, 0xff00ff00}}},
        {"a colour transform splits; alike ones join",
         [](Stage& s, const Ref<BitmapData>& g, const Ref<BitmapData>&) {
             s.addChild(tile(g, 0, 0));
             auto blue = make<ColorTransform>(1, 1, 1, 1, 0, 0, 255, 0);
             auto dim = make<ColorTransform>(0.5, 0.5, 0.5, 1, 0, 0, 0, 0);
             for (const auto& [x, ct] : {std::pair{4.0, blue}, std::pair{8.0, dim}}) {
                 auto b = tile(g, x, 0);
                 b->transform->set_colorTransform(ct);
                 s.addChild(b);
             }
             s.addChild(tile(g, 12, 0));
         },
         3,
         {{1, 1, 0xff00ff00}, {5, 1, 0xff00ffff}, {9, 1, 0xff008000}, {13, 1, 0xff00ff00}}},
        {"smoothing splits",
         [](Stage& s, const Ref<BitmapData>& g, const Ref<BitmapData>&) {
             s.addChild(tile(g, 0, 0));
             auto smooth = tile(g, 4, 0);
             smooth->smoothing = true;
             s.addChild(smooth);
         },
         2,
         {{1, 1, 0xff00ff00}, {5, 1, 0xff00ff00}}},
        {"shapes of one fill join; another colour splits",
         [](Stage& s, const Ref<BitmapData>&, const Ref<BitmapData>&) {
             s.addChild(rect(0, 0, 4, 4, 0x0000ff));
             auto turned = rect(8, 4, 4, 4, 0x0000ff);
             turned->set_rotation(180); // covers 4..7 x 0..3
             s.addChild(turned);
             s.addChild(rect(8, 0, 4, 4, 0xff0000));
             s.addChild(rect(12, 0, 4, 4, 0x0000ff));
         },
         3,
         {{1, 1, 0xff0000ff},
          {5, 2, 0xff0000ff},
          {9, 1, 0xffff0000},
          {13, 1, 0xff0000ff},
          {5, 5, 0xff000000}}},
        {"a shape between keeps the order",
         [](Stage& s, const Ref<BitmapData>& g, const Ref<BitmapData>&) {
             s.addChild(tile(g, 0, 0));
             s.addChild(rect(2, 0, 4, 4, 0x0000ff)); // over the first bitmap's right half
             s.addChild(tile(g, 4, 0));              // over the shape's right half
         },
         3,
         {{1, 1, 0xff00ff00}, {3, 1, 0xff0000ff}, {5, 1, 0xff00ff00}}},
    };
    auto green = make<BitmapData>(4, 4, false, 0xff00ff00);
    auto red = make<BitmapData>(4, 4, false, 0xffff0000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto stage = make<Stage>(32, 8, 0xff000000);
        c.build(*stage, green, red);
        auto shot = stage->renderToBitmapData();
        EXPECT_EQ(stage->renderer().drawCalls, c.drawCalls);
        for (const auto& p : c.probes)
            EXPECT_LE(goldenChannelDiff(shot->getPixel32(p.x, p.y), p.color), 2)
                << "at " << p.x << ", " << p.y << ": " << std::hex << shot->getPixel32(p.x, p.y);
        stage->releaseGraphics();
    }
}

// Frames continue the vertex stream where the last one ended and start it again when full:
// vertices of different sizes (bitmaps with and without colour transforms, fills, clips) at
// every offset give the same picture frame after frame.
TEST_F(Render, FramesGiveTheSamePixelsWhileTheVertexStreamWraps) {
    auto stage = make<Stage>(64, 64, 0xff000000);
    auto dot = make<BitmapData>(1, 1, false, 0xffffffff);
    auto tinted = make<ColorTransform>(1, 0.5, 0.25, 1, 0, 0, 0, 0);
    for (int i = 0; i < 64 * 48; ++i) {
        auto b = tile(dot, i % 64, i / 64);
        if (i % 97 == 0) b->transform->set_colorTransform(tinted);
        if (i % 13 == 0) b->set_alpha(0.5);
        stage->addChild(b);
        if (i % 500 == 0) stage->addChild(rect(i % 64, 48, 3, 3, 0xff0000));
    }
    auto window = make<Sprite>();
    window->set_y(56);
    window->set_scrollRect(make<Rectangle>(0, 0, 32, 8));
    window->addChild(rect(0, 0, 64, 8, 0x0000ff));
    stage->addChild(window);
    auto first = stage->renderToBitmapData();
    EXPECT_EQ(first->getPixel32(1, 0), 0xffffffffu);
    EXPECT_EQ(first->getPixel32(40, 60), 0xff000000u) << "clipped";
    // About 250 KB of vertices a frame: the one-megabyte stream wraps within a few frames.
    for (int frame = 1; frame < 10; ++frame) {
        SCOPED_TRACE(frame);
        auto shot = stage->renderToBitmapData();
        int off = 0;
        for (Int y = 0; y < 64; ++y)
            for (Int x = 0; x < 64; ++x)
                off += shot->getPixel32(x, y) != first->getPixel32(x, y);
        EXPECT_EQ(off, 0);
    }
    stage->releaseGraphics();
}

namespace {

struct BackgroundCase {
    const char* name;
    // Draws on a 32x16 stage of 0x000080, before a green 4x4 bitmap at (28, 12).
    void (*build)(Stage& stage);
    int drawCalls; // the bitmap's included
    std::vector<Probe> probes;
};

// Triangles of one colour, x, y pairs.
Ref<Shape> triangles(const std::vector<Float>& vertices, uint32_t color) {
    auto shape = make<Shape>();
    shape->graphics->beginFill(color);
    shape->graphics->drawTriangles(vertices);
    shape->graphics->endFill();
    return shape;
}

} // namespace

// A frame whose first draw is an opaque fill over the whole stage is cleared to the fill's
// colour instead of drawing it; any fill that leaves a pixel of the stage showing, lets it
// through, or comes after another draw is drawn, and the pixels are the same either way.
TEST_F(Render, AnOpaqueFillOverTheWholeStageBecomesTheFramesClear) {
    const std::vector<BackgroundCase> cases = {
        {"over the whole stage",
         [](Stage& s) { s.addChild(rect(-1, -1, 34, 18, 0x804020)); },
         1,
         {{0, 0, 0xff804020}, {31, 0, 0xff804020}, {0, 15, 0xff804020}, {29, 13, 0xff00ff00}}},
        {"exactly the stage, inside a scroll rectangle of its size",
         [](Stage& s) {
             auto window = make<Sprite>();
             window->set_scrollRect(make<Rectangle>(0, 0, 32, 16));
             window->addChild(rect(0, 0, 32, 16, 0x804020));
             s.addChild(window);
         },
         1,
         {{0, 0, 0xff804020}, {31, 8, 0xff804020}}},
        {"its colour transformed",
         [](Stage& s) {
             auto fill = rect(0, 0, 32, 16, 0x804020);
             fill->transform->set_colorTransform(make<ColorTransform>(0.5, 1, 1, 1, 0, 0, 255, 0));
             s.addChild(fill);
         },
         1,
         {{0, 0, 0xff4040ff}, {31, 8, 0xff4040ff}}},
        {"two triangles along the other diagonal",
         [](Stage& s) {
             s.addChild(triangles({0, 0, 32, 0, 32, 16, 0, 0, 32, 16, 0, 16}, 0x804020));
         },
         1,
         {{0, 15, 0xff804020}, {31, 0, 0xff804020}}},
        {"a column short",
         [](Stage& s) { s.addChild(rect(0, 0, 31, 16, 0x804020)); },
         2,
         {{0, 0, 0xff804020}, {30, 8, 0xff804020}, {31, 8, 0xff000080}}},
        {"half transparent",
         [](Stage& s) {
             auto fill = rect(0, 0, 32, 16, 0x0000ff);
             fill->set_alpha(0.5);
             s.addChild(fill);
         },
         2,
         {{0, 0, 0xff0000c0}}},
        {"added",
         [](Stage& s) {
             auto fill = rect(0, 0, 32, 16, 0x800000);
             fill->blendMode = BlendMode::ADD;
             s.addChild(fill);
         },
         2,
         {{0, 0, 0xff800080}}},
        {"clipped to part of the stage",
         [](Stage& s) {
             auto window = make<Sprite>();
             window->set_scrollRect(make<Rectangle>(0, 0, 16, 16));
             window->addChild(rect(-1, -1, 34, 18, 0x804020));
             s.addChild(window);
         },
         2,
         {{15, 8, 0xff804020}, {16, 8, 0xff000080}}},
        {"turned",
         [](Stage& s) {
             auto fill = make<Sprite>();
             fill->graphics->beginFill(0x804020);
             fill->graphics->drawRect(-40, -40, 80, 80);
             fill->graphics->endFill();
             fill->set_x(16);
             fill->set_y(8);
             fill->set_rotation(45);
             s.addChild(fill);
         },
         2,
         {{0, 0, 0xff804020}, {31, 8, 0xff804020}}},
        {"two triangles that overlap and leave a gap",
         [](Stage& s) {
             s.addChild(triangles({0, 0, 32, 0, 0, 16, 0, 0, 32, 0, 32, 16}, 0x804020));
         },
         2,
         {{0, 0, 0xff804020}, {31, 10, 0xff804020}, {16, 15, 0xff000080}}},
        // The draw before it is hidden under it and left out: the fill is the first after all.
        {"after a draw it hides",
         [](Stage& s) {
             s.addChild(rect(0, 0, 4, 4, 0xff0000));
             s.addChild(rect(-1, -1, 34, 18, 0x804020));
         },
         1,
         {{1, 1, 0xff804020}, {20, 8, 0xff804020}}},
        // A filter on the draw before it: not left out, so the fill is drawn over it.
        {"after another draw",
         [](Stage& s) {
             auto under = rect(0, 0, 4, 4, 0xff0000);
             under->set_filters({make<Rectangle>()});
             s.addChild(under);
             s.addChild(rect(-1, -1, 34, 18, 0x804020));
         },
         3,
         {{1, 1, 0xff804020}, {20, 8, 0xff804020}}},
    };
    auto green = make<BitmapData>(4, 4, false, 0xff00ff00);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto stage = make<Stage>(32, 16, 0xff000080);
        c.build(*stage);
        stage->addChild(tile(green, 28, 12));
        // Twice: the second frame starts from the first one's pixels and state.
        for (int frame = 0; frame < 2; ++frame) {
            auto shot = stage->renderToBitmapData();
            EXPECT_EQ(stage->renderer().drawCalls, c.drawCalls);
            EXPECT_EQ(shot->getPixel32(29, 13), 0xff00ff00u) << "the bitmap drawn over it";
            for (const auto& p : c.probes)
                EXPECT_LE(goldenChannelDiff(shot->getPixel32(p.x, p.y), p.color), 1)
                    << "at " << p.x << ", " << p.y << ": " << std::hex << shot->getPixel32(p.x, p.y);
        }
        stage->releaseGraphics();
    }
}

// Small bitmaps drawn from the shared atlas give the pixels of their own textures: under
// scaling with and without smoothing (the border copies the edge), turns, colour transforms
// and alpha, after their pixels or a text change, and when more of them than one atlas page holds
// need a second.
TEST_F(Render, SmallBitmapsDrawnFromTheAtlasMatchTheirOwnTextures) {
    auto stage = make<Stage>(96, 64, 0xff203040);
    auto checker = make<BitmapData>(3, 3, true, 0xffff0000);
    for (Int i = 0; i < 9; i += 2)
        checker->setPixel32(i % 3, i / 3, 0x8000ff00);
    auto opaque = make<BitmapData>(5, 2, false, 0xff0000ff);
    opaque->setPixel32(4, 1, 0xffffffff);
    auto part = make<BitmapData>(1, 1, true, 0xdd5f5f5f); // stretched, as window parts are

    auto stretched = tile(part, 0, 0);
    stretched->set_scaleX(40);
    stretched->set_scaleY(12);
    stage->addChild(stretched);
    for (bool smooth : {false, true}) {
        auto scaled = tile(checker, smooth ? 48 : 40, 2);
        scaled->set_scaleX(2.5);
        scaled->set_scaleY(2.5);
        scaled->smoothing = smooth;
        stage->addChild(scaled);
    }
    auto turned = tile(opaque, 70, 4);
    turned->set_rotation(30);
    turned->set_scaleX(3);
    turned->set_scaleY(3);
    turned->smoothing = true;
    stage->addChild(turned);
    auto tinted = tile(checker, 4, 20);
    tinted->transform->set_colorTransform(make<ColorTransform>(0.5, 1, 1, 0.7, 0, 40, 0, 0));
    tinted->set_scaleX(4);
    tinted->set_scaleY(4);
    stage->addChild(tinted);
    auto text = make<TextField>();
    text->set_x(20);
    text->set_y(20);
    text->set_text("Atlas");
    stage->addChild(text);

    auto& renderer = stage->renderer();
    auto compare = [&](const char* when) {
        SCOPED_TRACE(when);
        renderer.atlasSmallBitmaps = false;
        auto own = stage->renderToBitmapData();
        const int ownCalls = renderer.drawCalls;
        renderer.atlasSmallBitmaps = true;
        auto shot = stage->renderToBitmapData();
        EXPECT_LT(renderer.drawCalls, ownCalls);
        int off = 0;
        for (Int y = 0; y < 64; ++y)
            for (Int x = 0; x < 96; ++x)
                off += goldenChannelDiff(shot->getPixel32(x, y), own->getPixel32(x, y)) > 2;
        // Sample positions on a texel's very edge may round the other way in a larger texture.
        EXPECT_LE(off, 96 * 64 / 200);
        EXPECT_EQ(shot->getPixel32(1, 1), own->getPixel32(1, 1));
    };
    compare("first");
    checker->fillRect(*checker->get_rect(), 0xff00ffff);
    text->set_text("A longer text line");
    compare("changed");

    // Fourteen of these fill an atlas page: the rest go to a second one.
    for (int i = 0; i < 20; ++i) {
        auto big = tile(make<BitmapData>(500, 128, true, 0xff000000u | uint32_t(i * 12) << 8), 0, 40 + i);
        big->set_scaleX(96.0 / 500);
        big->set_scaleY(0.01 * (20 - i));
        stage->addChild(big);
    }
    compare("more than the atlas holds");
    compare("again");
    stage->releaseGraphics();
}

namespace {

// A bitmap of 500 x 128 pixels, one colour, drawn 4 x 4 in the cell i of a 16-wide grid: with
// its border fourteen of them fill an atlas page.
void addPageFiller(Stage& stage, std::vector<Ref<BitmapData>>& held, int i, uint32_t color) {
    auto bd = make<BitmapData>(500, 128, false, color);
    auto b = tile(bd, (i % 16) * 4, (i / 16) * 4);
    b->set_scaleX(4.0 / 500);
    b->set_scaleY(4.0 / 128);
    stage.addChild(b);
    held.push_back(bd);
}

uint32_t fillerColor(int i) {
    return 0xff000040u | static_cast<uint32_t>(i * 4) << 8;
}

struct AtlasPageCase {
    const char* name;
    void (*build)(Stage& stage, std::vector<Ref<BitmapData>>& held);
    // Before every frame but the first.
    void (*change)(Stage& stage, std::vector<Ref<BitmapData>>& held, int frame);
    int frames;
    int drawCalls, pages, maxBitmaps; // after the last frame
    std::vector<Probe> probes;        // in the last frame
};

void fillPages(Stage& stage, std::vector<Ref<BitmapData>>& held, int count) {
    for (int i = 0; i < count; ++i)
        addPageFiller(stage, held, i, fillerColor(i));
}

} // namespace

// Small bitmaps share atlas pages, however many textures: one draw call a page. Changed pixels
// are uploaded to their place; the places of bitmaps disposed or dropped are taken again, so
// pages and places stay as many as the live bitmaps need over any number of frames; with every
// page full and drawn from, the rest draw from textures of their own, and otherwise the page
// drawn from longest ago starts again.
TEST_F(Render, AtlasPagesReusePlacesAndStayFlatOverFrames) {
    const std::vector<AtlasPageCase> cases = {
        {"sixty-four small bitmaps, one draw",
         [](Stage& s, std::vector<Ref<BitmapData>>& held) {
             for (int i = 0; i < 64; ++i) {
                 held.push_back(make<BitmapData>(4, 4, true, fillerColor(i)));
                 s.addChild(tile(held.back(), (i % 16) * 4, (i / 16) * 4));
             }
         },
         nullptr,
         2,
         1,
         1,
         64,
         {{1, 1, fillerColor(0)}, {61, 13, fillerColor(63)}, {1, 20, 0xff000000}}},
        {"changed pixels are uploaded to their place",
         [](Stage& s, std::vector<Ref<BitmapData>>& held) {
             for (int i = 0; i < 3; ++i) {
                 held.push_back(make<BitmapData>(4, 4, true, fillerColor(i)));
                 s.addChild(tile(held.back(), i * 4, 0));
             }
         },
         [](Stage&, std::vector<Ref<BitmapData>>& held, int) {
             held[1]->fillRect(*held[1]->get_rect(), 0xffff0000);
         },
         2,
         1,
         1,
         3,
         {{1, 1, fillerColor(0)}, {5, 1, 0xffff0000}, {9, 1, fillerColor(2)}}},
        {"a full page opens a second",
         [](Stage& s, std::vector<Ref<BitmapData>>& held) { fillPages(s, held, 20); },
         nullptr,
         2,
         2,
         2,
         20,
         {{1, 1, fillerColor(0)}, {13, 5, fillerColor(19)}}},
        {"a disposed bitmap's place is taken again",
         [](Stage& s, std::vector<Ref<BitmapData>>& held) { fillPages(s, held, 14); },
         [](Stage& s, std::vector<Ref<BitmapData>>& held, int) {
             held[3]->dispose();
             addPageFiller(s, held, 40, 0xffff0000);
         },
         2,
         1,
         1,
         14,
         {{1, 1, fillerColor(0)}, {13, 1, 0xff000000}, {33, 9, 0xffff0000}}},
        {"a dropped bitmap's place is taken again",
         [](Stage& s, std::vector<Ref<BitmapData>>& held) { fillPages(s, held, 14); },
         [](Stage& s, std::vector<Ref<BitmapData>>& held, int) {
             s.removeChildAt(3);
             held[3] = nullptr;
             addPageFiller(s, held, 40, 0xffff0000);
         },
         2,
         1,
         1,
         14,
         {{1, 1, fillerColor(0)}, {13, 1, 0xff000000}, {33, 9, 0xffff0000}}},
        {"text lines made anew every frame keep to one page",
         [](Stage& s, std::vector<Ref<BitmapData>>& held) {
             held.push_back(make<BitmapData>(200, 20, true, 0xff00ff00));
             s.addChild(tile(held.back(), 0, 0));
         },
         [](Stage& s, std::vector<Ref<BitmapData>>& held, int frame) {
             s.removeChildAt(0);
             held[0] = make<BitmapData>(100 + frame % 300, 16 + frame % 5, true, 0xff00ff00);
             s.addChild(tile(held[0], 0, 0));
         },
         900,
         1,
         1,
         200,
         {{1, 1, 0xff00ff00}, {50, 30, 0xff000000}}},
        {"every page full and drawn from: the rest draw alone",
         [](Stage& s, std::vector<Ref<BitmapData>>& held) { fillPages(s, held, 60); },
         nullptr,
         2,
         8,
         4,
         56,
         {{1, 1, fillerColor(0)}, {45, 13, fillerColor(59)}}},
        {"the page drawn from longest ago starts again",
         [](Stage& s, std::vector<Ref<BitmapData>>& held) { fillPages(s, held, 56); },
         [](Stage& s, std::vector<Ref<BitmapData>>& held, int frame) {
             if (frame != 1) return;
             while (s.get_numChildren() > 0)
                 s.removeChildAt(0);
             for (int i = 0; i < 14; ++i)
                 addPageFiller(s, held, i, 0xffff0000u | static_cast<uint32_t>(i) << 8);
         },
         3,
         1,
         4,
         56,
         {{1, 1, 0xffff0000}, {53, 1, 0xffff0d00}, {1, 5, 0xff000000}}},
    };
    for (const AtlasPageCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto stage = make<Stage>(64, 64, 0xff000000);
        std::vector<Ref<BitmapData>> held;
        c.build(*stage, held);
        Ref<BitmapData> shot;
        for (int frame = 0; frame < c.frames; ++frame) {
            if (frame > 0 && c.change) c.change(*stage, held, frame);
            shot = stage->renderToBitmapData();
        }
        const GLRenderer& renderer = stage->renderer();
        EXPECT_EQ(renderer.drawCalls, c.drawCalls);
        EXPECT_EQ(renderer.atlasPages(), c.pages);
        EXPECT_LE(renderer.atlasBitmaps(), c.maxBitmaps);
        for (const auto& p : c.probes)
            EXPECT_LE(goldenChannelDiff(shot->getPixel32(p.x, p.y), p.color), 1)
                << "at " << p.x << ", " << p.y << ": " << std::hex << shot->getPixel32(p.x, p.y);
        stage->releaseGraphics();
    }
}

// A bitmap too large for the atlas goes up as it is when every pixel is opaque, and
// premultiplied as soon as one is not, wherever that pixel lies.
TEST_F(Render, LargeBitmapsGoUpPremultipliedUnlessEveryPixelIsOpaque) {
    auto stage = make<Stage>(1100, 2, 0xff000000);
    auto pixels = make<BitmapData>(1100, 2, true, 0xff0000ff);
    stage->addChild(make<Bitmap>(pixels));
    struct Case {
        uint32_t pixel, shown;
    };
    const Case cases[] = {
        {0x80ff0000, 0xff800000}, // half red over black
        {0xff00ff00, 0xff00ff00}, // all opaque again
        {0x00ffffff, 0xff000000}, // invisible white
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixel);
        pixels->setPixel32(1050, 1, c.pixel);
        auto shot = stage->renderToBitmapData();
        EXPECT_LE(goldenChannelDiff(shot->getPixel32(1050, 1), c.shown), 2)
            << std::hex << shot->getPixel32(1050, 1);
        EXPECT_EQ(shot->getPixel32(10, 0), 0xff0000ffu);
    }
}

// A bitmap large enough to go up in several bands of rows: every row lands in its place, and a
// translucent pixel is premultiplied in whichever band holds it, first upload or later change.
TEST_F(Render, LargeBitmapsGoUpWholeWhicheverBandHoldsATranslucentPixel) {
    constexpr int kW = 1100, kH = 700;
    auto stage = make<Stage>(kW, kH, 0xff000000);
    auto pixels = make<BitmapData>(kW, kH, true, 0);
    // Each row its own opaque colour, so that a band sent to the wrong rows shows.
    const auto rowColour = [](int y) { return 0xff000000u | uint32_t(y & 0xff) << 8 | uint32_t(y >> 8); };
    uint32_t* px = pixels->mutablePixels();
    for (int y = 0; y < kH; ++y)
        std::fill(px + size_t(y) * kW, px + size_t(y + 1) * kW, rowColour(y));
    pixels->touch();
    stage->addChild(make<Bitmap>(pixels));
    struct Case {
        int x, y;
    };
    const Case cases[] = {{0, 0}, {kW - 1, kH / 2}, {17, kH - 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        pixels->setPixel32(c.x, c.y, 0x80ff0000); // half red over black
        auto shot = stage->renderToBitmapData();
        EXPECT_LE(goldenChannelDiff(shot->getPixel32(c.x, c.y), 0xff800000), 2)
            << std::hex << shot->getPixel32(c.x, c.y);
        int wrongRows = 0;
        for (int y = 0; y < kH; ++y)
            if (shot->getPixel32(kW / 2, y) != rowColour(y) && ++wrongRows < 4)
                ADD_FAILURE() << "row " << y << " shows " << std::hex << shot->getPixel32(kW / 2, y);
        EXPECT_EQ(wrongRows, 0);
        pixels->setPixel32(c.x, c.y, rowColour(c.y));
    }
}

// Premultiplying rounds each channel to nearest, for every alpha and every channel value: over
// black, a large bitmap (its own texture, drawn one texel a pixel) shows exactly
// (c * a + 127) / 255.
TEST_F(Render, PremultiplyingRoundsEveryAlphaAndChannelToNearest) {
    constexpr int kW = 1100, kH = 256;
    auto stage = make<Stage>(kW, kH, 0xff000000);
    auto pixels = make<BitmapData>(kW, kH, true, 0);
    const auto channels = [](int x) { // red and green run through every value, blue in steps
        const uint32_t c = uint32_t(x) & 0xff;
        return std::array<uint32_t, 3>{c, 255 - c, (c * 7) & 0xff};
    };
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const auto [r, g, b] = channels(x);
            pixels->setPixel32(x, y, uint32_t(y) << 24 | r << 16 | g << 8 | b);
        }
    stage->addChild(make<Bitmap>(pixels));
    auto shot = stage->renderToBitmapData();
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < 256; ++x) {
            const auto [r, g, b] = channels(x);
            const auto scaled = [a = uint32_t(y)](uint32_t c) { return (c * a + 127) / 255; };
            const uint32_t expected = 0xff000000u | scaled(r) << 16 | scaled(g) << 8 | scaled(b);
            if (shot->getPixel32(x, y) != expected && ++wrong < 4)
                ADD_FAILURE() << "alpha " << y << ", column " << x << ": " << std::hex
                              << shot->getPixel32(x, y) << " instead of " << expected;
        }
    EXPECT_EQ(wrong, 0);
}
