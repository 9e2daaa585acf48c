// A smoothed sprite whose every pixel centre falls on a texel centre reads the nearest texel
// instead, and the frame stays the same to the pixel: sharp-edged art, smoothed, rendered with
// the nearest read on and off, for each way the sprite may or may not sit on the texel grid.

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

namespace {

constexpr Int kTexelStageW = 64, kTexelStageH = 48;

// A 13 × 11 checker of clashing colours, half of it translucent, at the far end of a wide
// sheet: its texture coordinates are far from whole numbers of the sheet's width.
Ref<display::BitmapData> checkerSheet() {
    auto bitmap = make<display::BitmapData>(1013, 11, true, 0);
    for (Int y = 0; y < 11; ++y)
        for (Int x = 0; x < 13; ++x)
            bitmap->setPixel32(1000 + x, y, (x + y) % 2 ? 0xffff2000u : (x < 7 ? 0xff00e0ffu : 0x8020ff40u));
    return bitmap;
}

const char* kCheckerXml = R"(<TextureAtlas imagePath="sheet.png">
  <SubTexture name="checker0000" x="1000" y="0" width="13" height="11"/>
</TextureAtlas>)";

} // namespace

class TexelCentreRenderTest : public GLCameraFixture {};

TEST_F(TexelCentreRenderTest, OnlyDrawsOnTheTexelGridReadTheNearestTexelAndTheFrameStaysTheSame) {
    struct Case {
        const char* what;
        std::function<void(NxSprite&, NxCamera&)> change;
        int nearest;
    };
    const Case cases[] = {
        {"unscaled on whole pixels", [](NxSprite&, NxCamera&) {}, 1},
        {"mirrored", [](NxSprite& s, NxCamera&) { s.set_flipX(true); }, 1},
        {"on whole pixels of a scrolled camera", [](NxSprite&, NxCamera& c) { c.scroll->set(-7, 3); }, 1},
        {"at half a pixel", [](NxSprite& s, NxCamera&) { s.set_x(s.x + 0.5); }, 0},
        {"a hundredth of a pixel off", [](NxSprite& s, NxCamera&) { s.set_y(s.y + 0.01); }, 0},
        {"scaled", [](NxSprite& s, NxCamera&) { s.scale->set(2, 2); }, 0},
        {"a pixel wider", [](NxSprite& s, NxCamera&) { s.setGraphicSize(14, 11); }, 0},
        {"turned a quarter", [](NxSprite& s, NxCamera&) { s.set_angle(90); }, 0},
        {"on a zoomed camera", [](NxSprite&, NxCamera& c) { c.set_zoom(1.5); }, 0},
        {"drawn with a program of its own", [](NxSprite& s, NxCamera&) { s.shader = engineShaderCopy(); }, 0},
        {"not smoothed", [](NxSprite& s, NxCamera&) { s.set_antialiasing(false); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto sprite = make<NxSprite>(21, 17);
        sprite->set_frames(NxAtlasFrames::fromSparrow(rt::Dynamic(checkerSheet()), kCheckerXml));
        sprite->set_antialiasing(true);
        const RuleOnAndOff frames = renderAloneWithRule(
            kTexelStageW, kTexelStageH, sprite, c.change,
            [](display::GLRenderer& r, bool on) { r.nearestAtTexelCentres = on; },
            [](const display::GLRenderer& r) { return r.nearestDraws; });

        EXPECT_EQ(frames.differing, 0);
        EXPECT_EQ(frames.counted, c.nearest);
    }
}
