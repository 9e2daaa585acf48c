// A batch of the engine's sprite program whose colour transform is off draws with its plain
// fragment source (the texel times the corner's alpha), and the frame stays the same to the
// pixel: soft art with clear, faint and opaque texels, rendered with the plain program on and
// off, for each way a sprite may or may not take it.

#include <gtest/gtest.h>

#include <functional>

#include "platform/display/GLRenderer.h"
#include "platform/display/Stage.h"
#include "tests/nexus/GLCameraFixture.h"
#include "tests/nexus/graphics/tile/EngineShaderCopy.h"
#include "tests/platform/display/GLContext.h"

namespace {

constexpr Int kPlainStageW = 64, kPlainStageH = 48;

// 17 × 13: a soft round blob over clear texels, with a faint and an opaque row through it.
Ref<display::BitmapData> softArt() {
    auto bitmap = make<display::BitmapData>(17, 13, true, 0);
    for (Int y = 0; y < 13; ++y)
        for (Int x = 0; x < 17; ++x) {
            const double d = std::hypot(x - 8.0, y - 6.0) / 7.0;
            if (d < 1) bitmap->setPixel32(x, y, (uint32_t(255 * (1 - d)) << 24) | 0x40a0e0u);
        }
    for (Int x = 0; x < 17; ++x) {
        bitmap->setPixel32(x, 3, 0x0cff8040u);
        bitmap->setPixel32(x, 9, 0xffe02060u);
    }
    return bitmap;
}

} // namespace

class PlainProgramRenderTest : public GLCameraFixture {};

TEST_F(PlainProgramRenderTest, BatchesWithoutAColourTransformDrawPlainAndTheFrameStaysTheSame) {
    struct Case {
        const char* what;
        std::function<void(NxSprite&, NxCamera&)> change;
        int plain;
    };
    const Case cases[] = {
        {"as it is, smoothed and scaled", [](NxSprite&, NxCamera&) {}, 1},
        {"half transparent", [](NxSprite& s, NxCamera&) { s.set_alpha(0.43); }, 1},
        {"sharp", [](NxSprite& s, NxCamera&) { s.set_antialiasing(false); }, 1},
        {"added", [](NxSprite& s, NxCamera&) { s.set_blend(display::BlendMode::ADD); }, 1},
        {"tinted: the whole program", [](NxSprite& s, NxCamera&) { s.set_color(NxColor(0xff80c040u)); }, 0},
        {"with a colour offset: the whole program", [](NxSprite& s, NxCamera&) { s.colorTransform->redOffset = 40; }, 0},
        {"drawn with a program of its own", [](NxSprite& s, NxCamera&) { s.shader = engineShaderCopy(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto sprite = make<NxSprite>(9.3, 7.6);
        sprite->loadGraphic(rt::Dynamic(softArt()));
        sprite->scale->set(2.3, 2.1);
        sprite->set_angle(17);
        sprite->set_antialiasing(true);
        const RuleOnAndOff frames = renderAloneWithRule(
            kPlainStageW, kPlainStageH, sprite, c.change,
            [](display::GLRenderer& r, bool on) { r.plainPrograms = on; },
            [](const display::GLRenderer& r) { return r.plainDraws; });

        EXPECT_EQ(frames.differing, 0);
        EXPECT_EQ(frames.counted, c.plain);
    }
}
