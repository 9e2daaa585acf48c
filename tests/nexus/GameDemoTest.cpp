// A small demo game: the real loop on a hidden window's GL context (offscreen video driver),
// paced by the headless clock. The demo checks that every step and draw reaches the camera's
// passes in order, and that the sprite reaches the stage's pixels through the camera.

#include <gtest/gtest.h>

#include "GameHarness.h"
#include "nexus/NxSprite.h"
#include "nexus/graphics/tile/NxDrawBaseItem.h"
#include "nexus/math/NxPoint.h"
#include "platform/app/Window.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Lib.h"
#include "tests/platform/display/GLContext.h"

namespace {

struct DemoLog {
    int updates = 0, clears = 0, fills = 0, renders = 0, effects = 0;
    std::vector<char> drawOrder; // c(lear) f(ill) r(ender) e(ffects) per draw
};
DemoLog demoLog;

class DemoCamera : public NxCamera {
public:
    void update(Float elapsed) override {
        ++demoLog.updates;
        NxCamera::update(elapsed);
    }
    void clearDrawStack() override {
        ++demoLog.clears;
        demoLog.drawOrder.push_back('c');
        NxCamera::clearDrawStack();
    }
    void fill(NxColor color, Bool blendAlpha, Float fxAlpha, display::Graphics* graphics) override {
        ++demoLog.fills;
        demoLog.drawOrder.push_back('f');
        NxCamera::fill(color, blendAlpha, fxAlpha, graphics);
    }
    void render() override {
        ++demoLog.renders;
        demoLog.drawOrder.push_back('r');
        NxCamera::render();
    }
    void drawFX() override {
        ++demoLog.effects;
        demoLog.drawOrder.push_back('e');
        NxCamera::drawFX();
    }
};

// A red box moving right at 120 pixels a second on its own camera.
class DemoState : public NxState {
    RT_CLASS(DemoState)
    Ref<NxSprite> box;
    int steps = 0;
    void create() override {
        NxG::cameras->reset(make<DemoCamera>());
        set_bgColor(NxColor(0xFF203040u));
        box = make<NxSprite>(0, 10);
        box->makeGraphic(16, 16, NxColor(0xFFFF0000u));
        box->velocity->set_x(120);
        add(box);
    }
    void update(Float elapsed) override {
        ++steps;
        NxState::update(elapsed);
    }
};
RT_REFLECT(DemoState, "test.DemoState", NxState) {
    r.factory();
}

} // namespace

TEST(GameDemo, TheRealLoopRunsOnAWindowAndEveryStepAndDrawReachesTheCamera) {
    // The process-wide context keeps the GL driver loaded when the test's window goes: an
    // unloaded driver's own bookkeeping could no longer be told from ours at exit.
    if (!glReady()) GTEST_SKIP() << "no GL 3.3 context: " << SDL_GetError();
    GameHarness h;
    app::WindowAttributes attributes;
    attributes.hidden = true;
    attributes.width = 320;
    attributes.height = 180;
    try {
        h.application.createWindow(attributes);
    } catch (const std::exception& e) {
        GTEST_SKIP() << "no GL window: " << e.what();
    }
    h.stage->attach(h.application);
    h.game = make<NxGame>(0, 0, &DemoState::staticClass(), 1, 120, 120, true);
    display::Lib::current()->addChild(h.game);
    EXPECT_TRUE(NxG::renderTile) << "the window's GL context";
    EXPECT_EQ(NxG::width, 320) << "a game size of 0 takes the stage's";
    EXPECT_EQ(h.application.frameRate(), 120) << "the stage paces the application at the draw rate";

    demoLog = DemoLog();
    EXPECT_EQ(h.headless.runFrames(120), 120);
    auto state = rt::cast<DemoState>(h.game->_state);
    ASSERT_TRUE(state);
    EXPECT_EQ(h.game->ticks, 1000);
    EXPECT_EQ(state->steps, 120) << "one step per frame event at equal rates";
    EXPECT_EQ(demoLog.updates, state->steps);
    EXPECT_EQ(demoLog.clears, 120);
    EXPECT_EQ(demoLog.fills, 120);
    EXPECT_EQ(demoLog.renders, 120);
    EXPECT_EQ(demoLog.effects, 120);
    EXPECT_EQ(std::string(demoLog.drawOrder.begin(), demoLog.drawOrder.begin() + 8), "cfrecfre");
    EXPECT_NEAR(state->box->x, 120, 1e-6) << "a second of game time";

    EXPECT_EQ(NxDrawBaseItem::drawCalls, 1) << "the box's batch";

    auto picture = h.stage->renderToBitmapData();
    ASSERT_EQ(picture->width, 320);
    // The box was drawn at the last step's position, 120 pixels right, 10 down.
    EXPECT_EQ(picture->getPixel32(125, 15) & 0xFFFFFFu, 0xFF0000u) << "the box";
    EXPECT_EQ(picture->getPixel32(200, 100) & 0xFFFFFFu, 0x203040u) << "the camera's background";
    h.stage->releaseGraphics();
}
