// Draws hidden under a later opaque one are left out of the frame, and the frame stays the
// same to the pixel: two full-view cameras, the lower one with a background and a busy sprite,
// the upper one with a cover sprite over all of it, rendered with and without the culling
// for each way the cover may fail to hide what is under it.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "nexus/animation/NxAnimationController.h"
#include "nexus/graphics/frames/NxAtlasFrames.h"
#include "platform/display/GLRenderer.h"
#include "platform/display/Stage.h"
#include "tests/nexus/GLCameraFixture.h"
#include "tests/nexus/RuleOnAndOffRender.h"
#include "tests/nexus/graphics/tile/EngineShaderCopy.h"
#include "tests/platform/display/GLContext.h"
#include "tests/support/GoldenImage.h"

namespace {

constexpr Int kHiddenStageW = 64, kHiddenStageH = 48;

// A 16 × 12 cover frame at the left of a 32 × 12 atlas; right of it, clear texels unless
// `besideOpaque`, then more opaque ones.
Ref<display::BitmapData> coverAtlas(bool besideOpaque) {
    auto bitmap = make<display::BitmapData>(32, 12, true, besideOpaque ? 0xff80c0ffu : 0);
    for (Int y = 0; y < 12; ++y)
        for (Int x = 0; x < 16; ++x)
            bitmap->setPixel32(x, y, 0xff000000u | static_cast<uint32_t>(0x102030 + 0x0b0503 * (x + y)));
    return bitmap;
}

const char* kCoverXml = R"(<TextureAtlas imagePath="cover.png">
  <SubTexture name="cover0000" x="0" y="0" width="16" height="12"/>
</TextureAtlas>)";

// The frames with the culling on and off; counted: draws it left out.
RuleOnAndOff renderCulledAndPlain(display::Stage& stage, const std::vector<Ref<NxSprite>>& drawn) {
    return renderWithRuleOnAndOff(
        stage, drawn, [](display::GLRenderer& r, bool on) { r.cullHidden = on; },
        [](const display::GLRenderer& r) { return r.hiddenDraws; });
}

} // namespace

class HiddenDrawsRenderTest : public GLCameraFixture {};

