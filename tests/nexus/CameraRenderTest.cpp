// A whole frame of the camera passes rendered through GL (llvmpipe under the offscreen video
// driver) and compared with a golden image: an animated atlas sprite, rotated, scaled, tinted
// and half transparent, beside a plain one, seen by a zoomed camera with a flash and by a
// rotated, tinted camera; and a sub-state's background over a camera.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "nexus/NxSubState.h"
#include "nexus/animation/NxAnimationController.h"
#include "platform/display/GLRenderer.h"
#include "platform/display/Stage.h"
#include "tests/nexus/GLCameraFixture.h"
#include "tests/nexus/graphics/tile/EngineShaderCopy.h"
#include "tests/platform/display/GLContext.h"
#include "tests/support/GoldenImage.h"

namespace {

// Two 8 × 8 frames: a red and white checker, then a blue ramp with a green border.
Ref<display::BitmapData> walkAtlas() {
    auto bitmap = make<display::BitmapData>(16, 8, true, 0);
    for (Int y = 0; y < 8; ++y)
        for (Int x = 0; x < 8; ++x) {
            bitmap->setPixel32(x, y, ((x / 2 + y / 2) % 2) ? 0xffff2020u : 0xffffffffu);
            const bool border = x == 0 || y == 0 || x == 7 || y == 7;
            bitmap->setPixel32(8 + x, y,
                               border ? 0xff20c020u : 0xff000000u | static_cast<uint32_t>(64 + 24 * x));
        }
    return bitmap;
}

const char* kWalkXml = R"(<TextureAtlas imagePath="walk.png">
  <SubTexture name="walk0000" x="0" y="0" width="8" height="8"/>
  <SubTexture name="walk0001" x="8" y="0" width="8" height="8"/>
</TextureAtlas>)";

} // namespace

class CameraRenderTest : public GLCameraFixture {
protected:
    Ref<NxSprite> walker(const Ref<display::BitmapData>& atlas, const ArrayRef<Ref<NxCamera>>& on) {
        auto s = make<NxSprite>();
        s->set_frames(NxAtlasFrames::fromSparrow(rt::Dynamic(atlas), kWalkXml));
        s->set_cameras(on);
        sprites.push_back(s);
        return s;
    }
};

TEST_F(CameraRenderTest, TwoCamerasWithEffectsMatchTheGoldenImage) {
    auto stage = make<display::Stage>(96, 64, 0xff000000u);
    // Left: the world's left half at twice the zoom, with a half-strength yellow flash.
    auto zoomed = camera(0, 0, 48, 64, 1);
    zoomed->set_zoom(2);
    zoomed->bgColor = NxColor(0xff304050u);
    // Right: the same world part turned by 30 degrees and tinted grey.
    auto turned = camera(48, 0, 48, 64, 1);
    turned->set_angle(30);
    turned->set_color(NxColor(0xff808080u));
    turned->bgColor = NxColor(0xff506030u);
    auto both = only(zoomed);
    both->push_back(turned);
    for (const auto& c : *both) {
        NxG::cameras->add(c, false);
        stage->addChild(c->flashSprite);
    }

    auto atlas = walkAtlas();
    auto plain = walker(atlas, both);
    plain->setPosition(14, 20);
    auto fancy = walker(atlas, both);
    fancy->animation->addByPrefix("walk", "walk", 10);
    fancy->animation->play("walk");
    fancy->update(0.15); // the second frame
    ASSERT_EQ(fancy->animation->frameIndex, 1);
    fancy->setPosition(20, 28);
    fancy->set_angle(45);
    fancy->scale->set(2, 1.5);
    fancy->set_color(NxColor(0xffff80u));
    fancy->set_alpha(0.5);

    zoomed->flash(NxColor(0x80ffff00u), 1);
    NxG::cameras->update(0.5);
    NxDrawBaseItem::drawCalls = 0;
    NxG::cameras->lock();
    plain->draw();
    fancy->draw();
    NxG::cameras->render();
    NxG::cameras->unlock();
    // The zoomed camera starts a batch for the coloured sprite; the tinted camera colours both.
    EXPECT_EQ(items(zoomed).size(), 2u);
    EXPECT_EQ(items(turned).size(), 1u);
    EXPECT_EQ(NxDrawBaseItem::drawCalls, 3);

    auto shot = stage->renderToBitmapData();
    EXPECT_EQ(stage->renderer().drawCalls, 3 + 3) << "the batches, both backgrounds and the flash";
    stage->releaseGraphics();
    for (const auto& c : *both)
        NxG::cameras->remove(c, false);

    expectMatchesGolden(*shot, "nexus/camera_scene.png");
}

