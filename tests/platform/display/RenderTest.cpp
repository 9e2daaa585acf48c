// Rendering through a real GL 3.3 context (Mesa llvmpipe under SDL_VIDEODRIVER=offscreen).

#include <gtest/gtest.h>

#include "platform/display/Bitmap.h"
#include "platform/display/GLRenderer.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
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

int channelDiff(uint32_t a, uint32_t b) {
    int d = 0;
    for (int s = 0; s < 32; s += 8)
        d = std::max(d, std::abs(static_cast<int>((a >> s) & 0xff) - static_cast<int>((b >> s) & 0xff)));
    return d;
}

} // namespace

TEST_F(Render, DemoSceneMatchesGolden) {
    auto stage = displaydemo::buildScene(TUVOLO_FIXTURES "/display/tile.png");
    auto shot = stage->renderToBitmapData();
    stage->releaseGraphics();
    auto golden = BitmapData::fromPNGFile(TUVOLO_FIXTURES "/display/demo_scene.png");
    ASSERT_EQ(shot->width, golden->width);
    ASSERT_EQ(shot->height, golden->height);
    int off = 0, worst = 0;
    for (Int y = 0; y < golden->height; ++y)
        for (Int x = 0; x < golden->width; ++x) {
            int d = channelDiff(shot->getPixel32(x, y), golden->getPixel32(x, y));
            worst = std::max(worst, d);
            if (d > 2) ++off;
        }
    if (off > 0) shot->savePNG(TUVOLO_BUILD_DIR "/demo_scene_actual.png");
    EXPECT_LE(off, golden->width * golden->height / 1000)
        << "worst channel difference " << worst << "; actual image in the build directory";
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
    EXPECT_LE(channelDiff(shot->getPixel32(13, 1), 0xff505050u), 1) << "half of 0x20 added";
}