// Each case changes the plain scene (the cover hides the lower camera's background and
// sprite) and says how many of the lower camera's draws are still hidden; every frame is the
// same with the culling off.
TEST_F(HiddenDrawsRenderTest, OnlyCertainOpaqueCoversHideAndTheFrameStaysTheSame) {
    struct Scene {
        Ref<NxCamera> lower, upper;
        Ref<NxSprite> busy, cover;
        Ref<display::BitmapData> atlas;
    };
    struct Case {
        const char* what;
        std::function<void(Scene&)> change;
        int hidden; // draws of the lower camera left out
    };
    const Case cases[] = {
        {"an opaque cover", [](Scene&) {}, 2},
        {"a tinted cover", [](Scene& s) { s.cover->set_color(NxColor(0xff8040c0u)); }, 2},
        {"a cover with colour offsets",
         [](Scene& s) {
             s.cover->colorTransform->redOffset = 40;
             s.cover->colorTransform->blueOffset = -20;
             s.cover->useColorTransform = true;
         },
         2},
        {"a cover at alpha 0.99", [](Scene& s) { s.cover->set_alpha(0.99); }, 0},
        {"a cover with an alpha offset below 0",
         [](Scene& s) {
             s.cover->colorTransform->alphaOffset = -1;
             s.cover->useColorTransform = true;
         },
         0},
        {"a cover added on", [](Scene& s) { s.cover->blend = display::BlendMode::ADD; }, 0},
        {"a cover with one translucent texel", [](Scene& s) { s.atlas->setPixel32(7, 5, 0xfe808080u); }, 0},
        {"a cover turned a little", [](Scene& s) { s.cover->set_angle(3); }, 0},
        // The sprite is still under it, the background is not.
        {"a cover a pixel short of the right edge", [](Scene& s) { s.cover->set_x(s.cover->x - 1); }, 1},
        {"a cover drawn with a program of its own", [](Scene& s) { s.cover->shader = engineShaderCopy(); },
         0},
        {"a smoothed cover beside clear texels", [](Scene& s) { s.cover->set_antialiasing(true); }, 0},
        {"an upper camera with a filter", [](Scene& s) { s.upper->_filters = {make<display::Rectangle>()}; },
         0},
        {"an upper camera at alpha 0.5", [](Scene& s) { s.upper->flashSprite->set_alpha(0.5); }, 0},
        {"an upper camera flashing over the cover", [](Scene& s) { s.upper->flash(NxColor(0xffffff00u), 1); },
         2},
        // Its fade too.
        {"a lower camera fading under the cover", [](Scene& s) { s.lower->fade(NxColor(0xff00ff00u), 1); },
         3},
        {"no cover, an opaque upper background",
         [](Scene& s) {
             s.cover->set_visible(false);
             s.upper->bgColor = NxColor(0xff204060u);
         },
         2},
        {"no cover, a half transparent upper background",
         [](Scene& s) {
             s.cover->set_visible(false);
             s.upper->bgColor = NxColor(0x80204060u);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto stage = make<display::Stage>(kHiddenStageW, kHiddenStageH, 0xff000000u);
        Scene s;
        s.lower = camera(0, 0, kHiddenStageW, kHiddenStageH, 1);
        s.lower->bgColor = NxColor(0xff406020u);
        s.upper = camera(0, 0, kHiddenStageW, kHiddenStageH, 1);
        s.upper->bgColor = NxColor(0x00000000u);
        for (const auto& cam : {s.lower, s.upper}) {
            NxG::cameras->add(cam, false);
            stage->addChild(cam->flashSprite);
        }
        s.busy = make<NxSprite>(5, 7);
        s.busy->makeGraphic(30, 20, NxColor(0xffe0a040u));
        s.busy->set_angle(20);
        s.busy->set_cameras(only(s.lower));
        sprites.push_back(s.busy);
        s.atlas = coverAtlas(false);
        s.cover = make<NxSprite>();
        s.cover->set_frames(NxAtlasFrames::fromSparrow(rt::Dynamic(s.atlas), kCoverXml));
        s.cover->setGraphicSize(kHiddenStageW, kHiddenStageH);
        s.cover->updateHitbox();
        s.cover->set_cameras(only(s.upper));
        sprites.push_back(s.cover);
        c.change(s);
        NxG::cameras->update(0.25);

        const RuleOnAndOff frames = renderCulledAndPlain(*stage, {s.busy, s.cover});
        for (const auto& cam : {s.lower, s.upper})
            NxG::cameras->remove(cam, false);

        EXPECT_EQ(frames.differing, 0);
        EXPECT_EQ(frames.counted, c.hidden);
    }
}

// A smoothed cover reads one texel around its frame: opaque ones there let it hide.
TEST_F(HiddenDrawsRenderTest, ASmoothedCoverHidesWhenTheTexelsAroundItsFrameAreOpaque) {
    auto stage = make<display::Stage>(kHiddenStageW, kHiddenStageH, 0xff000000u);
    auto lower = camera(0, 0, kHiddenStageW, kHiddenStageH, 1);
    NxG::cameras->add(lower, false);
    stage->addChild(lower->flashSprite);
    auto cover = make<NxSprite>();
    cover->set_frames(NxAtlasFrames::fromSparrow(rt::Dynamic(coverAtlas(true)), kCoverXml));
    cover->setGraphicSize(kHiddenStageW, kHiddenStageH);
    cover->updateHitbox();
    cover->set_antialiasing(true);
    cover->set_cameras(only(lower));
    sprites.push_back(cover);
    const RuleOnAndOff frames = renderCulledAndPlain(*stage, {cover});
    NxG::cameras->remove(lower, false);
    EXPECT_EQ(frames.counted, 1) << "the camera's background";
    EXPECT_EQ(frames.differing, 0);
}
