// A draw partly under later opaque ones is cut to scissor boxes of what they leave, a lone quad
// is split at its band of opaque rows (drawn there without blending), and the frame stays the
// same to the pixel: a smoothed, scaled backdrop under a floor whose top rows
// fade from clear into its opaque rows, rendered with and without the cut for each way the
// floor may fail to cover the backdrop's lower part.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/display/GLRenderer.h"
#include "platform/display/Stage.h"
#include "tests/nexus/GLCameraFixture.h"
#include "tests/nexus/RuleOnAndOffRender.h"

namespace {

// The floor reaches past the stage's bottom edge.
constexpr Int kTrimStageW = 64, kTrimStageH = 48, kFloorH = 30;

// Texels of some variety, so that a sample read from the wrong place shows; translucent, so
// that a pixel drawn twice shows too.
Ref<display::BitmapData> backdropBitmap() {
    auto bitmap = make<display::BitmapData>(40, 30, true, 0);
    for (Int y = 0; y < 30; ++y)
        for (Int x = 0; x < 40; ++x)
            bitmap->setPixel32(x, y, 0xc0000000u | static_cast<uint32_t>(0x203040 + 0x050307 * (x + 2 * y)));
    return bitmap;
}

// Clear in its top row, then rows fading in, then opaque rows down to the bottom.
Ref<display::BitmapData> floorBitmap() {
    auto bitmap = make<display::BitmapData>(32, 16, true, 0);
    for (Int y = 1; y < 16; ++y)
        for (Int x = 0; x < 32; ++x) {
            const uint32_t alpha = y < 4 ? 0x40u * static_cast<uint32_t>(y) : 0xffu;
            bitmap->setPixel32(x, y, alpha << 24 | static_cast<uint32_t>(0x604020 + 0x020103 * x));
        }
    return bitmap;
}

} // namespace

class TrimmedDrawsRenderTest : public GLCameraFixture {};

// Each case changes the plain scene (the floor's opaque rows cover the backdrop's lower part)
// and says how many draws are made in boxes; every frame is the same with the boxes off. Two
// floors side by side are one batch of two quads, which is not split.
TEST_F(TrimmedDrawsRenderTest, OnlyCertainOpaqueRowsCutTheDrawsUnderThemAndTheFrameStaysTheSame) {
    struct Scene {
        Ref<NxCamera> view;
        Ref<NxSprite> backdrop, floor, second;
        Ref<display::BitmapData> floorPixels;
    };
    struct Case {
        const char* what;
        std::function<void(Scene&)> change;
        int drawn; // draws made in boxes: the backdrop cut, the lone floor split at its band
    };
    const auto halves = [](Scene& s) {
        // Two floors side by side, each over half the width: together they cover it.
        s.floor->setGraphicSize(kTrimStageW / 2, kFloorH);
        s.floor->updateHitbox();
        s.second->set_visible(true);
    };
    const Case cases[] = {
        {"a smoothed floor", [](Scene&) {}, 2},
        {"an unsmoothed floor", [](Scene& s) { s.floor->set_antialiasing(false); }, 2},
        // Its opaque rows then lie across the middle: the backdrop is drawn above and below them.
        {"a floor upside down", [](Scene& s) { s.floor->set_flipY(true); }, 2},
        {"a floor in two halves side by side", halves, 1},
        // The backdrop is drawn above them and in the column between them.
        {"a floor in two halves a pixel apart",
         [&](Scene& s) {
             halves(s);
             s.second->set_x(s.second->x + 1);
         },
         1},
        {"a floor at alpha 0.99", [](Scene& s) { s.floor->set_alpha(0.99); }, 0},
        {"a floor added on", [](Scene& s) { s.floor->blend = display::BlendMode::ADD; }, 0},
        {"a floor turned a little", [](Scene& s) { s.floor->set_angle(2); }, 0},
        {"a floor with a translucent texel in every row",
         [](Scene& s) {
             for (Int y = 0; y < 16; ++y)
                 s.floorPixels->setPixel32(20, y, 0xfe808080u);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto stage = make<display::Stage>(kTrimStageW, kTrimStageH, 0xff000000u);
        Scene s;
        s.view = camera(0, 0, kTrimStageW, kTrimStageH, 1);
        s.view->bgColor = NxColor(0x00000000u);
        NxG::cameras->add(s.view, false);
        stage->addChild(s.view->flashSprite);
        s.backdrop = make<NxSprite>(-3.3, -2.6);
        s.backdrop->loadGraphic(rt::Dynamic(backdropBitmap()));
        s.backdrop->setGraphicSize(kTrimStageW + 6, kTrimStageH + 5);
        s.backdrop->updateHitbox();
        s.backdrop->set_antialiasing(true);
        s.floorPixels = floorBitmap();
        s.floor = make<NxSprite>(0, kTrimStageH / 2 - 0.4);
        s.floor->loadGraphic(rt::Dynamic(s.floorPixels));
        s.floor->setGraphicSize(kTrimStageW, kFloorH);
        s.floor->updateHitbox();
        s.floor->set_antialiasing(true);
        s.second = make<NxSprite>(kTrimStageW / 2, kTrimStageH / 2 - 0.4);
        s.second->loadGraphic(rt::Dynamic(s.floorPixels));
        s.second->setGraphicSize(kTrimStageW / 2, kFloorH);
        s.second->updateHitbox();
        s.second->set_antialiasing(true);
        s.second->set_visible(false);
        for (const auto& sprite : {s.backdrop, s.floor, s.second}) {
            sprite->set_cameras(only(s.view));
            sprites.push_back(sprite);
        }
        c.change(s);
        NxG::cameras->update(0.25);

        const RuleOnAndOff frames = renderWithRuleOnAndOff(
            *stage, {s.backdrop, s.floor, s.second},
            [](display::GLRenderer& r, bool on) { r.trimCovered = on; },
            [](const display::GLRenderer& r) { return r.trimmedDraws; });
        NxG::cameras->remove(s.view, false);

        EXPECT_EQ(frames.differing, 0);
        EXPECT_EQ(frames.counted, c.drawn);
    }
}