TEST_F(CameraRenderTest, ASubStateBackgroundDimsTheStateBelow) {
    auto stage = make<display::Stage>(16, 16, 0xff000000u);
    auto view = camera(0, 0, 16, 16, 1);
    view->bgColor = NxColor(0xffffffffu);
    NxG::cameras->add(view); // a default camera, so the background sprite draws on it
    stage->addChild(view->flashSprite);

    auto dim = make<NxSubState>(NxColor(0x99000000u));
    ASSERT_NE(dim->_bgSprite, nullptr);
    NxG::cameras->lock();
    dim->draw();
    NxG::cameras->render();
    NxG::cameras->unlock();
    auto shot = stage->renderToBitmapData();
    stage->releaseGraphics();
    NxG::cameras->remove(view, false);
    dim->destroy();

    // White under 60 % black: 40 % of 255 in every channel, everywhere on the view.
    for (auto [x, y] : {std::pair{0, 0}, {8, 8}, {15, 15}}) {
        const uint32_t pixel = shot->getPixel32(x, y);
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(static_cast<int>((pixel >> shift) & 0xff), 102, 2) << std::hex << pixel;
    }
}

// Quads cut to what their bitmap shows paint the very pixels the whole quads paint: a soft blob
// in a mostly clear bitmap, one texel from its edge, turned, scaled and smoothed, beside the
// same drawn whole (a copy of the engine's shader is never cut).
TEST_F(CameraRenderTest, CutQuadsPaintWhatWholeOnesPaint) {
    auto art = make<display::BitmapData>(48, 40, true, 0);
    for (Int y = 0; y < 40; ++y)
        for (Int x = 0; x < 48; ++x) {
            const double d = std::hypot(x - 9.5, y - 30.0);
            if (d < 8) art->setPixel32(x, y, (uint32_t(255 * (1 - d / 8)) << 24) | 0x30c0f0u);
        }
    art->setPixel32(47, 0, 0x40ff0000u); // a lone texel at the corner
    auto stage = make<display::Stage>(96, 64, 0xff000000u);
    auto view = camera(0, 0, 96, 64, 1);
    view->bgColor = NxColor(0xff203040u);
    stage->addChild(view->flashSprite);
    auto blob = make<NxSprite>(30, 10);
    blob->loadGraphic(rt::Dynamic(art));
    blob->set_antialiasing(true);
    blob->set_angle(30);
    blob->scale->set(1.7, 1.3);
    blob->set_cameras(only(view));
    sprites.push_back(blob);

    std::vector<Ref<display::BitmapData>> shots;
    std::vector<Float> cutRect;
    // The blob drawn by the engine's shader (its quad cut; cutRect is the source rectangle the
    // batch's one quad samples, from its corners' texel points), then by the copy (whole).
    const auto shootBoth = [&] {
        shots.clear();
        for (const Ref<NxGraphicsShader>& shader : {Ref<NxGraphicsShader>(), engineShaderCopy()}) {
            blob->shader = shader;
            NxG::cameras->add(view, false);
            NxG::cameras->lock();
            blob->draw();
            const NxDrawQuadsItem& item = *items(view)[0];
            NxG::cameras->render();
            if (!shader) {
                const std::vector<float>& v = item.vertices;
                const size_t s = item.stride;
                cutRect = v.size() < 4 * s
                              ? std::vector<Float>{}
                              : std::vector<Float>{v[2], v[3], v[s + 2] - v[2], v[2 * s + 3] - v[3]};
            }
            NxG::cameras->unlock();
            shots.push_back(stage->renderToBitmapData());
            NxG::cameras->remove(view, false);
        }
        stage->releaseGraphics();
    };
    shootBoth();

    // From the blob's left edge (x 2, less a texel) to the corner texel's column, and from the
    // corner texel's row to the blob's bottom (y 37, plus a texel).
    EXPECT_EQ(cutRect, (std::vector<Float>{1, 0, 47, 39}));
    EXPECT_EQ(pixelsDiffering(*shots[0], *shots[1], 1), 0);

    // Without the corner texel the quad is cut to the blob, and still paints the same.
    art->setPixel32(47, 0, 0);
    shootBoth();
    ASSERT_EQ(cutRect.size(), 4u);
    EXPECT_LT(cutRect[2] * cutRect[3], 20 * 18) << "cut to the blob and a texel around it";
    EXPECT_EQ(pixelsDiffering(*shots[0], *shots[1], 1), 0);
    Int shown = 0;
    for (Int y = 0; y < 64; ++y)
        for (Int x = 0; x < 96; ++x)
            shown += shots[0]->getPixel32(x, y) != 0xff203040u;
    EXPECT_GT(shown, 100) << "the blob is on the screen";
}
