// A quad batch whose every pixel comes out opaque is drawn without blending, and the frame
// stays the same to the pixel: a sprite over a translucent one on a coloured camera, rendered
// with the unblended draw on and off, for each way the sprite may or may not be opaque.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "nexus/graphics/frames/NxAtlasFrames.h"
#include "platform/display/GLRenderer.h"
#include "platform/display/Stage.h"
#include "tests/nexus/GLCameraFixture.h"
#include "tests/nexus/RuleOnAndOffRender.h"
#include "tests/nexus/graphics/tile/EngineShaderCopy.h"
#include "tests/platform/display/GLContext.h"
#include "tests/support/GoldenImage.h"

namespace {

constexpr Int kOpaqueStageW = 64, kOpaqueStageH = 48;

// A 16 × 12 frame of opaque shades at the left of a 32 × 12 atlas; right of it, clear texels
// unless `besideOpaque`.
Ref<display::BitmapData> opaqueArt(bool besideOpaque) {
    auto bitmap = make<display::BitmapData>(32, 12, true, besideOpaque ? 0xff30c080u : 0);
    for (Int y = 0; y < 12; ++y)
        for (Int x = 0; x < 16; ++x)
            bitmap->setPixel32(x, y, 0xff000000u | static_cast<uint32_t>(0x203010 + 0x050b07 * (x + 2 * y)));
    return bitmap;
}

const char* kOpaqueArtXml = R"(<TextureAtlas imagePath="art.png">
  <SubTexture name="art0000" x="0" y="0" width="16" height="12"/>
</TextureAtlas>)";

// The frames with the unblended draw on and off; counted: batches drawn without blending.
RuleOnAndOff renderUnblendedAndBlended(display::Stage& stage, const std::vector<Ref<NxSprite>>& drawn) {
    return renderWithRuleOnAndOff(
        stage, drawn, [](display::GLRenderer& r, bool on) { r.unblendOpaque = on; },
        [](const display::GLRenderer& r) { return r.unblendedDraws; });
}

} // namespace

class OpaqueBatchRenderTest : public GLCameraFixture {};

TEST_F(OpaqueBatchRenderTest, OnlyBatchesCertainToBeOpaqueSkipTheBlendAndTheFrameStaysTheSame) {
    struct Case {
        const char* what;
        bool besideOpaque;
        std::function<void(NxSprite&, display::BitmapData&)> change;
        int unblended;
    };
    const Case cases[] = {
        {"an opaque sprite", false, [](NxSprite&, display::BitmapData&) {}, 1},
        {"turned and scaled", false,
         [](NxSprite& s, display::BitmapData&) {
             s.set_angle(33);
             s.scale->set(1.7, 1.3);
         },
         1},
        {"flipped", false, [](NxSprite& s, display::BitmapData&) { s.set_flipX(true); }, 1},
        {"tinted", false, [](NxSprite& s, display::BitmapData&) { s.set_color(NxColor(0xff8040c0u)); }, 1},
        {"smoothed inside opaque texels", true,
         [](NxSprite& s, display::BitmapData&) {
             s.set_antialiasing(true);
             s.set_angle(12);
         },
         1},
        {"smoothed beside clear texels", false,
         [](NxSprite& s, display::BitmapData&) { s.set_antialiasing(true); }, 0},
        {"at alpha 0.99", false, [](NxSprite& s, display::BitmapData&) { s.set_alpha(0.99); }, 0},
        {"with an alpha offset below 0", false,
         [](NxSprite& s, display::BitmapData&) {
             s.colorTransform->alphaOffset = -1;
             s.useColorTransform = true;
         },
         0},
        {"with one translucent texel", false,
         [](NxSprite&, display::BitmapData& art) { art.setPixel32(9, 4, 0xfe808080u); }, 0},
        {"added on", false, [](NxSprite& s, display::BitmapData&) { s.blend = display::BlendMode::ADD; }, 0},
        {"drawn with a program of its own", false,
         [](NxSprite& s, display::BitmapData&) { s.shader = engineShaderCopy(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto stage = make<display::Stage>(kOpaqueStageW, kOpaqueStageH, 0xff000000u);
        auto cam = camera(0, 0, kOpaqueStageW, kOpaqueStageH, 1);
        cam->bgColor = NxColor(0xff406020u);
        NxG::cameras->add(cam, false);
        stage->addChild(cam->flashSprite);
        auto under = make<NxSprite>(3, 5);
        under->makeGraphic(40, 30, NxColor(0x80e0a040u));
        under->set_cameras(only(cam));
        sprites.push_back(under);
        auto art = opaqueArt(c.besideOpaque);
        auto top = make<NxSprite>(14, 10);
        top->set_frames(NxAtlasFrames::fromSparrow(rt::Dynamic(art), kOpaqueArtXml));
        top->setGraphicSize(32, 24);
        top->updateHitbox();
        top->set_cameras(only(cam));
        sprites.push_back(top);
        c.change(*top, *art);
        NxG::cameras->update(0.25);

        const RuleOnAndOff frames = renderUnblendedAndBlended(*stage, {under, top});
        NxG::cameras->remove(cam, false);

        EXPECT_EQ(frames.differing, 0);
        EXPECT_EQ(frames.counted, c.unblended);
    }
}
