// The wave shader drawn through GL (llvmpipe under the offscreen video driver): a sprite whose
// texels encode their own coordinates shows which texel each screen pixel sampled, so each
// pattern is checked against its formula; a striped sprite through every pattern is compared
// with a golden image. The effect's clock and the parameters reached by name need no GL.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/system/frontEnds/CameraFrontEnd.h"
#include "platform/display/GLRenderer.h"
#include "platform/display/Stage.h"
#include "runtime/Reflect.h"
#include "source/WiggleEffect.h"
#include "tests/nexus/GLCameraFixture.h"
#include "tests/platform/display/GLContext.h"
#include "tests/support/GoldenImage.h"

namespace {

constexpr Int kSize = 32;

// Texel (x, y) holds x in red and y in green, 8 apart, so a pixel tells which texel it shows.
Ref<display::BitmapData> coordinateImage() {
    auto bitmap = make<display::BitmapData>(kSize, kSize, true, 0);
    for (Int y = 0; y < kSize; ++y)
        for (Int x = 0; x < kSize; ++x)
            bitmap->setPixel32(
                x, y, 0xff000040u | static_cast<uint32_t>(x * 8) << 16 | static_cast<uint32_t>(y * 8) << 8);
    return bitmap;
}

// Diagonal stripes of three colours, 4 pixels wide: shows both directions of displacement.
Ref<display::BitmapData> stripedImage() {
    const uint32_t colours[] = {0xffe03030u, 0xfff0f0f0u, 0xff3050e0u};
    auto bitmap = make<display::BitmapData>(kSize, kSize, true, 0);
    for (Int y = 0; y < kSize; ++y)
        for (Int x = 0; x < kSize; ++x)
            bitmap->setPixel32(x, y, colours[((x + y) / 4) % 3]);
    return bitmap;
}

void setWave(const Ref<WiggleShader>& shader, Int type, Float amplitude, Float frequency, Float time = 0,
             Float speed = 1) {
    shader->effectType->value = {type};
    shader->uWaveAmplitude->value = {amplitude};
    shader->uFrequency->value = {frequency};
    shader->uSpeed->value = {speed};
    shader->uTime->value = {time};
}

// The texel index a texture coordinate lands on, clamped to the edge as the sprite samples.
Int texelOf(Float coordinate) {
    return std::clamp(static_cast<Int>(std::floor(coordinate * kSize)), Int(0), kSize - 1);
}

// A coordinate on a texel edge may land on either side in single precision.
bool sameTexel(Int got, Float coordinate) {
    const Float t = coordinate * kSize;
    return got == texelOf(coordinate) ||
           (std::abs(t - std::round(t)) < 0.02 && std::abs(got - texelOf(coordinate)) <= 1);
}

} // namespace

class WiggleShaderTest : public GLCameraFixture {
protected:
    Ref<NxSprite> spriteOf(const Ref<display::BitmapData>& image, Float x) {
        auto s = make<NxSprite>(x, 0);
        s->loadGraphic(rt::Dynamic(image));
        sprites.push_back(s);
        return s;
    }

    // Draws the sprites side by side on one camera and reads the frame back.
    Ref<display::BitmapData> render(const std::vector<Ref<NxSprite>>& shown, Int width) {
        auto stage = make<display::Stage>(width, kSize, 0xff000000u);
        auto view = camera(0, 0, width, kSize, 1);
        view->bgColor = NxColor(0xff000000u);
        NxG::cameras->add(view, false);
        stage->addChild(view->flashSprite);
        for (const auto& s : shown)
            s->set_cameras(only(view));
        NxG::cameras->lock();
        for (const auto& s : shown)
            s->draw();
        NxG::cameras->render();
        NxG::cameras->unlock();
        auto shot = stage->renderToBitmapData();
        stage->releaseGraphics();
        NxG::cameras->remove(view, false);
        return shot;
    }
};

TEST_F(WiggleShaderTest, EachPatternSamplesWhereItsFormulaSays) {
    const Float A = 0.1, F = 2 * M_PI, T = 0.7;
    using Wave = std::function<std::pair<Float, Float>(Float, Float)>;
    struct Case {
        Int type;
        Wave wave;
    };
    const std::vector<Case> cases = {
        {0, [&](Float u, Float v) { return std::pair(u + A * std::sin(F * v + T), v); }},
        {1, [&](Float u, Float v) { return std::pair(u, v + A * std::sin(F * u + T)); }},
        {2, [&](Float u, Float v) { return std::pair(u + A * std::sin(F * u + T), v); }},
        {3, [&](Float u, Float v) { return std::pair(u, v + A * std::sin(F * v + T)); }},
        {4,
         [&](Float u, Float v) {
             return std::pair(u + A * std::sin(F * u + 5 * v + T), v + A * std::sin(F * v + 10 * u + T));
         }},
        // Not a pattern: nothing moves.
        {5, [](Float u, Float v) { return std::pair(u, v); }},
        {-1, [](Float u, Float v) { return std::pair(u, v); }},
    };
    auto image = coordinateImage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto effect = make<WiggleEffect>();
        // The clock and speed multiply: 0.35 × 2 is the phase T.
        setWave(effect->shader, c.type, A, F, 0.35, 2);
        auto s = spriteOf(image, 0);
        s->shader = effect->shader;
        auto shot = render({s}, kSize);
        Int off = 0;
        for (Int py = 0; py < kSize; ++py)
            for (Int px = 0; px < kSize; ++px) {
                const Float u = (px + 0.5) / kSize, v = (py + 0.5) / kSize;
                auto [u2, v2] = c.wave(u, v);
                const uint32_t pixel = shot->getPixel32(px, py);
                const Int gotX = static_cast<Int>((pixel >> 16) & 255) / 8;
                const Int gotY = static_cast<Int>((pixel >> 8) & 255) / 8;
                if (!sameTexel(gotX, u2) || !sameTexel(gotY, v2)) ++off;
            }
        EXPECT_EQ(off, 0);
    }
}

TEST_F(WiggleShaderTest, TheFlagAtNoFrequencyAndTimeShiftsBySinesOfTheOtherAxis) {
    const Float A = 0.2;
    auto effect = make<WiggleEffect>();
    setWave(effect->shader, WiggleShader::EFFECT_TYPE_FLAG, A, 0, 0);
    auto s = spriteOf(coordinateImage(), 0);
    s->shader = effect->shader;
    auto shot = render({s}, kSize);
    for (Int p : {3, 9, 20, 27}) {
        const Float u = (p + 0.5) / kSize, v = (p / 2 + 0.5) / kSize;
        const uint32_t pixel = shot->getPixel32(p, p / 2);
        EXPECT_TRUE(sameTexel(static_cast<Int>((pixel >> 16) & 255) / 8, u + A * std::sin(5 * v))) << p;
        EXPECT_TRUE(sameTexel(static_cast<Int>((pixel >> 8) & 255) / 8, v + A * std::sin(10 * u))) << p;
    }
}

TEST_F(WiggleShaderTest, NoAmplitudeDrawsTheImageOpaqueAndUntinted) {
    auto image = stripedImage();
    auto plain = render({spriteOf(image, 0)}, kSize);
    for (Int type = 0; type <= 4; ++type) {
        SCOPED_TRACE(type);
        auto effect = make<WiggleEffect>();
        setWave(effect->shader, type, 0, 7, 3);
        auto s = spriteOf(image, 0);
        s->set_alpha(0.3);
        s->set_color(NxColor(0xff2080ffu));
        s->shader = effect->shader;
        auto shot = render({s}, kSize);
        EXPECT_EQ(pixelsDiffering(*shot, *plain, 0), 0);
    }
}

TEST_F(WiggleShaderTest, StripesThroughEveryPatternMatchTheGoldenImage) {
    auto image = stripedImage();
    std::vector<Ref<NxSprite>> row{spriteOf(image, 0)};
    std::vector<Ref<WiggleEffect>> effects;
    for (Int type = 0; type <= 4; ++type) {
        auto effect = make<WiggleEffect>();
        setWave(effect->shader, type, 0.08, 9, 0.5);
        effects.push_back(effect);
        auto s = spriteOf(image, Float((type + 1) * (kSize + 4)));
        s->shader = effect->shader;
        row.push_back(s);
    }
    auto shot = render(row, 6 * (kSize + 4));
    expectMatchesGolden(*shot, "source/wiggle_patterns.png");
}

TEST(WiggleEffect, TheClockAddsWhatUpdateIsGivenAndIsReachedByName) {
    auto effect = make<WiggleEffect>();
    EXPECT_EQ(effect->shader->uTime->value, std::vector<Float>{0.0});
    effect->update(0.5);
    rt::Reflect::callMethod(Ref<rt::Object>(effect), "update", {rt::Dynamic(0.25)});
    EXPECT_EQ(effect->shader->uTime->value, std::vector<Float>{0.75});

    // An emptied clock counts from 0 again.
    effect->shader->uTime->value.clear();
    effect->update(2);
    EXPECT_EQ(effect->shader->uTime->value, std::vector<Float>{2.0});

    // The uniforms are the shader's fields by name; the effect's shader can be replaced.
    Ref<rt::Object> shader = rt::Reflect::getProperty(Ref<rt::Object>(effect), "shader").as<rt::Object>();
    ASSERT_EQ(shader, effect->shader);
    for (const char* name : {"uTime", "effectType", "uSpeed", "uFrequency", "uWaveAmplitude"})
        EXPECT_EQ(rt::Reflect::getProperty(shader, name).as<rt::Object>(), effect->shader->getParameter(name))
            << name;
    EXPECT_EQ(effect->shader->effectType->glType, "int");
    EXPECT_TRUE(effect->shader->alpha) << "the engine's vertex program is kept";
    EXPECT_TRUE(effect->shader->bitmap);
    auto other = make<WiggleShader>();
    rt::Reflect::setProperty(Ref<rt::Object>(effect), "shader", rt::Dynamic(Ref<rt::Object>(other)));
    EXPECT_EQ(effect->shader, other);
    EXPECT_EQ(rt::Reflect::create("WiggleEffect")->classInfo().name(), "WiggleEffect");
}
